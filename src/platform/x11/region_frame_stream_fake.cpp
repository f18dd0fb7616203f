/*
 * Hands pushed images to a frame handler on a reader thread, through a queue guarded by a mutex
 * and a condition variable. The feed's starter records each start in a shared State, then either
 * fails or creates a stream and keeps a bare pointer to it. The feed's push and drain use that
 * pointer under the State's mutex, and a stream clears it under the same mutex as it is destroyed.
 * Streams and starters hold the State weakly, so they may outlive the feed.
 */
#include "platform/x11/region_frame_stream_fake.h"

namespace tarnix::platform {

// The thread is the last member declared, so the mutex, queue and flags it uses exist before run()
// starts.
RegionFrameStreamFake::RegionFrameStreamFake(Rect region, FrameHandler onFrame)
    : region_(region), onFrame_(std::move(onFrame)), reader_([this] { run(); }) {}

// Frames still queued are dropped, but a handler call in progress is waited for. It must not run
// on the reader thread, which cannot join itself.
RegionFrameStreamFake::~RegionFrameStreamFake() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    reader_.join();
}

void RegionFrameStreamFake::push(Image frame) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(frame));
    }
    // The reader and drain() wait on the same condition variable, so waking just one could wake
    // the wrong one.
    changed_.notify_all();
}

// An empty queue is not enough, since the last frame may still be with the handler. Calling this
// from the handler would wait for itself.
void RegionFrameStreamFake::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || (queue_.empty() && !handling_); });
}

void RegionFrameStreamFake::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        Image frame = std::move(queue_.front());
        queue_.pop_front();
        handling_ = true;
        // The handler runs unlocked, so frames can be pushed meanwhile, even by the handler.
        lock.unlock();
        if (onFrame_) onFrame_(std::move(frame));
        // Counted before handling_ is cleared, so a finished drain() sees its frames in
        // framesDelivered().
        delivered_.fetch_add(1);
        lock.lock();
        handling_ = false;
        changed_.notify_all();
    }
    handling_ = false;
    changed_.notify_all();
}

// ---- the feed ------------------------------------------------------------------------------

struct RegionFrameStreamFakeFeed::State {
    mutable std::mutex mutex;
    std::optional<RegionFrameStreamError> failure;
    // Not owned; a later start replaces it even if the earlier stream still runs.
    RegionFrameStreamFake* live = nullptr;
    int starts = 0;
    std::vector<Rect> regions;
    std::vector<RegionFrameStreamOptions> options;
};

namespace {

// A fake stream that tells its feed when it ends, so pushes never reach a stream being destroyed.
class FedRegionFrameStream final : public RegionFrameStreamFake {
  public:
    FedRegionFrameStream(Rect region, FrameHandler onFrame,
                         std::weak_ptr<RegionFrameStreamFakeFeed::State> feed)
        : RegionFrameStreamFake(region, std::move(onFrame)), feed_(std::move(feed)) {}
    // This body runs before the base destructor stops the reader, so the feed loses the pointer
    // while the stream is still whole. A newer stream's pointer is left alone.
    ~FedRegionFrameStream() override {
        if (auto feed = feed_.lock()) {
            std::lock_guard lock(feed->mutex);
            if (feed->live == this) feed->live = nullptr;
        }
    }

  private:
    std::weak_ptr<RegionFrameStreamFakeFeed::State> feed_;
};

}  // namespace

RegionFrameStreamFakeFeed::RegionFrameStreamFakeFeed() : state_(std::make_shared<State>()) {}
RegionFrameStreamFakeFeed::~RegionFrameStreamFakeFeed() = default;

RegionFrameStreamStarter RegionFrameStreamFakeFeed::starter() {
    std::weak_ptr<State> weak = state_;
    return [weak](Rect region, FrameHandler onFrame,
                  RegionFrameStreamOptions options) -> RegionFrameStreamStart {
        auto state = weak.lock();
        if (!state) return std::unexpected(RegionFrameStreamError::streamUnavailable);
        std::lock_guard lock(state->mutex);
        // Recorded before the checks, so failed starts count too, with the region as the caller
        // gave it.
        ++state->starts;
        state->regions.push_back(region);
        state->options.push_back(options);
        if (state->failure) return std::unexpected(*state->failure);
        const Rect standard = region.standardized();
        if (standard.isEmpty()) return std::unexpected(RegionFrameStreamError::emptySelection);
        auto stream = std::make_unique<FedRegionFrameStream>(standard, std::move(onFrame), weak);
        state->live = stream.get();
        return stream;
    };
}

void RegionFrameStreamFakeFeed::setFailure(std::optional<RegionFrameStreamError> failure) {
    std::lock_guard lock(state_->mutex);
    state_->failure = failure;
}

// True means the frame was passed to the stream, not that the handler has seen it.
bool RegionFrameStreamFakeFeed::push(Image frame) {
    std::lock_guard lock(state_->mutex);
    if (state_->live == nullptr) return false;
    state_->live->push(std::move(frame));
    return true;
}

// The handler must not call the feed during this wait, or both threads would block on each other.
void RegionFrameStreamFakeFeed::drain() {
    // Holding the feed's lock keeps the stream alive; its reader never takes this lock.
    std::lock_guard lock(state_->mutex);
    if (state_->live != nullptr) state_->live->drain();
}

bool RegionFrameStreamFakeFeed::isStreaming() const {
    std::lock_guard lock(state_->mutex);
    return state_->live != nullptr;
}

int RegionFrameStreamFakeFeed::startCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->starts;
}

std::vector<Rect> RegionFrameStreamFakeFeed::startedRegions() const {
    std::lock_guard lock(state_->mutex);
    return state_->regions;
}

std::vector<RegionFrameStreamOptions> RegionFrameStreamFakeFeed::startedOptions() const {
    std::lock_guard lock(state_->mutex);
    return state_->options;
}

}  // namespace tarnix::platform
