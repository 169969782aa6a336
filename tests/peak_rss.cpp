// peak_rss.cpp: runs a program and writes its peak resident memory, in KiB, to a file:
// peak_rss REPORT PROGRAM [ARG...]. Forked from this small process rather than from the
// test, the program's figure does not include the memory of the test it was forked from.
// The program's exit status, or the signal that ended it, passes on unchanged.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 2;
    if (FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", usage.ru_maxrss);
        std::fclose(report);
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WEXITSTATUS(status);
}
