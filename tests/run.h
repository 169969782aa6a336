// run.h: starting matmul for the end-to-end tests, in batch with pipes and no terminal,
// and the GBK conversions that let expectations be written in readable text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The environment every run gets: nothing from the test's own but its wine prefix. With
// TERM=dumb input lines come from the kernel's canonical mode, whose bytes the terminal tests
// check one by one.
std::vector<std::string> fixed_environment(std::string_view locale = "C", std::string_view term = "dumb");
// The strings as execve takes them, ended by a null pointer; they must outlive the list.
std::vector<char*> pointers(std::vector<std::string>& strings);

struct BatchRun {
    std::string out, err;
    int status = -1;        // as waitpid gives it
    bool finished = false;  // false when the deadline ended it
    long max_rss_kib = 0;   // the program's peak resident memory, with measure_memory
};

// Input made of pieces, each written times times: large input without a large string.
struct Piece {
    std::string text;
    std::size_t times = 1;
};

struct BatchOptions {
    std::vector<std::string> environment = fixed_environment();
    const char* stdout_path = nullptr;  // a file for stdout instead of a pipe
    std::size_t stdout_limit = std::string::npos;  // close the pipe after this many bytes
    bool measure_memory = false;                   // run it under peak_rss
    std::vector<std::string> arguments = {};       // matmul's command line after its name
    // A command that runs matmul, given its path as the next argument: {"/bin/sh", "-c", "... exec \"$0\""}.
    std::vector<std::string> launcher = {};
    // Runs in all while a run writes nothing at all and fails: more than one for a runner
    // that can fail before the program starts (wine, now and then). Every run of matmul
    // writes something, to stdout or stderr, so no fault of its own passes for that.
    int attempts = 1;
};

// Runs matmul in a new session, so that it has no controlling terminal, with input on a pipe.
BatchRun run_batch(const std::vector<Piece>& input, const BatchOptions& options = {});
BatchRun run_batch(std::string_view input, const BatchOptions& options = {});

std::string gbk(std::string_view utf8);
std::string utf8_of_gbk(std::string_view gbk);
