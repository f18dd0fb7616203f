#pragma once
// Finished text layouts, cached per thread and keyed by the styled string (the text and
// its attributes), so that a text drawn again and again (every tile it touches, every frame
// while it is edited, every strip of a long image) is laid out once.
//
// Each thread has its own cache, created on first use: at most 64 layouts and a total cost
// of 262,144, an entry costing 64 x max(1, UTF-16 length of the text). A layout is used only
// on the thread whose cache produced it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/drawing/text_layout.h"

namespace tarnix {

// A cache bounded both by an entry count and by a total cost; the least recently used entries
// leave first when a limit is exceeded. An entry whose cost alone exceeds the cost limit is not
// kept. Not thread-safe: each thread keeps its own.
template <typename Value>
class BoundedCache {
  public:
    BoundedCache(size_t countLimit, uint64_t totalCostLimit)
        : countLimit_(countLimit), costLimit_(totalCostLimit) {}

    const Value* find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->value;
    }

    void insert(const std::string& key, Value value, uint64_t cost) {
        if (auto it = index_.find(key); it != index_.end()) erase(it->second);
        if (cost > costLimit_ || countLimit_ == 0) return;
        entries_.push_front(Entry{key, std::move(value), cost});
        index_.emplace(key, entries_.begin());
        totalCost_ += cost;
        while (entries_.size() > countLimit_ || totalCost_ > costLimit_) erase(std::prev(entries_.end()));
    }

    void clear() {
        entries_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    size_t count() const { return entries_.size(); }
    uint64_t totalCost() const { return totalCost_; }
    size_t countLimit() const { return countLimit_; }
    uint64_t totalCostLimit() const { return costLimit_; }

  private:
    struct Entry {
        std::string key;
        Value value;
        uint64_t cost;
    };
    void erase(typename std::list<Entry>::iterator it) {
        totalCost_ -= it->cost;
        index_.erase(it->key);
        entries_.erase(it);
    }

    size_t countLimit_;
    uint64_t costLimit_;
    uint64_t totalCost_ = 0;
    std::list<Entry> entries_;
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

namespace CaptureAnnotationRenderer {

using TextLayout = platform::TextLayout;

inline constexpr const char* kTextLayoutCacheKey = "com.tarnix.renderer.text-layouts";
inline constexpr size_t kTextLayoutCacheCountLimit = 64;
inline constexpr uint64_t kTextLayoutCacheCostLimit = 0x40000;

// A fresh layout, not cached (also used for measuring).
TextLayout makeTextLayout(std::string_view text, const platform::TextAttributes& attributes);
// The layout from the calling thread's cache, or newly built and stored.
TextLayout textLayout(std::string_view text, const platform::TextAttributes& attributes);
// The calling thread's cache (created on first use).
BoundedCache<TextLayout>& threadTextLayoutCache();
// Cost of a cached layout: 64 x max(1, UTF-16 length of the text).
uint64_t textLayoutCost(std::string_view text);

}  // namespace CaptureAnnotationRenderer

}  // namespace tarnix
