// The program's start whatever its parent left it: a parent that ignores
// SIGCHLD passes that on through exec, and the program must still get the
// exit codes of the programs it starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace movrano::testing {
namespace {

struct Ended {
  std::string output;
  int status = 0;
};

// Runs the child program with `commandLine`, SIGCHLD ignored from its start.
Ended RunWithChildSignalsIgnored(std::string commandLine) {
  std::string program = MOVRANO_STARTED_PROGRAM_CHILD;
  char* argv[] = {program.data(), commandLine.data(), nullptr};
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("QT_QPA_PLATFORM=")) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    ::signal(SIGCHLD, SIG_IGN);
    ::dup2(fds[1], STDOUT_FILENO);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  Ended ended;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) != 0) {
    if (n > 0) ended.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (pid < 0 || ::waitpid(pid, &ended.status, 0) != pid) throw std::runtime_error("no child");
  return ended;
}

TEST(ProgramStart, AProgramItStartsIsWaitedForEvenWhenItsParentIgnoredChildSignals) {
  const Ended ended = RunWithChildSignalsIgnored("/bin/sh -c \"exit 3\"");
  EXPECT_EQ(ended.output, "exit code 3\n");
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
}

}  // namespace
}  // namespace movrano::testing
