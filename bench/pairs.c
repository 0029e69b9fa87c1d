// SPDX-License-Identifier: MIT
// Wall time of two commands, side by side: pairs COUNT DIR -- A [ARG...] --
// B [ARG...] runs A and B in DIR, alternately, COUNT times each after a short
// warm-up, with stdin and stdout on /dev/null. The order inside a pair flips
// from one pair to the next, so neither command always runs first.
//
// It prints the median of the per-pair wall-time ratios A/B. Taking the
// ratio within each pair lets the machine's drift fall on both commands
// alike.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double microseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}

// Runs one command to its end and returns its wall time, or -1 when it could
// not be started or did not exit 0.
static double timeOne(char *const argv[],
                      const posix_spawn_file_actions_t *actions) {
  pid_t pid;
  int status;
  const double start = microseconds();
  if (posix_spawnp(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    return -1;
  }
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return microseconds() - start;
}

static int byValue(const void *left, const void *right) {
  const double a = *(const double *)left;
  const double b = *(const double *)right;
  return (a > b) - (a < b);
}

static double median(double values[], int count) {
  qsort(values, (size_t)count, sizeof values[0], byValue);
  return count % 2 ? values[count / 2]
                   : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char *argv[]) {
  char **first = NULL;
  char **second = NULL;
  if (argc > 4 && strcmp(argv[3], "--") == 0) {
    first = argv + 4;
    for (int i = 4; i < argc; i++) {
      if (strcmp(argv[i], "--") == 0) {
        argv[i] = NULL;
        second = argv + i + 1;
        break;
      }
    }
  }
  const int count = first ? atoi(argv[1]) : 0;
  if (count <= 0 || second == NULL || *first == NULL || *second == NULL) {
    fprintf(stderr, "usage: pairs COUNT DIR -- A [ARG...] -- B [ARG...]\n");
    return 2;
  }
  if (chdir(argv[2]) != 0) {
    perror(argv[2]);
    return 2;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  double *ratios = calloc((size_t)count, sizeof *ratios);
  if (!ratios) {
    perror("pairs");
    return 2;
  }
  const int warmUp = count / 20 + 10;
  for (int i = -warmUp; i < count; i++) {
    const int aFirst = (i & 1) == 0;
    const double one = timeOne(aFirst ? first : second, &actions);
    const double other = timeOne(aFirst ? second : first, &actions);
    const double a = aFirst ? one : other;
    const double b = aFirst ? other : one;
    if (a < 0 || b < 0) {
      fprintf(stderr, "pairs: %s failed\n", a < 0 ? first[0] : second[0]);
      return 1;
    }
    if (i >= 0) {
      ratios[i] = a / b;
    }
  }
  printf("%.4f\n", median(ratios, count));
  return 0;
}
