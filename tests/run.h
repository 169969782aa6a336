// run.h: starting matmul for the end-to-end tests, in batch with pipes and no terminal,
// and the GBK conversions that let expectations be written in readable text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The environment every run gets: nothing from the test's own.
std::vector<std::string> fixed_environment(std::string_view locale = "C");

struct BatchRun {
    std::string out, err;
    int status = -1;  // as waitpid gives it
    bool finished = false;  // false when the deadline ended it
};

// Runs matmul in a new session, so that it has no controlling terminal, with input on a pipe.
BatchRun run_batch(std::string_view input, std::vector<std::string> environment = fixed_environment());

std::string gbk(std::string_view utf8);
std::string utf8_of_gbk(std::string_view gbk);

// Waits for a child, giving up at the deadline; -1 then.
int wait_with_deadline(int pid, int seconds);
