// The program's start and end (ProgramRun.h) running one external program
// and waiting for its exit code, as the Oracle mode runs the uninstaller
// and the installer. Prints "exit code <n>", or "error - <message>" when
// the wait failed.
//   started_program_child <command line>
#include <cstdio>
#include <string>

#include "app/ProgramRun.h"
#include "platform/Exceptions.h"
#include "platform/Processes.h"

int main(int argc, char** argv) {
  using namespace movrano;
  if (argc != 2) return 2;
  const std::string commandLine = argv[1];
  return RunProgram(argc, argv, [&](const TerminationSignals&) {
    std::string line;
    try {
      line = "exit code " + std::to_string(RunProcessAndWait(commandLine));
    } catch (const Exception& e) {
      line = "error - " + e.message();
    }
    std::puts(line.c_str());
    return 0;
  });
}
