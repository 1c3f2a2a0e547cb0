/*
 * Runs the program: signal set-up, the runtime folder, type registrations and statements, then the
 * Qt application and window. All of these are torn down in reverse order before the process may
 * end by a received signal.
 */
#include "app/ProgramRun.h"

#include <QApplication>

#include "app/RuntimeFolder.h"
#include "engine/MigrationThread.h"
#include "services/IDS.h"
#include "services/TavrinGlobalCatalog.h"
#include "statements/uSQLManager.h"

namespace movrano {

int RunProgram(int& argc, char** argv,
               const std::function<int(const TerminationSignals&)>& showWindow) {
  BlockTerminationSignals();  // before any thread or library starts
  RestoreChildSignal();
  int result = 0;
  int signal = 0;
  {
    // Changes the environment: while no other thread runs.
    const PrivateRuntimeFolder runtimeFolder;
    RegisterIDSTypes();
    const SQLManagerScope statements;
    RegisterTavrinGlobalCatalogTypes();

    QApplication application(argc, argv);
    const TerminationSignals termination;
    result = showWindow(termination);
    // Migration workers are waited for before the scoped objects above are destroyed.
    TMigrationThread::WaitForAll();
    signal = termination.received();
  }
  // This is outside the block, so every scoped object above is gone before the process can end by
  // the signal.
  EndProcessBySignal(signal);
  return result;
}

}  // namespace movrano
