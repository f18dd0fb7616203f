#pragma once
// The pictures magnifiers enlarge: per magnifier, the base image with every annotation below
// the magnifier (and the eraser masks) burnt in. An entry answers only for the very same base
// image object, the same annotations below and the same masks. At most `countLimit` entries
// and `costLimit` bytes (width x height x 4 of the composite's point size); the least recently
// used entry goes first.

#include <cstdint>
#include <list>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/uuid.h"
#include "platform/drawing/image.h"

namespace tarnix {

class MagnifierSourceCompositeCache {
  public:
    static constexpr size_t kCountLimit = 4;
    static constexpr int64_t kCostLimit = 134'217'728;

    struct Entry {
        platform::Image backgroundImage;
        std::vector<CaptureAnnotation> annotations;  // view coordinates
        std::vector<EraserMask> eraserMasks;         // view coordinates
        platform::Image image;
    };

    std::optional<platform::Image> lookup(const platform::Uuid& id, const platform::Image& background,
                                          const std::vector<CaptureAnnotation>& annotations,
                                          const std::vector<EraserMask>& masks);
    void store(const platform::Uuid& id, Entry entry);
    void removeAll() { entries_.clear(); }
    size_t count() const { return entries_.size(); }
    int64_t totalCost() const;
    static int64_t cost(const platform::Image& image);

  private:
    struct Slot {
        platform::Uuid id;
        Entry entry;
        int64_t cost = 0;
    };
    std::list<Slot> entries_;  // most recently used first
};

}  // namespace tarnix
