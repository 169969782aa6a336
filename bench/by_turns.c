/* by_turns.c: times whole programs by turns, one run of each in turn, and prints each one's
 * median and quartiles in ms. A slow stretch of a shared machine then falls on all of them
 * alike, where in runs of each program one after the other it would fall on one alone. The
 * order alternates: even rounds run the programs in the order given, odd ones in the reverse
 * order, so that each is first as often as last, and none always runs right after the same one:
 *   by_turns RUNS INPUT PROGRAM [PROGRAM...]
 * A PROGRAM is a path, or a path and one argument after a colon ("build/bench/bench/floor:read").
 * Each run has INPUT as its standard input and writes into a pipe that is read to its end, as
 * hyperfine's --output=pipe does, in a session of its own, with no terminal whose key it could
 * wait for. A first round warms up and is not counted. A program that cannot run or fails
 * ends the timing with status 1. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { most_programs = 16, most_runs = 1000 };

static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static int ascending(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* One run of argv with input as its standard input; its time in ms, or -1 when it could not
 * run or did not end with status 0. */
static double run(char* const argv[], const char* input) {
    static char sink[1 << 16];
    int out[2];
    if (pipe(out) != 0) return -1;
    const double start = now_ms();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int in = open(input, O_RDONLY);
        if (setsid() < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
        close(in);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv);
        _exit(127);
    }
    close(out[1]);
    while (read(out[0], sink, sizeof sink) > 0) {
    }
    close(out[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    const double elapsed = now_ms() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? atoi(argv[1]) : 0;
    const int programs = argc - 3;
    if (argc < 4 || runs < 1 || runs > most_runs || programs > most_programs) {
        fputs("usage: by_turns RUNS INPUT PROGRAM[:ARGUMENT]... (RUNS 1 to 1000, 16 programs)\n",
              stderr);
        return 2;
    }
    static char paths[most_programs][4096];
    char* commands[most_programs][3];
    for (int p = 0; p < programs; ++p) {
        snprintf(paths[p], sizeof paths[p], "%s", argv[3 + p]);
        char* argument = strchr(paths[p], ':');
        if (argument != NULL) *argument++ = '\0';
        commands[p][0] = paths[p];
        commands[p][1] = argument;
        commands[p][2] = NULL;
    }
    static double times[most_programs][most_runs];
    for (int round = -1; round < runs; ++round) {
        for (int turn = 0; turn < programs; ++turn) {
            const int p = round % 2 == 1 ? programs - 1 - turn : turn;
            const double elapsed = run(commands[p], argv[2]);
            if (elapsed < 0) {
                fprintf(stderr, "by_turns: %s did not run to status 0\n", argv[3 + p]);
                return 1;
            }
            if (round >= 0) times[p][round] = elapsed;
        }
    }
    for (int p = 0; p < programs; ++p) {
        qsort(times[p], (size_t)runs, sizeof times[p][0], ascending);
        printf("%-44s %9.3f ms  (quartiles %.3f, %.3f)\n", argv[3 + p], times[p][runs / 2],
               times[p][runs / 4], times[p][3 * runs / 4]);
    }
    return 0;
}
