#pragma once
// Process lifecycle: SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C in a terminal, the
// terminal closed) go through the application's normal termination path instead of killing
// the process mid-write. The signal handler only writes to a self-pipe; the callback runs
// later on the main thread, from the Qt event loop.

#include <functional>

namespace tarnix::platform {

// Installs the handlers once; the callback runs on the main thread for the first signal
// received (later signals while it runs are ignored). Requires a QCoreApplication.
void installTerminationSignalHandler(std::function<void()> onTerminate);

}  // namespace tarnix::platform
