#include "platform/drawing/large_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/checked_math.h"

namespace tarnix::platform {

namespace {

using MappingClock = std::chrono::steady_clock;

// Mappings are whole small pages long, not whole huge pages: the huge pages cover the
// aligned 2 MiB ranges, and the few small pages after them keep a part-used last huge page
// (up to 2 MiB a picture) from being resident for nothing.
size_t mappingLength(size_t bytes) {
    static const auto page = size_t(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    return (bytes + page - 1) / page * page;
}

}  // namespace

// One mapping and what the allocator knows of it.
struct LargeMappingBlock {
    LargeMappings::State* owner = nullptr;
    void* address = nullptr;
    size_t length = 0;
    uint64_t reserve = 0;  // the reserve generation it belongs to; 0: none
    bool zeroed = true;    // nothing written since it was mapped or cleared
    MappingClock::time_point releasedAt;
};

struct LargeMappings::State {
    explicit State(Limits l) : limits(l) {}

    const Limits limits;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    bool workerStarted = false;
    bool stopping = false;
    int mapped = 0;
    // The reserve: buffers of reserveLength, `members` of them (idle or in use) belonging to
    // the current generation.
    size_t reserveLength = 0;
    int reserveCount = 0;
    int members = 0;
    uint64_t generation = 0;
    std::vector<LargeMappingBlock*> idle;
    // Other released mappings, oldest first.
    std::vector<LargeMappingBlock*> kept;
    size_t keptBytes = 0;

    // Anonymous memory of at least `bytes`, starting on a huge-page boundary and asking for
    // huge pages; null when it cannot be mapped.
    LargeMappingBlock* map(size_t bytes) {
        const size_t length = mappingLength(bytes);
        void* raw =
            ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto base = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
        // The slack before and after the aligned part goes back at once.
        if (aligned > base) ::munmap(raw, aligned - base);
        if (const size_t tail = base + kHugePage - aligned; tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // only advice
        auto* block = new (std::nothrow) LargeMappingBlock;
        if (block == nullptr) {
            ::munmap(reinterpret_cast<void*>(aligned), length);
            return nullptr;
        }
        block->owner = this;
        block->address = reinterpret_cast<void*>(aligned);
        block->length = length;
        std::lock_guard lock(mutex);
        ++mapped;
        return block;
    }

    void unmap(LargeMappingBlock* block) {
        ::munmap(block->address, block->length);
        delete block;
        std::lock_guard lock(mutex);
        --mapped;
    }

    void unmapAll(std::vector<LargeMappingBlock*>& blocks) {
        for (LargeMappingBlock* block : blocks) unmap(block);
        blocks.clear();
    }

    // A kept mapping for `length` bytes: a reserve buffer of exactly that size, otherwise the
    // smallest kept one of at least that size and at most twice it. Under the lock.
    LargeMappingBlock* takeLocked(size_t length) {
        if (length == reserveLength && !idle.empty()) {
            // A cleared one first: a transparent picture then needs no clearing.
            auto zeroed = std::ranges::find_if(idle, [](auto* b) { return b->zeroed; });
            if (zeroed == idle.end()) zeroed = idle.end() - 1;
            LargeMappingBlock* block = *zeroed;
            idle.erase(zeroed);
            return block;
        }
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            const size_t l = (*it)->length;
            if (l >= length && l / 2 <= length && (best == kept.end() || l < (*best)->length)) best = it;
        }
        if (best == kept.end()) return nullptr;
        LargeMappingBlock* block = *best;
        kept.erase(best);
        keptBytes -= block->length;
        return block;
    }

    void giveBack(LargeMappingBlock* block) {
        block->zeroed = false;
        std::vector<LargeMappingBlock*> unused;
        bool firstKept = false;
        {
            std::lock_guard lock(mutex);
            const bool noneKept = kept.empty();
            if (!placeLocked(block, unused)) unused.push_back(block);
            // The worker waits for the oldest kept mapping's time: only a first one is news to it.
            firstKept = noneKept && !kept.empty();
        }
        if (firstKept) wake.notify_all();
        unmapAll(unused);
    }

    // Puts a released mapping where it is kept, if anywhere; `evicted` gets the kept mappings
    // it pushes out. Under the lock.
    bool placeLocked(LargeMappingBlock* block, std::vector<LargeMappingBlock*>& evicted) {
        if (block->reserve != 0) {
            // A buffer of a replaced reserve is not kept.
            if (block->reserve != generation) return false;
            idle.push_back(block);
            return true;
        }
        // Beyond the reserve, its size is not kept: the reserve is what a capture needs.
        if (block->length == reserveLength) return false;
        if (block->length > limits.keptBytes || !startWorkerLocked()) return false;
        block->releasedAt = MappingClock::now();
        kept.push_back(block);
        keptBytes += block->length;
        while (keptBytes > limits.keptBytes) {
            evicted.push_back(kept.front());
            keptBytes -= kept.front()->length;
            kept.erase(kept.begin());
        }
        return true;
    }

    bool startWorkerLocked() {
        if (workerStarted) return true;
        try {
            worker = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            return false;
        }
        workerStarted = true;
        return true;
    }

    bool reserveShortLocked() const { return !stopping && members < reserveCount; }

    // The worker: fills the reserve, and unmaps kept mappings nobody took within keepFor.
    void work() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (reserveShortLocked()) {
                fillOneLocked(lock);
                continue;
            }
            if (kept.empty()) {
                wake.wait(lock);
                continue;
            }
            const auto deadline = kept.front()->releasedAt + limits.keepFor;
            if (MappingClock::now() < deadline) {
                wake.wait_until(lock, deadline);
                continue;
            }
            LargeMappingBlock* unused = kept.front();
            kept.erase(kept.begin());
            keptBytes -= unused->length;
            lock.unlock();
            unmap(unused);
            lock.lock();
        }
    }

    // Maps and touches one reserve buffer; the lock is let go meanwhile.
    void fillOneLocked(std::unique_lock<std::mutex>& lock) {
        const uint64_t forGeneration = generation;
        const size_t length = reserveLength;
        lock.unlock();
        LargeMappingBlock* block = map(length);
        if (block != nullptr) std::memset(block->address, 0, block->length);
        lock.lock();
        if (block == nullptr) {
            reserveCount = members;  // no memory to be had: the reserve stays short
            return;
        }
        if (forGeneration == generation && reserveShortLocked()) {
            block->reserve = generation;
            ++members;
            idle.push_back(block);
            return;
        }
        lock.unlock();
        unmap(block);
        lock.lock();
    }
};

namespace {

void giveBackLargeMapping(void* info) {
    auto* block = static_cast<LargeMappingBlock*>(info);
    block->owner->giveBack(block);
}

}  // namespace

LargeMappings& LargeMappings::shared() {
    // Never destroyed: pictures may still be freed while the process exits.
    static auto* mappings = new LargeMappings(Limits{});
    return *mappings;
}

LargeMappings::LargeMappings(Limits limits) : state_(std::make_unique<State>(limits)) {}

LargeMappings::~LargeMappings() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->worker.joinable()) state_->worker.join();
    state_->unmapAll(state_->idle);
    state_->unmapAll(state_->kept);
}

QImage LargeMappings::image(int width, int height, QImage::Format format, LargeImageContents contents) {
    if (width <= 0 || height <= 0) return QImage();
    const auto bytesPerLine = checkedMul<size_t>(size_t(width), 4);
    const auto bytes = bytesPerLine ? checkedMul<size_t>(*bytesPerLine, size_t(height)) : std::nullopt;
    if (!bytes || *bytes > size_t(1) << 40) return QImage();
    LargeMappingBlock* block = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        block = state_->takeLocked(mappingLength(*bytes));
    }
    if (block == nullptr) block = state_->map(*bytes);
    if (block == nullptr) return QImage();
    if (contents == LargeImageContents::transparent && !block->zeroed) std::memset(block->address, 0, *bytes);
    block->zeroed = false;
    QImage image(static_cast<uchar*>(block->address), width, height, qsizetype(*bytesPerLine), format,
                 &giveBackLargeMapping, block);
    if (image.isNull()) state_->giveBack(block);
    return image;
}

void LargeMappings::reserve(size_t bytes, int count) {
    const size_t length = bytes > 0 ? mappingLength(bytes) : 0;
    if (length == 0) count = 0;
    count = std::max(count, 0);
    std::vector<LargeMappingBlock*> dropped;
    bool fillHere = false;
    {
        std::lock_guard lock(state_->mutex);
        if (length == state_->reserveLength && count == state_->reserveCount) return;
        // The buffers of the old reserve that are in use are unmapped when their pictures go.
        dropped.swap(state_->idle);
        ++state_->generation;
        state_->reserveLength = length;
        state_->reserveCount = count;
        state_->members = 0;
        // Touching the pages takes a moment per buffer: on the worker, off the calling thread
        // (the application's start-up), unless no thread can be started.
        fillHere = count > 0 && !state_->startWorkerLocked();
    }
    state_->wake.notify_all();
    state_->unmapAll(dropped);
    if (fillHere) {
        std::unique_lock lock(state_->mutex);
        while (state_->reserveShortLocked()) state_->fillOneLocked(lock);
    }
}

void LargeMappings::releaseKept() {
    std::vector<LargeMappingBlock*> released;
    {
        std::lock_guard lock(state_->mutex);
        released.swap(state_->kept);
        state_->keptBytes = 0;
    }
    state_->unmapAll(released);
}

LargeMappings::Counts LargeMappings::counts() const {
    std::lock_guard lock(state_->mutex);
    return {state_->mapped, int(state_->idle.size()), int(state_->kept.size()), state_->keptBytes};
}

}  // namespace tarnix::platform
