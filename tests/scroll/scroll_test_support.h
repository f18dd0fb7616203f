/*
 * Gives a test control over when each asynchronous step of a scrolling capture finishes. A call on
 * the fake stitcher, capturer or clock appends a PendingCall to a list and returns a task that
 * waits on it; the test then takes the entry from the list and answers it. List and task share
 * ownership of the entry, so the answer may come before or after the task suspends. The monitor
 * instead exposes the callbacks it was given, and the logger stores what it receives. Nothing here
 * is locked, so calls and answers belong on one thread.
 */
#pragma once
// Fakes of the scrolling-capture seams whose answers the test hands out one by one, and a
// recorder of the session's updates and diagnostic events.

#include <QCoreApplication>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostic_logging.h"
#include "platform/core/dispatch.h"
#include "platform/core/task.h"
#include "scroll/scroll_capture_seams.h"
#include "support/event_loop.h"

namespace tarnix::testing {

// A call the test answers later: the awaiting task stays suspended until answer(). An answer
// given before the task's body ran is handed over when it suspends.
template <typename T>
struct PendingCall {
    // Empty until the awaiting task has suspended; this is how answer() tells whether somebody is
    // waiting yet.
    std::function<void(T)> resume;
    std::optional<T> early;
    // Set as soon as an answer is given, even if the task has not received it. The automatic
    // answers and the cancel hook test it, because a call may be answered only once.
    bool answered = false;
    void answer(T value) {
        answered = true;
        if (!resume) {
            early.emplace(std::move(value));
            return;
        }
        // Taken out of the member before it is called, so the entry no longer holds the
        // continuation while the awaiting code runs.
        auto r = std::move(resume);
        r(std::move(value));
    }
    // Covers the other order of events: after an early answer(true) there is nothing to wait for,
    // so r is called with true on the spot and never stored.
    void setResume(std::function<void(T)> r) {
        if (early) {
            T value = std::move(*early);
            early.reset();
            r(std::move(value));
        } else {
            resume = std::move(r);
        }
    }
};

// The entry is taken by value so that the coroutine frame owns a share of it; a reference could
// dangle once the task is suspended.
template <typename T>
platform::Task<T> awaitAnswer(std::shared_ptr<PendingCall<T>> call) {
    std::function<void(std::function<void(T)>)> start = [call](std::function<void(T)> resume) {
        call->setResume(std::move(resume));
    };
    co_return co_await platform::withCompletion<T>(start);
}

// Only the size matters to callers, as no colour is set here. A failed create gives an empty Image
// rather than a null.
inline platform::Image solidImage(int width, int height) {
    auto image = platform::Image::create(width, height);
    return image ? *image : platform::Image();
}

inline ScrollCaptureAppendUpdate appendUpdate(ScrollCaptureAppendKind kind, ScrollCaptureDirection direction,
                                              int64_t appendedHeight, int64_t outputHeight) {
    ScrollCaptureAppendUpdate u;
    // The update carries its enums as plain 64-bit integers, hence the casts.
    u.kind = int64_t(kind);
    u.direction = int64_t(direction);
    u.appendedHeight = appendedHeight;
    u.outputHeight = outputHeight;
    u.confidence = 1;
    return u;
}

// Every call waits until the test answers it (a list per operation).
class FakeStitcher final : public ScrollStitching {
  public:
    using AppendAnswer = ScrollCaptureResult<ScrollCaptureAppendUpdate>;
    using ImageAnswer = ScrollCaptureResult<platform::Image>;
    // Entries stay in call order and are not removed, so index n is the n-th call even after it
    // was answered.
    std::vector<std::shared_ptr<PendingCall<AppendAnswer>>> appends;
    std::vector<ScrollCaptureDirection> appendDirections;
    std::vector<std::shared_ptr<PendingCall<ImageAnswer>>> previews;
    std::vector<std::shared_ptr<PendingCall<ImageAnswer>>> finals;
    std::vector<std::shared_ptr<PendingCall<ScrollCaptureResult<void>>>> exports;
    int cancelPNGWriteCalls = 0;
    // Answers previews at once with this image when set.
    std::optional<platform::Image> autoPreview;

    // Forwards to the other overload, so both kinds of append land in the same lists and
    // appends[i] matches appendDirections[i]; a call without a direction is recorded as none.
    platform::Task<AppendAnswer> appendImage(platform::Image image) override {
        return appendImage(std::move(image), ScrollCaptureDirection::none, 0);
    }
    platform::Task<AppendAnswer> appendImage(platform::Image, ScrollCaptureDirection direction,
                                             double) override {
        appendDirections.push_back(direction);
        // Recorded before the task is returned, so the test finds the entry even if the task's
        // body has not started.
        appends.push_back(std::make_shared<PendingCall<AppendAnswer>>());
        return awaitAnswer(appends.back());
    }
    platform::Task<ImageAnswer> previewImage(int64_t) override {
        previews.push_back(std::make_shared<PendingCall<ImageAnswer>>());
        auto call = previews.back();
        auto task = awaitAnswer(call);
        // The answer is queued rather than given here, so the caller gets its task first. The
        // image is copied now, and a later change of autoPreview does not affect this call. The
        // answered check lets the test answer first by hand.
        if (autoPreview)
            platform::MainQueue::async([call, image = *autoPreview] {
                if (!call->answered) call->answer(image);
            });
        return task;
    }
    platform::Task<ImageAnswer> finalImage() override {
        finals.push_back(std::make_shared<PendingCall<ImageAnswer>>());
        return awaitAnswer(finals.back());
    }
    // The path and the progress callback are dropped: no file is written and no progress is ever
    // reported.
    platform::Task<ScrollCaptureResult<void>> writePNG(std::filesystem::path,
                                                       std::function<void(double)>) override {
        exports.push_back(std::make_shared<PendingCall<ScrollCaptureResult<void>>>());
        return awaitAnswer(exports.back());
    }
    // Counts the request only; a pending export stays pending until the test answers it.
    void cancelPNGWrite() override { ++cancelPNGWriteCalls; }
};

class FakeCapturer final : public ScrollRegionCapturing,
                           public ScrollRegionCapturePriming,
                           public ScrollRegionCaptureBuffering {
  public:
    using ImageAnswer = ScrollCaptureResult<platform::Image>;
    std::vector<std::shared_ptr<PendingCall<ImageAnswer>>> captures;
    std::vector<std::shared_ptr<PendingCall<ScrollCaptureResult<void>>>> primes;
    int discards = 0;
    // While true, each prime succeeds by itself through the main queue; set it to false before the
    // call to hold the prime open and answer it through primes.
    bool primesAtOnce = true;

    platform::Task<ImageAnswer> captureImage(platform::Rect) override {
        captures.push_back(std::make_shared<PendingCall<ImageAnswer>>());
        return awaitAnswer(captures.back());
    }
    platform::Task<ScrollCaptureResult<void>> primeCapture(platform::Rect) override {
        primes.push_back(std::make_shared<PendingCall<ScrollCaptureResult<void>>>());
        auto call = primes.back();
        auto task = awaitAnswer(call);
        if (primesAtOnce)
            platform::MainQueue::async([call] {
                if (!call->answered) call->answer({});
            });
        return task;
    }
    void discardBufferedFrames() override { ++discards; }
};

// Sleeps only when the test lets it: each sleep waits for wakeLatest() or its cancellation.
class ManualClock final : public ScrollCaptureClock {
  public:
    std::vector<std::shared_ptr<PendingCall<bool>>> sleeps;
    // The duration is ignored, so no real time passes.
    platform::Task<bool> sleep(std::chrono::milliseconds) override {
        sleeps.push_back(std::make_shared<PendingCall<bool>>());
        return sleepUntilAnswered(sleeps.back());
    }
    static platform::Task<bool> sleepUntilAnswered(std::shared_ptr<PendingCall<bool>> call) {
        std::function<void(std::function<void(bool)>)> start = [call](std::function<void(bool)> resume) {
            call->setResume(std::move(resume));
        };
        // Cancelling the task answers the sleep with false, which resumes it; the check keeps a
        // cancellation that follows a wake-up from answering twice.
        const bool hooked = platform::setCurrentTaskCancelHook([call] {
            if (!call->answered) call->answer(false);
        });
        // Without the hook a cancellation could not end the wait, so the sleep reports false at
        // once.
        if (!hooked) co_return false;
        co_return co_await platform::withCompletion<bool>(start);
    }
    // Searches from the front, so with several sleeps waiting the one begun first wakes. Returns
    // false when none is waiting, which lets a test assert that something was asleep.
    bool wakeLatest() {
        for (auto& s : sleeps)
            if (!s->answered) {
                s->answer(true);
                return true;
            }
        return false;
    }
};

class FakeMonitor final : public ScrollActivityMonitoring {
  public:
    // Both callbacks are empty until start() and stay set after stop(), so a test can still
    // deliver an event that arrives late.
    std::function<void(ScrollCaptureScrollActivity)> onScroll;
    std::function<void(ScrollCaptureTerminalCommand)> onKey;
    int starts = 0;
    int stops = 0;
    bool running = false;
    void start(std::function<void(ScrollCaptureScrollActivity)> scroll,
               std::function<void(ScrollCaptureTerminalCommand)> key) override {
        // A second start while running keeps the first callbacks and is not counted, so starts and
        // stops count real transitions.
        if (running) return;
        running = true;
        ++starts;
        onScroll = std::move(scroll);
        onKey = std::move(key);
    }
    void stop() override {
        if (running) ++stops;
        running = false;
    }
};

struct RecordedEvent {
    DiagnosticLogLevel level;
    std::string event;
    DiagnosticMetadata metadata;
    bool detailedOnly;
};

class RecordingLogger final : public DiagnosticLogging {
  public:
    std::vector<RecordedEvent> events;
    int sessionsBegun = 0;
    int sessionsEnded = 0;
    void log(DiagnosticLogCategory, DiagnosticLogLevel level, std::string_view event,
             DiagnosticMetadata metadata, bool detailedOnly) override {
        // The name is copied because a string_view need not outlive the call.
        events.push_back({level, std::string(event), std::move(metadata), detailedOnly});
    }
    DiagnosticCaptureSession beginCaptureSession() override {
        ++sessionsBegun;
        return {};
    }
    void endCaptureSession(const DiagnosticCaptureSession&) override { ++sessionsEnded; }
    // Returns the first match, as a pointer into events; the next log() may reallocate the vector
    // and invalidate it.
    const RecordedEvent* find(std::string_view name) const {
        for (auto& e : events)
            if (e.event == name) return &e;
        return nullptr;
    }
    int count(std::string_view name) const {
        int n = 0;
        // The comparison yields 0 or 1, which is added up.
        for (auto& e : events) n += e.event == name;
        return n;
    }
};

}  // namespace tarnix::testing
