#pragma once
// The application object of a resident accessory program: no main window and no taskbar
// entry of its own, closing its last window never ends it, and it runs until it is told to
// terminate (its own quit command, or SIGTERM/SIGINT/SIGHUP from a logout or a terminal).
//
// The delegate's operations run on the main thread: didFinishLaunching on the first turn
// of the event loop; didBecomeActive whenever one of the application's windows becomes the
// active one; willTerminate once, before the event loop ends, for every way of ending, also
// when the process is ended by exit() while the loop runs (the X server went away: Qt then
// exits at once).

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace tarnix::platform {

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillTerminate() = 0;
    // A termination signal (a logout, Ctrl+C): the delegate calls proceed, at once or when work
    // the user asked for is done; the application then terminates. By default at once.
    virtual void applicationTerminationRequested(std::function<void()> proceed) { proceed(); }
};

class Application {
  public:
    // Runs the event loop of the QApplication that must exist, with the delegate (kept by the
    // caller) until terminate(); returns the exit status.
    static int run(ApplicationDelegate& delegate);
    // Ends the event loop on its next turn, run() then returns the exit status; the
    // delegate's willTerminate runs first.
    static void terminate(int exitStatus = 0);
    // Whether an X server can be reached, asked before the QApplication exists (Qt aborts
    // without one): the display's name ($DISPLAY), or why there is none.
    static std::expected<std::string, std::string> checkX11Display();
    // Brings the application to the front, even when another application is active.
    static void activateIgnoringOtherApps();
    // Called after run() has returned and the delegate is gone, before the QApplication is
    // destroyed. Work still queued for the main thread (a quit from inside a modal dialog
    // leaves some) is dropped here, where Qt destroys it outside its event-queue lock: left
    // to the application's destructor, an item that owns a window would ask for that lock
    // again from the window's destructor and hang the exit for good. Background work is told
    // to stop at once (stopRequested()); when the background pool has not finished within
    // `grace`, the process ends here with `status` instead of waiting for it.
    static void finishBeforeExit(int status, std::chrono::milliseconds grace);
    // True once the application is terminating: long background work gives up.
    static bool stopRequested();
    // Held by work that runs on a thread of its own which nobody joins, for as long as it
    // runs: the exit then ends the process at once instead of destroying what it still uses.
    class DetachedWork {
      public:
        DetachedWork();
        ~DetachedWork();
        DetachedWork(const DetachedWork&) = delete;
        DetachedWork& operator=(const DetachedWork&) = delete;
    };
};

}  // namespace tarnix::platform
