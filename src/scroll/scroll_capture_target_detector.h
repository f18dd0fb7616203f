#pragma once
// ScrollCaptureTargetDetector: finds the scrollable area of the target application under a
// selection through the accessibility interface (AT-SPI on Linux). Nine probe points of the
// selection (its centre first) are hit-tested in the target process; from each hit the walk
// goes up at most 15 ancestors looking for elements with an enabled vertical scroll bar. The
// first probe that yields candidates decides; the best candidate's part of the selection is
// the answer (larger area, then taller, then nearer the centre, then the earlier probe), and
// parts narrower or lower than 120 points do not count.
//
// The whole detection is bounded by `detectionTimeout` (0.7 s in the product): the query runs
// on a thread of its own and checks the deadline before every accessibility step, every element
// gets a messaging timeout of 0.15 s, and whichever of the answer, the deadline or the caller's
// cancellation comes first decides; a target that hangs only costs its thread that time.
// Coordinates are screen space (points, y up); the accessibility interface speaks root-window
// pixels, converted through the primary screen's top edge and the pixel mapping.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/x11/accessibility_reader.h"
#include "scroll/scroll_capture_target_detecting.h"

namespace tarnix {

struct ScrollCaptureTargetCandidate {
    size_t identity = 0;
    platform::Rect screenRect;
    double minimum = 0;
    double maximum = 0;
    int firstProbeIndex = 0;
    friend bool operator==(const ScrollCaptureTargetCandidate&,
                           const ScrollCaptureTargetCandidate&) = default;
};

// Shared by one detection and its query: the deadline and whether the detection still wants
// an answer. Any thread.
class ScrollCaptureTargetQueryContext {
  public:
    enum class State { active, cancelled, expired };
    ScrollCaptureTargetQueryContext(double deadline, std::function<double()> now)
        : deadline_(deadline), now_(std::move(now)) {}
    // False (and expired when the deadline passed) once the query should stop.
    bool check();
    // Ends an active context with the reason; no effect once it has ended.
    void finish(State reason);
    // The answer stands only while active and before the deadline.
    bool accepts();
    State state() const;

  private:
    mutable std::mutex lock_;
    double deadline_;
    std::function<double()> now_;
    State state_ = State::active;
};

// Where screen points are in the accessibility interface's root-window pixels.
struct ScrollCaptureCoordinateSpace {
    std::optional<double> quartzOriginY;  // the primary screen's top edge (screen y); none without screens
    platform::RootPixelMapping mapping;
};

class ScrollCaptureTargetCandidateQuerying {
  public:
    virtual ~ScrollCaptureTargetCandidateQuerying() = default;
    // Runs on the detection's own thread.
    virtual std::vector<ScrollCaptureTargetCandidate> candidates(
        int32_t processIdentifier, const std::vector<platform::Point>& probePoints,
        const ScrollCaptureCoordinateSpace& space, ScrollCaptureTargetQueryContext& context) = 0;
};

class ScrollCaptureDeadlineCancellation {
  public:
    virtual ~ScrollCaptureDeadlineCancellation() = default;
    virtual void cancel() = 0;
};

class ScrollCaptureDeadlineScheduling {
  public:
    virtual ~ScrollCaptureDeadlineScheduling() = default;
    // Runs handler once after the delay (negative counts as 0) unless cancelled first.
    virtual std::shared_ptr<ScrollCaptureDeadlineCancellation> schedule(double afterSeconds,
                                                                        std::function<void()> handler) = 0;
};

// The deadline on the process's serial queue "com.tarnix.scroll-capture-target-deadline".
class DispatchScrollCaptureDeadlineScheduler final : public ScrollCaptureDeadlineScheduling {
  public:
    std::shared_ptr<ScrollCaptureDeadlineCancellation> schedule(double afterSeconds,
                                                                std::function<void()> handler) override;
};

class AccessibilityScrollCaptureCandidateQuery final : public ScrollCaptureTargetCandidateQuerying {
  public:
    static constexpr double kMessagingTimeout = 0.15;
    static constexpr int kMaximumAncestors = 15;
    explicit AccessibilityScrollCaptureCandidateQuery(std::shared_ptr<platform::AccessibilityReader> reader)
        : reader_(std::move(reader)) {}
    std::vector<ScrollCaptureTargetCandidate> candidates(int32_t processIdentifier,
                                                         const std::vector<platform::Point>& probePoints,
                                                         const ScrollCaptureCoordinateSpace& space,
                                                         ScrollCaptureTargetQueryContext& context) override;

  private:
    std::shared_ptr<platform::AccessibilityReader> reader_;
    std::mutex lock_;  // the reader serves one query at a time
};

class ScrollCaptureTargetDetector final : public ScrollCaptureTargetDetecting {
  public:
    using SpaceProvider = std::function<ScrollCaptureCoordinateSpace()>;
    // The space provider runs on the main thread; its default reads the screens.
    ScrollCaptureTargetDetector(std::shared_ptr<ScrollCaptureTargetCandidateQuerying> query,
                                std::shared_ptr<ScrollCaptureDeadlineScheduling> deadlineScheduler,
                                double detectionTimeout, SpaceProvider spaceProvider = {});

    platform::Task<std::optional<platform::Rect>> scrollableRegion(platform::Rect selection,
                                                                   int32_t processIdentifier) override;

    // The centre, then the 3 x 3 grid at 20, 50 and 80 % (rows from the bottom) without the centre.
    static std::vector<platform::Point> probePoints(const platform::Rect& selection);
    // Candidates merged by identity (the smaller probe index wins) and the best part of the selection.
    static std::optional<platform::Rect> chooseRegion(
        const std::vector<ScrollCaptureTargetCandidate>& candidates, const platform::Rect& selection);
    static ScrollCaptureCoordinateSpace currentCoordinateSpace();

  private:
    std::shared_ptr<ScrollCaptureTargetCandidateQuerying> query_;
    std::shared_ptr<ScrollCaptureDeadlineScheduling> deadlineScheduler_;
    double detectionTimeout_;
    SpaceProvider spaceProvider_;
};

// The detector the application builds at start-up: AT-SPI, 0.7 s.
std::shared_ptr<ScrollCaptureTargetDetecting> makeScrollCaptureTargetDetector();

}  // namespace tarnix
