// job_parent.cpp: the smallest job-control shell, for the Ctrl+Z test. Run as the session
// leader of a pseudo-terminal, it starts a program in a process group of its own in the
// foreground. When the program stops it takes the terminal back and reports the modes the
// program left ("[stopped icanon=1 echo=1]"); a line typed then ("fg") gives the terminal
// back and continues the program ("z" then stops it again at once, as a Ctrl+Z right after fg
// does). When the program ends it reports how ("[exit 0]").
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void say(const char* text) {
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    signal(SIGTTOU, SIG_IGN);  // the parent hands the terminal over from the background
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    for (;;) {
        int status;
        if (waitpid(child, &status, WUNTRACED) < 0) return 2;
        if (WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            termios mode{};
            tcgetattr(STDIN_FILENO, &mode);
            char report[64];
            std::snprintf(report, sizeof report, "[stopped icanon=%d echo=%d]\n",
                          (mode.c_lflag & ICANON) != 0, (mode.c_lflag & ECHO) != 0);
            say(report);
            char line[64];
            if (read(STDIN_FILENO, line, sizeof line) <= 0) return 2;
            say("[fg]\n");
            tcsetpgrp(STDIN_FILENO, child);
            kill(-child, SIGCONT);
            if (line[0] == 'z') kill(-child, SIGTSTP);  // "z": stop it again at once
        } else {
            char report[32];
            if (WIFEXITED(status)) std::snprintf(report, sizeof report, "[exit %d]\n", WEXITSTATUS(status));
            else std::snprintf(report, sizeof report, "[signal %d]\n", WTERMSIG(status));
            say(report);
            return 0;
        }
    }
}
