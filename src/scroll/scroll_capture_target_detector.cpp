/*
 * Locates the scrollable area beneath a selection by asking another process's accessibility tree,
 * and gives up when a deadline passes or the caller cancels. A detection turns the selection into
 * probe points, schedules the deadline, sets the cancel hook and starts a detached thread that
 * collects candidates. The thread, the deadline and the hook race to settle one shared request;
 * the first resumes the waiting coroutine, which picks the best candidate. Request and query
 * context are held by shared pointers, so a thread still stuck after the answer keeps valid
 * memory.
 */
#include "scroll/scroll_capture_target_detector.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/core/dispatch.h"
#include "platform/core/screen.h"

namespace tarnix {

using platform::AccessibleElement;
using platform::Point;
using platform::Rect;

namespace {

// The steady clock does not jump when the system time is changed, so a deadline computed from it
// keeps its length.
double uptimeSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// In points, and applied to each side of the part inside the selection, not to the whole
// scrollable area.
constexpr double kMinimumRegionSide = 120;

}  // namespace

// ---- the context -------------------------------------------------------------------------

bool ScrollCaptureTargetQueryContext::check() {
    std::lock_guard lock(lock_);
    if (state_ != State::active) return false;
    // Reaching the deadline exactly counts as expired. The state is stored so that later calls
    // fail without reading the clock; an earlier cancellation is not overwritten.
    if (!(now_() < deadline_)) {
        state_ = State::expired;
        return false;
    }
    return true;
}

void ScrollCaptureTargetQueryContext::finish(State reason) {
    std::lock_guard lock(lock_);
    if (state_ == State::active) state_ = reason;
}

// Asking can itself expire the context, because check() reads the clock.
bool ScrollCaptureTargetQueryContext::accepts() {
    return check();
}

ScrollCaptureTargetQueryContext::State ScrollCaptureTargetQueryContext::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

// ---- the deadline ------------------------------------------------------------------------

namespace {

// Keeps the item that was also given to the queue; cancelling works only if copies of a WorkItem
// stand for the same item.
class WorkItemCancellation final : public ScrollCaptureDeadlineCancellation {
  public:
    explicit WorkItemCancellation(platform::WorkItem item) : item_(std::move(item)) {}
    void cancel() override { item_.cancel(); }

  private:
    platform::WorkItem item_;
};

// Created on first use and shared by all detections, so a slow deadline handler would delay the
// next one.
platform::SerialQueue& deadlineQueue() {
    static platform::SerialQueue queue("com.tarnix.scroll-capture-target-deadline");
    return queue;
}

}  // namespace

std::shared_ptr<ScrollCaptureDeadlineCancellation> DispatchScrollCaptureDeadlineScheduler::schedule(
    double afterSeconds, std::function<void()> handler) {
    platform::WorkItem item(std::move(handler));
    // An infinite or NaN delay becomes 0, since converting it to an integer below would be
    // undefined.
    const double delay = std::isfinite(afterSeconds) ? std::max(afterSeconds, 0.0) : 0.0;
    // Rounded up so that the handler is not scheduled early: 0.0004 s becomes 1 ms, not 0.
    deadlineQueue().asyncAfter(std::chrono::milliseconds(int64_t(std::ceil(delay * 1000))), item);
    return std::make_shared<WorkItemCancellation>(item);
}

// ---- the query ---------------------------------------------------------------------------

namespace {

// What one query has learned about an element. The two flags tell "not read yet" from "read, but
// there was none", so a missing candidate or parent is not asked for again.
struct CacheEntry {
    AccessibleElement element;
    bool candidateWasRead = false;
    std::optional<ScrollCaptureTargetCandidate> candidate;
    bool parentWasRead = false;
    std::optional<AccessibleElement> parent;
};

// Reads the scroll bar before the geometry, so an element without a usable bar costs fewer calls.
// The context is checked between the reads because each may wait for the target. The caller must
// have made sure that space.quartzOriginY is set: it is dereferenced here.
std::optional<ScrollCaptureTargetCandidate> readCandidate(platform::AccessibilityReader& reader,
                                                          const AccessibleElement& element, int probeIndex,
                                                          const ScrollCaptureCoordinateSpace& space,
                                                          ScrollCaptureTargetQueryContext& context) {
    constexpr double timeout = AccessibilityScrollCaptureCandidateQuery::kMessagingTimeout;
    if (!context.check()) return std::nullopt;
    auto bar = reader.verticalScrollBar(element);
    // The bar is an element of its own and needs its own messaging timeout before its values are
    // read.
    if (!bar || !context.check() || !reader.setMessagingTimeout(*bar, timeout)) return std::nullopt;
    if (!context.check()) return std::nullopt;
    auto minimum = reader.minimumValue(*bar);
    if (!context.check()) return std::nullopt;
    auto maximum = reader.maximumValue(*bar);
    if (!context.check()) return std::nullopt;
    auto enabled = reader.isEnabled(*bar);
    if (!context.check()) return std::nullopt;
    auto value = reader.currentValue(*bar);
    if (!minimum || !maximum || !enabled || !value || !*enabled) return std::nullopt;
    if (!std::isfinite(*minimum) || !std::isfinite(*maximum) || !std::isfinite(*value)) return std::nullopt;
    // A range of 0 to 0 leaves nothing to scroll and is refused; in a range of 0 to 100 the end
    // values 0 and 100 are both accepted.
    if (!(*minimum < *maximum) || *value < *minimum || *value > *maximum) return std::nullopt;
    if (!context.check()) return std::nullopt;
    auto position = reader.position(element);
    if (!context.check()) return std::nullopt;
    auto size = reader.size(element);
    if (!position || !size) return std::nullopt;
    const Point topLeft = space.mapping.topLeftFromRootPixels(*position);
    const platform::Size points = space.mapping.sizeFromPixels(*size);
    if (!std::isfinite(topLeft.x) || !std::isfinite(topLeft.y) || !std::isfinite(points.width) ||
        !std::isfinite(points.height)) {
        return std::nullopt;
    }
    ScrollCaptureTargetCandidate candidate;
    candidate.identity = reader.hash(element);
    // Screen y grows upwards and the rectangle starts at its bottom edge: with the primary
    // screen's top at 1080, an element 200 below it and 300 high gets y = 1080 - 200 - 300 = 580.
    candidate.screenRect =
        Rect(topLeft.x, *space.quartzOriginY - topLeft.y - points.height, points.width, points.height);
    candidate.minimum = *minimum;
    candidate.maximum = *maximum;
    candidate.firstProbeIndex = probeIndex;
    return candidate;
}

}  // namespace

std::vector<ScrollCaptureTargetCandidate> AccessibilityScrollCaptureCandidateQuery::candidates(
    int32_t processIdentifier, const std::vector<Point>& probePoints,
    const ScrollCaptureCoordinateSpace& space, ScrollCaptureTargetQueryContext& context) {
    // Held for the whole query, so a query behind a hanging one waits here. Its deadline may pass
    // meanwhile, hence the context check that follows.
    std::lock_guard serve(lock_);
    std::vector<ScrollCaptureTargetCandidate> result;
    if (!reader_ || !context.check() || !space.quartzOriginY || !std::isfinite(*space.quartzOriginY))
        return result;
    auto application = reader_->applicationElement(processIdentifier);
    if (!context.check() || !application || !reader_->setMessagingTimeout(*application, kMessagingTimeout))
        return {};
    if (probePoints.empty()) return result;

    // Kept across the probe points, so an ancestor shared by several hits is read once.
    std::vector<CacheEntry> cache;
    // The returned pointer is valid only until the next push_back into cache, so each step of the
    // walk looks its entry up anew.
    auto entryOf = [&cache](const AccessibleElement& element) -> CacheEntry* {
        for (auto& entry : cache)
            if (entry.element == element) return &entry;
        return nullptr;
    };
    for (size_t i = 0; i < probePoints.size(); ++i) {
        // The list returned on a failed check does not count: an ended context never becomes
        // active again, so resolve() drops it.
        if (!context.check()) return result;
        const Point p = probePoints[i];
        const double y = *space.quartzOriginY - p.y;
        if (!std::isfinite(p.x) || !std::isfinite(y)) continue;
        if (!context.check()) return result;
        auto hit = reader_->elementAtPoint(*application,
                                           space.mapping.rootPixelsFromTopLeft({float(p.x), float(y)}));
        if (!hit) continue;

        std::vector<AccessibleElement> visited;
        std::optional<AccessibleElement> current = hit;
        for (int depth = 0; current; ++depth) {
            if (!context.check()) return result;
            bool seen = false;
            for (const auto& v : visited) seen = seen || v == *current;
            // Parent links that lead back to an element of this walk would loop, so the walk ends
            // there.
            if (seen) break;
            visited.push_back(*current);
            CacheEntry* entry = entryOf(*current);
            if (entry == nullptr) {
                if (!context.check()) return result;
                // Without the timeout this element could block the thread for longer, so the query
                // ends empty and also drops candidates found lower in this walk.
                if (!reader_->setMessagingTimeout(*current, kMessagingTimeout)) return {};
                cache.push_back(CacheEntry{*current, false, std::nullopt, false, std::nullopt});
                entry = &cache.back();
            }
            if (!entry->candidateWasRead) {
                if (!context.check()) return result;
                entry->candidate = readCandidate(*reader_, entry->element, int(i), space, context);
                entry->candidateWasRead = true;
                if (entry->candidate) result.push_back(*entry->candidate);
            }
            // Tested after the element was read: the hit has depth 0, so at most 16 elements are
            // looked at, the hit and 15 ancestors.
            if (depth == kMaximumAncestors) break;
            if (!entry->parentWasRead) {
                if (!context.check()) return result;
                entry->parent = reader_->parent(entry->element);
                entry->parentWasRead = true;
            }
            current = entry->parent;
        }
        // Tested after the whole walk, so nested scroll areas under one probe all compete in
        // chooseRegion().
        if (!result.empty()) return result;
    }
    return result;
}

// ---- the detector ------------------------------------------------------------------------

// One detection: answered exactly once, by the query, the deadline or the cancellation.
struct ScrollCaptureDetectionRequest {
    std::mutex lock;
    std::shared_ptr<ScrollCaptureTargetQueryContext> context;
    bool isResolved = false;
    std::optional<std::vector<ScrollCaptureTargetCandidate>> result;
    // Empty before install() and again once answered.
    std::function<void(std::optional<std::vector<ScrollCaptureTargetCandidate>>)> resume;

    // Ending the context makes the query thread stop at its next check. The callback is moved out
    // and run after the unlock, so that what it resumes does not run under this lock.
    void finish(ScrollCaptureTargetQueryContext::State reason) {
        std::unique_lock guard(lock);
        if (isResolved) return;
        context->finish(reason);
        isResolved = true;
        result.reset();
        auto r = std::move(resume);
        resume = nullptr;
        guard.unlock();
        if (r) r(std::nullopt);
    }
    void resolve(std::vector<ScrollCaptureTargetCandidate> list) {
        std::unique_lock guard(lock);
        if (isResolved) return;
        // The list can arrive after the deadline but before its timer has run; it then becomes no
        // answer.
        if (context->accepts()) {
            result = std::move(list);
        } else {
            result.reset();
        }
        isResolved = true;
        auto r = std::move(resume);
        resume = nullptr;
        auto answer = result;
        guard.unlock();
        if (r) r(std::move(answer));
    }
    // Installs the waiting detection; answers at once when already resolved.
    bool install(std::function<void(std::optional<std::vector<ScrollCaptureTargetCandidate>>)> r) {
        // The deadline or a cancellation may settle the request before the detection waits, for
        // instance with a timeout of 0. False then tells the caller not to start a thread.
        std::unique_lock guard(lock);
        if (isResolved) {
            auto answer = result;
            guard.unlock();
            r(std::move(answer));
            return false;
        }
        resume = std::move(r);
        return true;
    }
};

using CandidateList = std::optional<std::vector<ScrollCaptureTargetCandidate>>;

// An empty scheduler or space provider is replaced by the default one. An empty query is allowed
// and yields no candidates.
ScrollCaptureTargetDetector::ScrollCaptureTargetDetector(
    std::shared_ptr<ScrollCaptureTargetCandidateQuerying> query,
    std::shared_ptr<ScrollCaptureDeadlineScheduling> deadlineScheduler, double detectionTimeout,
    SpaceProvider spaceProvider)
    : query_(std::move(query)),
      deadlineScheduler_(deadlineScheduler ? std::move(deadlineScheduler)
                                           : std::make_shared<DispatchScrollCaptureDeadlineScheduler>()),
      detectionTimeout_(detectionTimeout),
      spaceProvider_(spaceProvider ? std::move(spaceProvider) : SpaceProvider(&currentCoordinateSpace)) {}

ScrollCaptureCoordinateSpace ScrollCaptureTargetDetector::currentCoordinateSpace() {
    ScrollCaptureCoordinateSpace space;
    const auto screens = platform::Screen::screens();
    // With y up, maxY is the top edge. Without screens the origin stays unset and the
    // accessibility query returns an empty list.
    if (!screens.empty()) space.quartzOriginY = screens.front().frame.maxY();
    space.mapping = platform::RootPixelMapping::current();
    return space;
}

// A selection at (100, 200) of 400 x 300 gives the centre (300, 350) first, then (180, 260) as the
// first grid point. The order matters, because the position in this list is the probe index that
// breaks ties.
std::vector<Point> ScrollCaptureTargetDetector::probePoints(const Rect& selection) {
    const Rect r = selection.standardized();
    const Point centre(r.midX(), r.midY());
    std::vector<Point> points{centre};
    for (double fy : {0.2, 0.5, 0.8}) {
        for (double fx : {0.2, 0.5, 0.8}) {
            const Point p(r.minX() + fx * r.width(), r.minY() + fy * r.height());
            if (p.x == centre.x && p.y == centre.y) continue;
            points.push_back(p);
        }
    }
    return points;
}

std::optional<Rect> ScrollCaptureTargetDetector::chooseRegion(
    const std::vector<ScrollCaptureTargetCandidate>& list, const Rect& selection) {
    std::vector<ScrollCaptureTargetCandidate> merged;
    for (const auto& c : list) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const auto& m) { return m.identity == c.identity; });
        if (it == merged.end()) {
            merged.push_back(c);
        } else if (c.firstProbeIndex < it->firstProbeIndex) {
            *it = c;
        }
    }
    const Rect s = selection.standardized();
    std::optional<Rect> best;
    int bestProbe = 0;
    auto distance2 = [&s](const Rect& r) {
        const double dx = r.midX() - s.midX();
        const double dy = r.midY() - s.midY();
        return dx * dx + dy * dy;
    };
    for (const auto& c : merged) {
        // Repeated here because the list may come from another implementation of the query
        // interface.
        if (!(c.maximum > c.minimum)) continue;
        const Rect i = c.screenRect.standardized().intersection(s);
        if (i.isNull() || i.width() < kMinimumRegionSide || i.height() < kMinimumRegionSide) continue;
        if (!best) {
            best = i;
            bestProbe = c.firstProbeIndex;
            continue;
        }
        const double area = i.width() * i.height();
        const double bestArea = best->width() * best->height();
        bool better = false;
        // Each later criterion counts only on an exact tie: 200 x 300 and 300 x 200 both cover
        // 60,000, so the taller first one wins. On a complete tie the earlier entry stays.
        if (area != bestArea) {
            better = area > bestArea;
        } else if (i.height() != best->height()) {
            better = i.height() > best->height();
        } else if (distance2(i) != distance2(*best)) {
            better = distance2(i) < distance2(*best);
        } else {
            better = c.firstProbeIndex < bestProbe;
        }
        if (better) {
            best = i;
            bestProbe = c.firstProbeIndex;
        }
    }
    return best;
}

platform::Task<std::optional<Rect>> ScrollCaptureTargetDetector::scrollableRegion(Rect selection,
                                                                                  int32_t processIdentifier) {
    if (platform::isCurrentTaskCancelled()) co_return std::nullopt;
    const double timeout = std::max(detectionTimeout_, 0.0);
    auto context =
        std::make_shared<ScrollCaptureTargetQueryContext>(uptimeSeconds() + timeout, &uptimeSeconds);
    const Rect standardized = selection.standardized();
    const std::vector<Point> probes = probePoints(standardized);
    // Read before the thread starts, so the query works on a fixed copy of the screen layout.
    const ScrollCaptureCoordinateSpace space = spaceProvider_();
    auto request = std::make_shared<ScrollCaptureDetectionRequest>();
    request->context = context;
    auto deadline = deadlineScheduler_->schedule(
        timeout, [request] { request->finish(ScrollCaptureTargetQueryContext::State::expired); });
    platform::setCurrentTaskCancelHook(
        [request] { request->finish(ScrollCaptureTargetQueryContext::State::cancelled); });

    // Copied so that the detached thread does not touch the detector, which may be gone before the
    // thread ends.
    std::shared_ptr<ScrollCaptureTargetCandidateQuerying> query = query_;
    std::function<void(std::function<void(CandidateList)>)> start =
        [request, query, processIdentifier, probes, space,
         context](std::function<void(CandidateList)> resume) {
            if (!request->install(std::move(resume))) return;
            // A thread of its own: a target that hangs holds only this thread, never the caller.
            std::thread([request, query, processIdentifier, probes, space, context] {
                auto list = query ? query->candidates(processIdentifier, probes, space, *context)
                                  : std::vector<ScrollCaptureTargetCandidate>{};
                request->resolve(std::move(list));
            }).detach();
        };
    CandidateList list = co_await platform::withCompletion<CandidateList>(start);
    // The request is settled, so the hook is removed and the timer called off; both hold the
    // request.
    platform::setCurrentTaskCancelHook(nullptr);
    if (deadline) deadline->cancel();
    // A cancellation that comes after the list was accepted no longer reaches the request, so it
    // is tested again here.
    if (!list || platform::isCurrentTaskCancelled()) co_return std::nullopt;
    co_return chooseRegion(*list, standardized);
}

std::shared_ptr<ScrollCaptureTargetDetecting> makeScrollCaptureTargetDetector() {
    std::shared_ptr<platform::AccessibilityReader> reader = platform::AccessibilityReader::create();
    // The null scheduler selects the dispatch-queue default.
    return std::make_shared<ScrollCaptureTargetDetector>(
        std::make_shared<AccessibilityScrollCaptureCandidateQuery>(std::move(reader)), nullptr, 0.7);
}

}  // namespace tarnix
