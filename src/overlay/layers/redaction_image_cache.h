#pragma once
// A least-recently-used cache of images with an entry limit and a byte budget, for the
// overlay's redaction and eraser caches. A drag mints a new key on almost every pointer step
// (a new draft rectangle, a moved stroke), so every such cache must stay bounded however long
// the drag lasts: inserting evicts the least recently used entries until both limits hold.
// One entry larger than the whole budget is still kept, alone, so that the frame that needs it
// can use it; it goes as soon as anything else is inserted.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

#include "platform/drawing/image.h"

namespace tarnix {

struct RedactionCacheLimits {
    size_t maxEntries = 0;
    int64_t maxBytes = 0;
};

// The bytes an image holds (0 for a null image).
inline int64_t imageBytes(const platform::Image& image) {
    if (image.isNull()) return 0;
    return int64_t(image.bytesPerRow()) * int64_t(image.pixelHeight());
}

// Value must have a platform::Image member `image`, which is what the budget counts.
template <typename Key, typename Value>
class BoundedImageCache {
  public:
    explicit BoundedImageCache(RedactionCacheLimits limits) : limits_(limits) {}

    // The entry under key, now the most recently used; nullptr when absent.
    const Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    // The entry without touching its place in the eviction order.
    const Value* peek(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    bool contains(const Key& key) const { return index_.contains(key); }

    // Stores (or replaces) the entry, then evicts the least recently used others until the
    // limits hold.
    void insert(const Key& key, Value value) {
        erase(key);
        bytes_ += imageBytes(value.image);
        order_.emplace_front(key, std::move(value));
        index_.emplace(key, order_.begin());
        while (order_.size() > 1 && (order_.size() > limits_.maxEntries || bytes_ > limits_.maxBytes)) {
            auto last = std::prev(order_.end());
            bytes_ -= imageBytes(last->second.image);
            index_.erase(last->first);
            order_.erase(last);
            ++evictions_;
        }
    }
    // Stores the entry as the least recently used one: a guess at what comes next. Room is
    // made from the least recently used end, so what is in use stays; an entry that cannot
    // fit beside the most recent one is not stored.
    void insertLeastRecent(const Key& key, Value value) {
        erase(key);
        const int64_t size = imageBytes(value.image);
        if (size > limits_.maxBytes || limits_.maxEntries < 1) return;
        if (!order_.empty() &&
            (limits_.maxEntries < 2 || size + imageBytes(order_.front().second.image) > limits_.maxBytes))
            return;
        while (order_.size() >= limits_.maxEntries || bytes_ + size > limits_.maxBytes) {
            auto last = std::prev(order_.end());
            bytes_ -= imageBytes(last->second.image);
            index_.erase(last->first);
            order_.erase(last);
            ++evictions_;
        }
        bytes_ += size;
        order_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(order_.end()));
    }
    void erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return;
        bytes_ -= imageBytes(it->second->second.image);
        order_.erase(it->second);
        index_.erase(it);
    }
    // Keeps the entries whose key and value satisfy keep(key, value).
    template <typename Keep>
    void retainIf(Keep keep) {
        for (auto it = order_.begin(); it != order_.end();) {
            if (keep(it->first, it->second)) {
                ++it;
                continue;
            }
            bytes_ -= imageBytes(it->second.image);
            index_.erase(it->first);
            it = order_.erase(it);
        }
    }
    void clear() {
        order_.clear();
        index_.clear();
        bytes_ = 0;
    }

    size_t count() const { return order_.size(); }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    int64_t bytes() const { return bytes_; }
    uint64_t evictions() const { return evictions_; }
    const RedactionCacheLimits& limits() const { return limits_; }

  private:
    RedactionCacheLimits limits_;
    std::list<std::pair<Key, Value>> order_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
    int64_t bytes_ = 0;
    uint64_t evictions_ = 0;
};

}  // namespace tarnix
