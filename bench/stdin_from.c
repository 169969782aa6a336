/* stdin_from.c: runs PROGRAM with FILE as its standard input, so that hyperfine can time a
 * program reading a file without a shell in between: stdin_from FILE PROGRAM [ARG...] */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: stdin_from FILE PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    int input = open(argv[1], O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) {
        perror(argv[1]);
        return 2;
    }
    close(input);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
