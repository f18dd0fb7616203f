#pragma once
// ScrollCaptureSession: turns the frames of a scrolling screen region into one stitched long
// image. The coordinator makes one session per capture from the overlay's seed and drives it
// through ScrollCaptureSessionRunning; the session reports everything the interface needs as
// ScrollCapturePresentationUpdate values through one callback, run synchronously on the main
// thread (the callback may call back into the session, e.g. cancel()).
//
// States: idle -> preparing -> capturing <-> paused(reason) -> finishing -> finished, and
// cancelled from any state but finished. A generation counter, raised by finish,
// finishWritingPNG and cancel, lets every step that waited notice that another call overtook
// it: it then changes nothing.
//
// Sampling: the first scroll while capturing arms sampling (the capturer's buffered frames are
// dropped) and starts a loop that every 10 ms runs one tick: take the capturer's next frame and
// append it to the stitcher with the direction of the latest scroll. At most one tick runs at a
// time; finishing waits for the running append.
//
// Lifetime: the session is always held by a shared_ptr (create()). Its operations and a running
// tick keep it alive until they end; the sampling loop between ticks and the monitor's handlers
// hold it weakly. Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/diagnostic_logging.h"
#include "overlay/core/scroll_capture_seed.h"
#include "scroll/scroll_capture_seams.h"

namespace tarnix {

// The session as the coordinator drives it.
class ScrollCaptureSessionRunning {
  public:
    virtual ~ScrollCaptureSessionRunning() = default;
    // True once the stitched output grew past 29,000 pixels: only finishWritingPNG completes it.
    virtual bool requiresSaveOnlyCompletion() const = 0;
    // Once, from idle.
    virtual platform::Task<ScrollCaptureResult<void>> start() = 0;
    // From capturing or paused: the final stitched image. Cancelling the returned task before
    // the image is made pauses the capture with the cancellation error.
    virtual platform::Task<ScrollCaptureResult<platform::Image>> finish() = 0;
    // From capturing or paused: streams the stitched picture into a PNG file. progress gets the
    // written fraction on the writer's thread. Cancelling the returned task (or cancel()) stops
    // the export, leaves no file and fails with the cancellation error.
    virtual platform::Task<ScrollCaptureResult<void>> finishWritingPNG(
        std::filesystem::path destination, std::function<void(double)> progress) = 0;
    // Any state; returns the seed. Once finished or cancelled it only returns the seed.
    virtual ScrollCaptureSeed cancel() = 0;
    // While the user chooses where to save (the save dialog is up): sampling stops, scrolls
    // are not sampled and the capture's keys are let go, so Return and Escape reach the dialog
    // and no frame shows it. resumeAfterHold() takes the keys again; a finish or cancel ends the
    // hold too. Only while capturing or paused.
    virtual void holdForSaving() = 0;
    virtual void resumeAfterHold() = 0;
};

struct ScrollCaptureSessionCollaborators {
    std::shared_ptr<ScrollRegionCapturing> capturer;
    std::shared_ptr<ScrollStitching> stitcher;  // none: start fails
    std::shared_ptr<ScrollCaptureClock> clock;
    std::shared_ptr<ScrollActivityMonitoring> activityMonitor;
    DiagnosticLogging* diagnosticLogger = nullptr;  // not owned; outlives the session
};

class ScrollCaptureSession final : public ScrollCaptureSessionRunning,
                                   public std::enable_shared_from_this<ScrollCaptureSession> {
  public:
    using Presentation = std::function<void(const ScrollCapturePresentationUpdate&)>;

    static constexpr int64_t kSuperLongThreshold = 29'000;
    static constexpr int64_t kMaximumOutputHeight = 200'000;
    static constexpr int64_t kPreviewMaximumHeight = 1'200;
    static constexpr std::chrono::milliseconds kSamplingInterval{10};

    static std::shared_ptr<ScrollCaptureSession> create(ScrollCaptureSeed seed,
                                                        ScrollCaptureSessionCollaborators collaborators,
                                                        Presentation presentation);
    ~ScrollCaptureSession() override;

    bool requiresSaveOnlyCompletion() const override { return requiresSaveOnlyCompletion_; }
    platform::Task<ScrollCaptureResult<void>> start() override;
    platform::Task<ScrollCaptureResult<platform::Image>> finish() override;
    platform::Task<ScrollCaptureResult<void>> finishWritingPNG(std::filesystem::path destination,
                                                               std::function<void(double)> progress) override;
    ScrollCaptureSeed cancel() override;
    void holdForSaving() override;
    void resumeAfterHold() override;
    bool isHeld() const { return held_; }

    // The monitor's two handlers (public for tests; start() hands them to the monitor).
    void handleScrollActivity(ScrollCaptureScrollActivity activity);
    void handleTerminalCommand(ScrollCaptureTerminalCommand command);

    const ScrollCaptureSessionState& state() const { return state_; }
    bool isSamplingArmed() const { return isSamplingArmed_; }
    bool hasStitcher() const { return stitcher_ != nullptr; }
    int64_t captureViewportPixelHeight() const { return captureViewportPixelHeight_; }
    std::optional<ScrollCaptureMatchWarning> currentWarning() const { return currentWarning_; }
    ScrollCaptureDirection preferredDirection() const { return preferredDirection_; }

  private:
    using Self = std::shared_ptr<ScrollCaptureSession>;
    ScrollCaptureSession(ScrollCaptureSeed seed, ScrollCaptureSessionCollaborators collaborators,
                         Presentation presentation);

    static platform::Task<ScrollCaptureResult<void>> runStart(Self s);
    static platform::Task<ScrollCaptureResult<platform::Image>> runFinish(Self s);
    static platform::Task<ScrollCaptureResult<void>> runFinishWritingPNG(
        Self s, std::filesystem::path destination, std::function<void(double)> progress);
    static platform::Task<void> runSamplingLoop(std::weak_ptr<ScrollCaptureSession> weak, uint64_t id);
    static platform::Task<void> runImmediateTick(std::weak_ptr<ScrollCaptureSession> weak);
    static platform::Task<void> performSamplingTick(Self s);
    static platform::Task<ScrollCaptureResult<void>> handleAppendResult(
        Self s, std::shared_ptr<ScrollStitching> stitcher, ScrollCaptureAppendUpdate update,
        int64_t generation);
    static platform::Task<void> waitForStitchAppendToFinish(Self s);

    struct FinishingStart {
        int64_t generation = 0;
        std::shared_ptr<ScrollStitching> stitcher;
        std::optional<platform::Task<void>> sampling;
    };
    ScrollCaptureResult<FinishingStart> beginFinishing();
    ScrollCaptureResult<void> failStart(const ScrollCaptureError& error, int64_t generation);
    ScrollCaptureError failFinish(const ScrollCaptureError& error, int64_t generation, bool directPNG);
    ScrollCaptureError failPNGExport(const std::shared_ptr<ScrollStitching>& stitcher, int64_t generation,
                                     const ScrollCaptureError& error);
    void armSampling(ScrollCaptureDirection direction);
    void ensureSamplingLoop();
    std::optional<platform::Task<void>> stopSampling();
    void finishStitchAppend();
    void startActivityMonitor();
    void setState(ScrollCaptureSessionState state);
    void send(ScrollCapturePresentationUpdate update);
    void setWarning(std::optional<ScrollCaptureMatchWarning> warning);
    void log(DiagnosticLogLevel level, std::string_view event, DiagnosticMetadata metadata = {},
             bool detailedOnly = false);
    void logClosingEvent(std::string_view event, DiagnosticLogLevel level, DiagnosticMetadata metadata = {});
    void logStitchResult(const ScrollCaptureAppendUpdate& update, std::string_view source);
    bool isCapturingIn(int64_t generation) const {
        return generation_ == generation && state_ == ScrollCaptureSessionState::capturing();
    }

    const ScrollCaptureSeed seed_;
    ScrollCaptureSessionState state_;
    bool isSamplingArmed_ = false;
    bool held_ = false;
    bool requiresSaveOnlyCompletion_ = false;
    std::shared_ptr<ScrollRegionCapturing> capturer_;
    std::shared_ptr<ScrollStitching> stitcher_;
    std::shared_ptr<ScrollCaptureClock> clock_;
    std::shared_ptr<ScrollActivityMonitoring> activityMonitor_;
    DiagnosticLogging* diagnosticLogger_;
    Presentation presentation_;
    std::optional<platform::Task<void>> samplingTask_;
    std::optional<platform::Task<bool>> samplingSleep_;
    std::optional<uint64_t> currentSamplingLoopID_;
    uint64_t nextSamplingLoopID_ = 0;
    bool tickInProgress_ = false;
    bool stitchAppendInProgress_ = false;
    std::vector<std::function<void()>> stitchAppendCompletionWaiters_;
    int64_t generation_ = 0;
    std::optional<ScrollCaptureMatchWarning> currentWarning_;
    ScrollCaptureDirection preferredDirection_ = ScrollCaptureDirection::none;
    int64_t captureViewportPixelHeight_ = 1;
    std::optional<DiagnosticCaptureSession> diagnosticSession_;
    // The stitcher of a running PNG export, so that cancel() can stop it.
    std::shared_ptr<ScrollStitching> exportingStitcher_;
};

// The largest pixel height of an image; without pixels its point height rounded, at least 1.
int64_t scrollCapturePixelHeight(const platform::Image& image);

}  // namespace tarnix
