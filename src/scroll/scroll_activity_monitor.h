#pragma once
// ScrollActivityMonitor: tells a running scrolling capture that the user scrolls (anywhere on
// the display, without taking the scroll from the application beneath) and that Return, keypad
// Enter or Escape was pressed. Both reach the session as separate tasks on the main thread.
//
// The registrar is the seam over the platform's monitors: on X11 the scroll monitor reads
// XInput 2 raw events on the root window, and the key monitor grabs exactly the three keys
// while it runs, so that a Return ends the capture and does not also reach the application in
// front. A key grab the server refuses (another client holds one of the keys, perhaps only for
// a moment) is logged once and tried again every kKeyGrabRetryInterval while the monitor runs;
// until it is taken, the capture is ended with the on-screen controls.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/dispatch.h"
#include "platform/x11/scroll_event_source.h"
#include "platform/x11/terminal_key_grab.h"
#include "scroll/scroll_capture_seams.h"

namespace tarnix {

class ScrollEventMonitorRegistering {
  public:
    using Token = uint64_t;
    virtual ~ScrollEventMonitorRegistering() = default;
    // A monitor of every vertical scroll; handler on the main thread. None when the display
    // cannot report scrolls.
    virtual std::optional<Token> addScrollMonitor(
        std::function<void(platform::ScrollEventRecord)> handler) = 0;
    // Takes Return, keypad Enter and Escape from the whole display while installed; none when
    // the keys cannot be taken.
    virtual std::optional<Token> addTerminalKeyMonitor(
        std::function<void(platform::TerminalKeyPress)> handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};

// The production registrar over platform::ScrollEventSource and platform::TerminalKeyGrab.
class PlatformScrollEventMonitorRegistrar final : public ScrollEventMonitorRegistering {
  public:
    using ScrollSourceFactory = std::function<std::unique_ptr<platform::ScrollEventSource>()>;
    using KeyGrabFactory = std::function<std::unique_ptr<platform::TerminalKeyGrab>()>;
    PlatformScrollEventMonitorRegistrar(ScrollSourceFactory scrollSources = {}, KeyGrabFactory keyGrabs = {});
    ~PlatformScrollEventMonitorRegistrar() override;

    std::optional<Token> addScrollMonitor(std::function<void(platform::ScrollEventRecord)> handler) override;
    std::optional<Token> addTerminalKeyMonitor(
        std::function<void(platform::TerminalKeyPress)> handler) override;
    void removeMonitor(Token token) override;

  private:
    ScrollSourceFactory scrollSources_;
    KeyGrabFactory keyGrabs_;
    Token nextToken_ = 0;
    std::optional<Token> scrollToken_;
    std::optional<Token> keyToken_;
    std::unique_ptr<platform::ScrollEventSource> scrollSource_;
    std::unique_ptr<platform::TerminalKeyGrab> keyGrab_;
};

// The activity of one scroll: deltaY > 0 is content moving down (direction down, viewport up);
// the distance is |deltaY| in points for precise deltas, else 24 points a line.
ScrollCaptureScrollActivity scrollActivity(const platform::ScrollEventRecord& record);
// finish for Return (36) and keypad Enter (76), cancel for Escape (53); none for repeats and
// other keys.
std::optional<ScrollCaptureTerminalCommand> terminalCommand(const platform::TerminalKeyPress& press);

class ScrollActivityMonitor final : public ScrollActivityMonitoring {
  public:
    static constexpr std::chrono::milliseconds kKeyGrabRetryInterval{100};

    explicit ScrollActivityMonitor(std::shared_ptr<ScrollEventMonitorRegistering> registrar,
                                   std::function<void(const std::string&)> log = {},
                                   std::chrono::milliseconds keyGrabRetryInterval = kKeyGrabRetryInterval);
    ~ScrollActivityMonitor() override;

    // Once running, a second start keeps the first handlers.
    void start(std::function<void(ScrollCaptureScrollActivity)> onScroll,
               std::function<void(ScrollCaptureTerminalCommand)> onKey) override;
    void stop() override;
    bool isRunning() const { return running_; }
    bool holdsTerminalKeys() const { return keyMonitor_.has_value(); }

  private:
    // Takes the keys; when the server refuses, tries again after the retry interval.
    void takeTerminalKeys();

    std::shared_ptr<ScrollEventMonitorRegistering> registrar_;
    std::function<void(const std::string&)> log_;
    std::chrono::milliseconds keyGrabRetryInterval_;
    bool running_ = false;
    std::function<void(platform::TerminalKeyPress)> keyHandler_;
    std::optional<platform::WorkItem> keyGrabRetry_;
    std::optional<ScrollEventMonitorRegistering::Token> scrollMonitor_;
    std::optional<ScrollEventMonitorRegistering::Token> keyMonitor_;
};

}  // namespace tarnix
