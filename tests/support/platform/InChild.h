#pragma once
// Runs part of a test in a forked child, so that what it changes in the
// process (limits, identity) or a crash stays there.
#include <sys/wait.h>
#include <unistd.h>

namespace movrano::testing {

// Runs `body` in a child process and answers how it ended: the exit code
// `body` answered (1 when it raised), or the negated signal that ended it.
template <typename Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace movrano::testing
