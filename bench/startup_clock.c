// Writes "tarnix-latency exec <ms>" (CLOCK_MONOTONIC, as tarnix's own trace lines) to stderr
// and replaces itself with the program named by its arguments: the start of a start-up
// measurement, taken right before the exec.
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stderr, "tarnix-latency exec %.2f\n", (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6);
    fflush(stderr);
    execvp(argv[1], argv + 1);
    perror("exec");
    return 127;
}
