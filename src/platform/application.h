#pragma once
// The application object of a resident accessory program: no main window and no taskbar
// entry of its own, closing its last window never ends it, and it runs until it is told to
// terminate (its own quit command, or SIGTERM/SIGINT from a logout or a terminal).
//
// The delegate's operations run on the main thread: didFinishLaunching on the first turn
// of the event loop; didBecomeActive whenever one of the application's windows becomes the
// active one; willTerminate once, before the event loop ends, for every way of ending, also
// when the process is ended by exit() while the loop runs (the X server went away: Qt then
// exits at once).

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
};

}  // namespace tarnix::platform
