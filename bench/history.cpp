// history.cpp: the history at its largest, a thousand entries of 60,000 characters: what one
// Enter's save costs, what the start's load costs, and what one key of a Ctrl+R search costs
// in matmul at a pseudo-terminal, with the memory the program then holds. Timings only: nothing
// here passes or fails.
//   history [MATMUL [SAVES [KEYS]]]
// The save and the load are this program's own calls of the history file's functions, so that
// it is built against the sources it measures; the search is MATMUL's, typed at its terminal:
// a key that no entry matches, so that each one looks through the whole history.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "history_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t entries = 1000;
constexpr std::size_t entry_characters = 60000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median, slowest;
};

Figures figures_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// An entry as a pasted row of a large matrix might be: numbers and spaces, each entry its own.
std::string entry_text(std::size_t seed) {
    std::string text;
    unsigned long long state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    while (text.size() < entry_characters) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += std::to_string((state >> 33) % 2001) + " ";
    }
    text.resize(entry_characters - 12);
    return text + " " + std::to_string(10000000000ULL + seed);
}

void write_history(const std::string& path, std::size_t count, std::size_t first_seed) {
    std::ofstream file(path, std::ios::binary);
    for (std::size_t entry = 0; entry < count; ++entry) file << entry_text(first_seed + entry) << '\n';
}

// The save that finds the file at twice the limit, as one Enter in a thousand does where the file
// may grow to that; the median of a few.
double rewrite_ms(const std::string& path) {
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        write_history(path, 2 * entries, 0);
        HistoryFile history;
        history.path = path;
        load_history(history);
        add_to_history(history, entry_text(3 * entries));
        const Clock::time_point start = Clock::now();
        save_history(history);
        times.push_back(ms_since(start));
    }
    return figures_of(times).median;
}

// Each save after one new line, with the file at the limit first: the Enters' medians and the
// slowest; the start's load; and the save that writes the file anew.
void time_saves(const std::string& folder, int saves) {
    const std::string path = folder + "/history";
    write_history(path, entries, 0);
    HistoryFile history;
    history.path = path;
    Clock::time_point start = Clock::now();
    load_history(history);
    const double load_ms = ms_since(start);
    std::vector<double> times;
    for (int save = 0; save < saves; ++save) {
        add_to_history(history, entry_text(entries + static_cast<std::size_t>(save)));
        start = Clock::now();
        save_history(history);
        times.push_back(ms_since(start));
    }
    const Figures saved = figures_of(times);
    std::printf("load of %zu entries of %zu characters   %10.2f ms\n", history.entries.size(),
                entry_characters, load_ms);
    std::printf("one Enter's save, %d saves           median %10.3f ms, slowest %8.2f ms\n", saves,
                saved.median, saved.slowest);
    std::printf("  (the file then holds %zu bytes; history in memory: %s)\n",
                static_cast<std::size_t>(std::filesystem::file_size(path)),
                history.path.empty() ? "only" : "and in the file");
    std::printf("the save of a file of twice the limit         %10.2f ms\n", rewrite_ms(path));
}

// Reads what the program writes until seen holds text, within 60 s.
bool read_until(int terminal, std::string& seen, std::string_view text) {
    const Clock::time_point start = Clock::now();
    char bytes[1 << 16];
    while (seen.find(text) == std::string::npos) {
        pollfd wanted{terminal, POLLIN, 0};
        if (ms_since(start) > 60000 || poll(&wanted, 1, 1000) < 0) return false;
        if (wanted.revents == 0) continue;
        const ssize_t got = read(terminal, bytes, sizeof bytes);
        if (got <= 0) return false;
        seen.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
}

void type(int terminal, std::string_view keys) {
    if (write(terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::exit(1);
}

// The program's resident memory, from its status, in MiB.
double resident_mib(pid_t program) {
    std::ifstream status("/proc/" + std::to_string(program) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

// Ctrl+R, then by turns a key that no entry holds, timed until the failing search's prompt
// shows, and Backspace, which searches nothing.
void time_search_keys(const std::string& folder, const char* program, int keys) {
    const std::string path = folder + "/history";
    write_history(path, entries, 0);
    const std::string history_variable = "MATMUL_HISTORY=" + path;
    const char* locale_path = std::getenv("LOCPATH");  // the tests' locales, where they are wanted
    const std::string locales = std::string("LOCPATH=") + (locale_path ? locale_path : "");
    int terminal = -1;
    const Clock::time_point started = Clock::now();
    winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        char* const argv[] = {const_cast<char*>(program), nullptr};
        char* const env[] = {const_cast<char*>("TERM=xterm"), const_cast<char*>("LC_ALL=C.UTF-8"),
                             const_cast<char*>(history_variable.c_str()),
                             locale_path ? const_cast<char*>(locales.c_str()) : nullptr, nullptr};
        execve(program, argv, env);
        _exit(127);
    }
    std::string seen;
    if (child < 0 || !read_until(terminal, seen, "\n")) {
        std::fprintf(stderr, "history: %s did not start\n", program);
        std::exit(1);
    }
    const double start_ms = ms_since(started);
    const double memory = resident_mib(child);
    type(terminal, "\x12");
    if (!read_until(terminal, seen, "(reverse-i-search)`")) std::exit(1);
    std::vector<double> times;
    for (int key = 0; key < keys; ++key) {
        seen.clear();
        const Clock::time_point start = Clock::now();
        type(terminal, "x");
        if (!read_until(terminal, seen, "(failing reverse-i-search)`x'")) std::exit(1);
        times.push_back(ms_since(start));
        seen.clear();
        type(terminal, "\x7f");
        if (!read_until(terminal, seen, "(reverse-i-search)`'")) std::exit(1);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(terminal);
    const Figures searched = figures_of(times);
    std::printf("one search key, %d keys                median %10.3f ms, slowest %8.2f ms\n", keys,
                searched.median, searched.slowest);
    std::printf("  (the first question %.2f ms after the start; resident memory then %.1f MiB)\n", start_ms,
                memory);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef MATMUL_PROGRAM
    const char* program = argc > 1 ? argv[1] : MATMUL_PROGRAM;
#else
    const char* program = argc > 1 ? argv[1] : "matmul";
#endif
    const int saves = argc > 2 ? std::atoi(argv[2]) : 200;
    const int keys = argc > 3 ? std::atoi(argv[3]) : 21;
    char folder_template[] = "/tmp/matmul-bench-history-XXXXXX";
    if (!mkdtemp(folder_template) || saves <= 0 || keys <= 0) {
        std::fprintf(stderr, "usage: history [MATMUL [SAVES [KEYS]]]\n");
        return 64;
    }
    const std::string folder = folder_template;
    time_saves(folder, saves);
    time_search_keys(folder, program, keys);
    std::filesystem::remove_all(folder);
    return 0;
}
