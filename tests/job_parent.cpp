// job_parent.cpp: the smallest job-control shell, for the tests of Ctrl+Z, fg and bg. Run as
// the session leader of a pseudo-terminal, it starts a program in a process group of its own
// in the foreground. When the program stops it takes the terminal back and reports the modes
// it finds ("[stopped icanon=1 echo=1 isig=1]"), then reads a command line:
//   fg    gives the terminal back and continues the program ("[fg]"); so does any other line;
//   z     the same, then stops it again at once, as a Ctrl+Z right after fg does;
//   bg    continues it in the background and, once it has taken the continue and waits again,
//         reports the modes it finds ("[bg icanon=1 echo=1 isig=1]"). Then it reads nothing
//         until the program stops or ends, so that a line typed meanwhile reaches the program,
//         which stops as it reads it from the background.
// When the program ends it reports how ("[exit 0]", "[signal 15]"), at any time, and leaves
// the terminal as it is.
//
//     job_parent [--editing] PROGRAM [ARGUMENTS]
//
// With --editing it is a shell with line editing: while it waits for a command, and while the
// program runs in the background, the terminal is in its own mode, without canonical input,
// echo and signals; fg puts back the mode the terminal had when it started.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say(const char* text) {
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
}

void report_modes(const char* what) {
    termios mode{};
    tcgetattr(STDIN_FILENO, &mode);
    char report[80];
    std::snprintf(report, sizeof report, "[%s icanon=%d echo=%d isig=%d]\n", what,
                  (mode.c_lflag & ICANON) != 0, (mode.c_lflag & ECHO) != 0,
                  (mode.c_lflag & ISIG) != 0);
    say(report);
}

void report_end(int status) {
    char report[32];
    if (WIFEXITED(status)) std::snprintf(report, sizeof report, "[exit %d]\n", WEXITSTATUS(status));
    else std::snprintf(report, sizeof report, "[signal %d]\n", WTERMSIG(status));
    say(report);
}

// The state of process pid ('S' asleep, 'T' stopped, ...) and how often it has given up the
// processor of its own accord, from /proc; false when it has gone.
bool look_at(pid_t pid, char* state, long* switches) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* status = std::fopen(path, "r");
    if (!status) return false;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "State: %c", state);
        std::sscanf(line, "voluntary_ctxt_switches: %ld", switches);
    }
    std::fclose(status);
    return true;
}

// Continues pid in the background and waits until it has taken the continue: asleep or stopped
// again, after one more switch of its own than while it was stopped. Whatever it does to the
// terminal as it continues is done by then.
void continue_in_background(pid_t pid) {
    char state = '?';
    long stopped_switches = -1;
    look_at(pid, &state, &stopped_switches);
    kill(-pid, SIGCONT);
    for (;;) {
        long switches = -1;
        if (!look_at(pid, &state, &switches) || state == 'Z') return;
        if ((state == 'S' || state == 'T') && switches > stopped_switches) return;
        usleep(1000);
    }
}

// Reads a command line, watching the stopped program meanwhile; false when it has ended (its
// status in status). In the user's mode the line is the kernel's, up to its line end; in the
// shell's own mode it ends at the first Enter, and the rest of what was read goes nowhere.
bool read_command(pid_t child, bool editing, std::string& line, int* status) {
    line.clear();
    for (;;) {
        if (waitpid(child, status, WNOHANG) == child) return false;
        pollfd typed{STDIN_FILENO, POLLIN, 0};
        if (poll(&typed, 1, 10) <= 0) continue;
        char bytes[4096];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) std::exit(2);
        line.append(bytes, static_cast<std::size_t>(got));
        const std::size_t end = editing ? line.find_first_of("\r\n") : line.find('\n');
        if (end == std::string::npos) continue;
        line.resize(end);
        return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool editing = argc > 1 && std::strcmp(argv[1], "--editing") == 0;
    char** program = argv + (editing ? 2 : 1);
    if (program[0] == nullptr) return 2;
    termios cooked{};
    tcgetattr(STDIN_FILENO, &cooked);
    termios own = cooked;
    own.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    own.c_cc[VMIN] = 1;
    own.c_cc[VTIME] = 0;
    signal(SIGTTOU, SIG_IGN);  // the parent hands the terminal over from the background
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        execv(program[0], program);
        _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    for (;;) {
        int status;
        if (waitpid(child, &status, WUNTRACED) < 0) return 2;
        if (!WIFSTOPPED(status)) {
            report_end(status);
            return 0;
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        report_modes("stopped");
        if (editing) tcsetattr(STDIN_FILENO, TCSANOW, &own);
        std::string line;
        if (!read_command(child, editing, line, &status)) {
            report_end(status);
            return 0;
        }
        if (line == "bg") {
            continue_in_background(child);  // the terminal still in the shell's own mode
            report_modes("bg");
            continue;
        }
        if (editing) tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
        say("[fg]\n");
        tcsetpgrp(STDIN_FILENO, child);
        kill(-child, SIGCONT);
        if (line == "z") kill(-child, SIGTSTP);  // stop it again at once
    }
}
