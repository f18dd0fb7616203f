/*
 * Keeps finished magnifier composites in a list ordered by use: a hit moves its slot to the front,
 * a store puts a new slot there, and eviction takes from the back.
 */
#include "overlay/layers/magnifier_source_cache.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

std::optional<platform::Image> MagnifierSourceCompositeCache::lookup(
    const platform::Uuid& id, const platform::Image& background,
    const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Slot& s) { return s.id == id; });
    if (it == entries_.end()) return std::nullopt;
    const Entry& e = it->entry;
    // A mismatch leaves the outdated slot where it is; the next store for the same id replaces it.
    if (!e.backgroundImage.isSameImage(background) || e.annotations != annotations || e.eraserMasks != masks)
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().entry.image;
}

void MagnifierSourceCompositeCache::store(const platform::Uuid& id, Entry entry) {
    std::erase_if(entries_, [&](const Slot& s) { return s.id == id; });
    // Measured before entry is moved from.
    const int64_t c = cost(entry.image);
    entries_.push_front(Slot{id, std::move(entry), c});
    // The newest entry stays even when it alone exceeds the cost limit. Two composites of 4096 x
    // 4096 points cost exactly the limit together, so both stay.
    while (entries_.size() > kCountLimit || (entries_.size() > 1 && totalCost() > kCostLimit))
        entries_.pop_back();
}

int64_t MagnifierSourceCompositeCache::totalCost() const {
    int64_t total = 0;
    for (const Slot& s : entries_) total += s.cost;
    return total;
}

int64_t MagnifierSourceCompositeCache::cost(const platform::Image& image) {
    const platform::Size size = image.pointSize();
    return static_cast<int64_t>(std::max(size.width, 0.0) * std::max(size.height, 0.0) * 4);
}

}  // namespace tarnix
