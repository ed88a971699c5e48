/* Runs a command several times and reports its best wall time and its peak
 * resident memory, the way the benchmarks compare whole processes.
 *   measure [-n RUNS] [-i STDIN_FILE] [-o STDOUT_FILE] -- COMMAND [ARGS...]
 * The command's standard output goes to STDOUT_FILE (default /dev/null), its
 * standard input comes from STDIN_FILE (default /dev/null). Prints one line:
 *   best_seconds max_rss_kb exit_status
 * where max_rss_kb is the largest "maximum resident set size" of all runs and
 * exit_status the status of the last run. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double
now_seconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int
main(int argc, char **argv)
{
    int runs = 3;
    const char *in_path = "/dev/null";
    const char *out_path = "/dev/null";
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (strcmp(argv[i], "-i") == 0 && i + 1 < argc)
            in_path = argv[++i];
        else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out_path = argv[++i];
        else {
            fprintf(stderr, "measure: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i + 1 >= argc || runs < 1) {
        fputs("usage: measure [-n RUNS] [-i STDIN_FILE] [-o STDOUT_FILE] -- COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    char **command = argv + i + 1;
    double best = -1;
    long max_rss = 0;
    int status = 0;
    for (int r = 0; r < runs; r++) {
        double start = now_seconds();
        pid_t pid = fork();
        if (pid < 0) {
            perror("fork");
            return 1;
        }
        if (pid == 0) {
            int in = open(in_path, O_RDONLY);
            int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0) {
                perror("measure: open");
                _exit(127);
            }
            dup2(in, 0);
            dup2(out, 1);
            close(in);
            close(out);
            execvp(command[0], command);
            perror(command[0]);
            _exit(127);
        }
        int wstatus;
        struct rusage usage;
        if (wait4(pid, &wstatus, 0, &usage) < 0) {
            perror("wait4");
            return 1;
        }
        double elapsed = now_seconds() - start;
        if (best < 0 || elapsed < best)
            best = elapsed;
        if (usage.ru_maxrss > max_rss)
            max_rss = usage.ru_maxrss;
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    printf("%.3f %ld %d\n", best, max_rss, status);
    return 0;
}
