// The editing scene's state: construction, the update that decides which cached pieces stay
// valid, and the piece cache with its byte budget, entry limit and eviction.

#include "annotation/editing_scene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "annotation/annotation_drawing.h"
#include "annotation/redaction_effects.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Rect;

size_t EditingScene::KeyHash::operator()(const Key& k) const {
    size_t h = 1469598103934665603ull;
    auto mix = [&](int64_t v) { h = (h ^ size_t(v)) * 1099511628211ull; };
    mix(k.lower);
    mix(k.upper);
    mix((k.prefix ? 1 : 0) | (k.overlay ? 2 : 0));
    mix(k.x);
    mix(k.y);
    mix(k.width);
    mix(k.height);
    return h;
}

EditingScene::EditingScene(const platform::Image& source, bool transparentPresentation)
    : source_(source), transparentPresentation_(transparentPresentation) {
    const platform::Size points = source.pointSize();
    scaleX_ = source.pixelWidth() / points.width;
    scaleY_ = source.pixelHeight() / points.height;
    imageBounds_ = Rect(0, 0, points.width, points.height);
}

EditingScene::~EditingScene() = default;

std::unique_ptr<EditingScene> EditingScene::create(const platform::Image& source,
                                                   bool transparentPresentation) {
    const platform::Size points = source.pointSize();
    if (source.isNull() || !(points.width > 0) || !(points.height > 0) || !std::isfinite(points.width) ||
        !std::isfinite(points.height))
        return nullptr;
    return std::unique_ptr<EditingScene>(new EditingScene(source, transparentPresentation));
}

bool EditingScene::isEffect(const CaptureAnnotation& a) const {
    switch (a.kind) {
        case CaptureAnnotationKind::marker:
        case CaptureAnnotationKind::magnifier:
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle:
            return true;
        default:
            break;
    }
    auto it = masksByID_.find(a.id);
    return it != masksByID_.end() && !it->second.empty();
}

bool EditingScene::maskListsDiffer(const std::vector<EraserMask>* a, const std::vector<EraserMask>* b) {
    if ((a == nullptr) != (b == nullptr)) return true;
    if (a == nullptr) return false;
    if (a->size() != b->size()) return true;
    for (size_t i = 0; i < a->size(); ++i) {
        const EraserMask &x = (*a)[i], &y = (*b)[i];
        if (x.id != y.id || x.rect != y.rect || x.affectedAnnotationIDs != y.affectedAnnotationIDs)
            return true;
    }
    return false;
}

Rect EditingScene::visualBoundsOf(const CaptureAnnotation& a, const std::vector<EraserMask>* masks,
                                  bool transparency) const {
    const bool masked = masks != nullptr && !masks->empty();
    if (transparency && masked) return imageBounds_;
    const Rect clipped = visualBounds(a).intersection(imageBounds_);
    if (masked && !clipped.isNull()) {
        for (const EraserMask& m : *masks)
            if (m.rect.standardized().insetBy(-1, -1).contains(clipped)) return Rect::null();
    }
    return clipped;
}

void EditingScene::update(const std::vector<CaptureAnnotation>& annotations,
                          const std::vector<EraserMask>& masks) {
    if (annotations == annotations_ && masks == eraserMasks_) return;
    using MaskMap = std::unordered_map<platform::Uuid, std::vector<EraserMask>>;
    MaskMap newMap;
    const bool masksChanged = masks != eraserMasks_;
    if (masksChanged) {
        for (const EraserMask& m : masks)
            for (const platform::Uuid& id : m.affectedAnnotationIDs) newMap[id].push_back(m);
    } else {
        newMap = masksByID_;
    }
    const bool T = (!newMap.empty() || !masksByID_.empty()) && sourceHasTransparency();
    auto listIn = [](const MaskMap& map, const platform::Uuid& id) -> const std::vector<EraserMask>* {
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second;
    };

    const std::vector<CaptureAnnotation>& A = annotations_;
    const size_t common = std::min(A.size(), annotations.size());
    size_t k = common;
    for (size_t i = 0; i < common; ++i)
        if (A[i].id != annotations[i].id) {
            k = i;
            break;
        }
    stablePrefixEnd_ = int(k);
    if (k < common || annotations.size() < A.size()) {
        std::vector<Key> cut;
        for (const auto& [key, entry] : cache_)
            if (key.upper > int(k)) cut.push_back(key);
        removeCacheEntries(cut);
        std::erase_if(staleLayers_, [&](const auto& stale) { return stale.first.upper > int(k); });
        std::erase_if(staleTiles_, [&](const auto& stale) { return stale.first.upper > int(k); });
    }

    std::vector<bool> unchanged(annotations.size(), false);
    std::vector<std::pair<int, std::vector<Rect>>> changes;
    for (size_t i = 0; i < common; ++i) {
        const auto& id = annotations[i].id;
        const bool masksDiffer = masksChanged && maskListsDiffer(listIn(masksByID_, id), listIn(newMap, id));
        if (A[i] == annotations[i] && !masksDiffer) {
            unchanged[i] = true;
            continue;
        }
        stablePrefixEnd_ = std::min(int(i), stablePrefixEnd_);
        // Where it was and where it is: two rectangles, not the one around both.
        std::vector<Rect> dirty = {imageBounds_};
        if (!T) dirty = {visualBounds_[i], visualBounds(annotations[i])};
        changes.emplace_back(int(i), std::move(dirty));
    }
    // The pieces were made with the old effects; the new ones reach as far: both count.
    std::vector<EffectReach> reaches;
    if (!changes.empty()) reaches = reachesValid_ ? reaches_ : effectReaches();

    std::vector<Rect> bounds(annotations.size());
    for (size_t i = 0; i < annotations.size(); ++i) {
        const std::vector<EraserMask>* own = listIn(newMap, annotations[i].id);
        if (T && own && !own->empty())
            bounds[i] = imageBounds_;
        else if (unchanged[i])
            bounds[i] = visualBounds_[i];
        else
            bounds[i] = visualBoundsOf(annotations[i], own, T);
    }
    // An effect that did not change, over the same bounds, reaches where it reached.
    std::vector<bool> sameReach(annotations.size(), false);
    for (size_t i = 0; i < common; ++i) sameReach[i] = unchanged[i] && bounds[i] == visualBounds_[i];
    visualBounds_ = std::move(bounds);
    annotations_ = annotations;

    std::unordered_set<platform::Uuid> texts;
    for (const auto& a : annotations_)
        if (a.kind == CaptureAnnotationKind::text) texts.insert(a.id);
    for (auto it = textRasters_.begin(); it != textRasters_.end();) {
        if (texts.contains(it->first)) {
            ++it;
            continue;
        }
        metrics_.textRasterBytes -= it->second.cost;
        it = textRasters_.erase(it);
    }

    masksByID_ = std::move(newMap);
    eraserMasks_ = masks;

    const int oldTop = effects_.empty() ? -1 : effects_.back();
    effects_.clear();
    effectIndices_.clear();
    for (size_t i = 0; i < annotations_.size(); ++i)
        if (isEffect(annotations_[i])) {
            effects_.push_back(int(i));
            effectIndices_.insert(int(i));
        }
    std::vector<EffectReach> after;
    after.reserve(effects_.size());
    {
        auto old = reachesValid_ ? reaches_.begin() : reaches_.end();
        for (int e : effects_) {
            while (old != reaches_.end() && old->index < e) ++old;
            if (old != reaches_.end() && old->index == e && sameReach[size_t(e)])
                after.push_back(*old);
            else
                after.push_back(effectReach(e));
        }
    }
    reaches_ = after;
    reachesValid_ = true;
    if (!changes.empty()) {
        reaches.insert(reaches.end(), after.begin(), after.end());
        std::stable_sort(reaches.begin(), reaches.end(),
                         [](const EffectReach& a, const EffectReach& b) { return a.index < b.index; });
        for (const auto& [i, dirty] : changes) invalidateCache(i, dirty, reaches);
    }
    // Texts drawn from rasters above the old top effect now lie beneath an effect, where they
    // are drawn directly: their pieces go.
    if (!effects_.empty() && effects_.back() > oldTop) {
        for (int j = oldTop + 1; j < effects_.back(); ++j) {
            if (annotations_[j].kind != CaptureAnnotationKind::text ||
                !textRasters_.contains(annotations_[j].id))
                continue;
            stablePrefixEnd_ = std::min(j, stablePrefixEnd_);
            invalidateCache(j, visualBounds_[j]);
        }
    }

    std::unordered_set<int> keep = {0, int(annotations_.size()), stablePrefixEnd_};
    for (int e : effects_) {
        keep.insert(e);
        keep.insert(e + 1);
    }
    // Prefixes of other lengths go, unless a kept entry holds the same image (a tile to which
    // nothing was added above that prefix): that frees no bytes, and the tile copied from it
    // is drawn again in part from it after the next change there rather than whole.
    std::vector<std::pair<Key, qint64>> candidates;
    for (const auto& [key, entry] : cache_)
        if (key.prefix && !keep.contains(key.upper)) candidates.emplace_back(key, entry.image.identity());
    if (candidates.empty()) return;
    // An image more entries hold than the candidates is held by a kept one.
    std::unordered_map<qint64, int> shares;
    for (const auto& [key, identity] : candidates) ++shares[identity];
    std::vector<Key> pruned;
    for (const auto& [key, identity] : candidates) {
        auto record = imageRecords_.find(identity);
        if (record == imageRecords_.end() || record->second.references <= shares[identity])
            pruned.push_back(key);
    }
    removeCacheEntries(pruned);
}

bool EditingScene::sourceHasTransparency() {
    if (sourceTransparency_) return *sourceTransparency_;
    bool transparent = false;
    for (int y = 0; y < source_.pixelHeight() && !transparent; ++y) {
        const uint8_t* row = source_.constRow(y);
        for (int x = 0; x < source_.pixelWidth(); ++x)
            if (row[x * 4 + 3] != 255) {
                transparent = true;
                break;
            }
    }
    sourceTransparency_ = transparent;
    return transparent;
}

// The region an effect's layer is computed from: what its drawing reads, on whole pixels.
Rect EditingScene::effectRegion(int g) const {
    return clampedToImageBounds(
        dependencyRegion(visualBounds_[g], {annotations_[g]}, imageBounds_.width(), imageBounds_.height())
            .rect);
}

// How far a change of the pixels beneath a mosaic or blur carries in its output: one cell, or
// the reach of the blur's box cascade (4 sigma and 2 pixels), plus a pixel of the outline's
// antialiasing. Other effects (a magnifier enlarges, a highlighter and an erased annotation
// are judged whole) count their whole output.
double EditingScene::effectSpread(const CaptureAnnotation& a) const {
    if (!a.mosaicRedaction ||
        (a.kind != CaptureAnnotationKind::mosaicStroke && a.kind != CaptureAnnotationKind::mosaicRectangle))
        return -1;
    // An area too large to process is covered with its average colour: any change shows
    // everywhere. Judged with room to spare (two working planes and the output).
    const Rect b = visualBounds(a);
    if (b.width() * scaleX_ * b.height() * scaleY_ * 4 * 3 * 2 > double(RedactionLimits{}.maxWorkingBytes))
        return -1;
    const double n = std::max(a.mosaicRedaction->value, 1);
    const double pixels =
        (a.mosaicRedaction->type == CaptureMosaicRedactionType::pixelMosaic ? n : 4 * n + 2) + 1;
    return pixels / std::min(scaleX_, scaleY_);
}

EditingScene::EffectReach EditingScene::effectReach(int e) const {
    auto masks = masksByID_.find(annotations_[e].id);
    const bool masked = masks != masksByID_.end() && !masks->second.empty();
    return EffectReach{e, effectRegion(e), visualBounds_[e], masked ? -1 : effectSpread(annotations_[e])};
}

std::vector<EditingScene::EffectReach> EditingScene::effectReaches() const {
    std::vector<EffectReach> reaches;
    reaches.reserve(effects_.size());
    for (int e : effects_) reaches.push_back(effectReach(e));
    return reaches;
}

void EditingScene::invalidateCache(int index, const Rect& rect) {
    invalidateCache(index, {rect}, effectReaches());
}

// A piece goes only when its own pixels can change. What changes is each rectangle, drawn at
// `index`, and the output of every effect above it whose input meets something that changed
// below that effect (for a mosaic or blur only near that change). A prefix tile of n
// annotations changes where it meets a change made below n; an effect layer where its region
// meets a change made below its effect. Each piece is judged by its own rectangle, not by the
// union of everything it was assembled from: an effect's layer is assembled from whole tiles,
// and those from earlier layers, so that union spans far more than the pixels it depends on.
void EditingScene::invalidateCache(int index, const std::vector<Rect>& rects,
                                   const std::vector<EffectReach>& reaches) {
    std::vector<std::pair<int, Rect>> changed;
    for (const Rect& r : rects)
        if (!r.isNull()) changed.emplace_back(index, r);
    // The changes come in rising order of the index they were made at; around[k] bounds the
    // first k + 1 of them, so that most pieces are cleared by one test.
    std::vector<Rect> around;
    auto changedBelow = [&](int upper, const Rect& r) {
        const auto end = std::partition_point(changed.begin(), changed.end(),
                                              [&](const auto& change) { return change.first < upper; });
        if (end == changed.begin() || !around[size_t(end - changed.begin()) - 1].intersects(r)) return false;
        for (auto it = changed.begin(); it != end; ++it)
            if (it->second.intersects(r)) return true;
        return false;
    };
    for (const EffectReach& e : reaches) {  // ascending index
        if (e.index <= index) continue;
        Rect out = Rect::null();
        for (size_t k = 0, n = changed.size(); k < n; ++k) {
            const auto [at, area] = changed[k];
            if (at >= e.index || !area.intersects(e.input)) continue;
            if (e.spread < 0) {
                out = e.output;
                break;
            }
            out = out.unionWith(
                area.intersection(e.input).insetBy(-e.spread, -e.spread).intersection(e.output));
        }
        if (!out.isNull() && !out.isEmpty()) changed.emplace_back(e.index, out);
    }
    around.reserve(changed.size());
    for (const auto& [at, area] : changed)
        around.push_back(around.empty() ? area : around.back().unionWith(area));
    // A mosaic or blur layer whose own effect did not change can be rendered again where its
    // input changed, and that change's reach, over its last image.
    auto spreadOf = [&](int g) {
        double spread = -1;
        for (const EffectReach& e : reaches)
            if (e.index == g) {
                if (e.spread < 0) return -1.0;
                spread = std::max(spread, e.spread);
            }
        return spread;
    };
    auto changedPart = [&](int g, const Rect& region, double spread) {
        Rect part = Rect::null();
        for (const auto& [at, area] : changed)
            if (at < g && area.intersects(region))
                part = part.unionWith(area.intersection(region).insetBy(-spread, -spread));
        return part.intersection(region);
    };
    // An opaque prefix tile changes only where the changes below it meet it: the union of
    // those, clipped to the tile, is what its stale tile draws again.
    const bool partTiles = !transparentPresentation_;
    auto changedTilePart = [&](int upper, const Rect& tile) {
        Rect part = Rect::null();
        for (const auto& [at, area] : changed)
            if (at < upper && area.intersects(tile)) part = part.unionWith(area.intersection(tile));
        return part.isNull() ? part : clampedToImageBounds(part).intersection(tile);
    };
    for (auto& [key, stale] : staleTiles_)
        if (index < key.upper && changedBelow(key.upper, stale.entry.rect))
            stale.changed = stale.changed.unionWith(changedTilePart(key.upper, stale.entry.rect));
    for (auto it = staleLayers_.begin(); it != staleLayers_.end();) {
        const int g = it->first.lower - 1;
        if (index > g || !(g == index || changedBelow(g, it->second.entry.rect))) {
            ++it;
            continue;
        }
        const double spread = spreadOf(g);
        if (g == index || spread < 0) {
            it = staleLayers_.erase(it);
            continue;
        }
        it->second.changed = it->second.changed.unionWith(changedPart(g, it->second.entry.rect, spread));
        ++it;
    }
    std::vector<Key> gone;
    for (const auto& [key, entry] : cache_) {
        if (index >= key.upper) continue;
        bool stale = false;
        if (!key.prefix) {  // an ordinary layer: its annotations over transparency in one tile
            stale = key.lower <= index &&
                    std::ranges::any_of(rects, [&](const Rect& r) { return entry.coverage.intersects(r); });
        } else if (key.lower > 0) {  // the layer of effect lower - 1
            const int g = key.lower - 1;
            stale = g == index || changedBelow(g, entry.rect);
            const double spread = stale && g != index && !key.overlay ? spreadOf(g) : -1;
            if (spread >= 0)
                staleLayers_[key] = StaleLayer{entry, changedPart(g, entry.rect, spread), spread};
        } else {
            stale = changedBelow(key.upper, entry.rect);
            if (stale && partTiles && !key.overlay) {
                StaleTile tile{entry, changedTilePart(key.upper, entry.rect), std::nullopt};
                if (auto record = imageRecords_.find(entry.image.identity());
                    record != imageRecords_.end() && record->second.display && !record->second.displayPart)
                    tile.display = record->second.display;
                if (!tile.changed.isNull() && !tile.changed.isEmpty()) staleTiles_[key] = std::move(tile);
            }
        }
        if (stale) gone.push_back(key);
    }
    removeCacheEntries(gone);
}

// ---- the cache ----

std::optional<EditingScene::Entry> EditingScene::cachedEntry(const Key& key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    evictionOrder_.erase(evictionRank(it->second));
    it->second.access = ++clock_;
    evictionOrder_.emplace(evictionRank(it->second), key);
    ++metrics_.cacheHits;
    return it->second;
}

EditingScene::Entry EditingScene::store(const platform::Image& image, const Key& key, const Rect& rect,
                                        const Rect& coverage) {
    Entry e;
    e.image = image;
    e.rect = rect;
    e.coverage = coverage;
    e.cost = image.isNull() ? 0 : int64_t(image.bytesPerRow()) * image.pixelHeight();
    e.access = ++clock_;
    if (key.prefix && key.lower == 0 && key.upper >= 1 && size_t(key.upper) <= visualBounds_.size()) {
        e.visiblePrefix = visualBounds_[key.upper - 1].intersects(rect);
        e.terminalVisiblePrefix = e.visiblePrefix;
        for (size_t j = size_t(key.upper); j < visualBounds_.size() && e.terminalVisiblePrefix; ++j)
            if (visualBounds_[j].intersects(rect)) e.terminalVisiblePrefix = false;
    }
    if (e.cost > byteLimit_) return e;
    removeCacheEntries({key});
    const qint64 identity = image.identity();
    for (;;) {
        const int64_t added = imageRecords_.contains(identity) ? 0 : e.cost;
        if (metrics_.cachedBytes + added <= byteLimit_ && int64_t(cache_.size()) < entryLimit()) break;
        auto candidate = evictionCandidate();
        if (!candidate) break;
        removeCacheEntries({candidate->first});
    }
    cache_[key] = e;
    evictionOrder_.emplace(evictionRank(e), key);
    ImageRecord& record = imageRecords_[identity];
    if (record.references == 0) {
        record.cost = e.cost;
        metrics_.cachedBytes += e.cost;
    }
    ++record.references;
    return e;
}

void EditingScene::removeCacheEntries(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        auto it = cache_.find(key);
        if (it == cache_.end()) continue;
        const qint64 identity = it->second.image.identity();
        evictionOrder_.erase(evictionRank(it->second));
        cache_.erase(it);
        ++metrics_.cacheEvictions;
        auto record = imageRecords_.find(identity);
        if (record == imageRecords_.end()) continue;
        if (--record->second.references <= 0) {
            metrics_.cachedBytes -= record->second.cost + record->second.displayCost;
            imageRecords_.erase(record);
        }
    }
}

EditingScene::EvictionRank EditingScene::evictionRank(const Entry& e) {
    return {e.terminalVisiblePrefix, e.visiblePrefix, e.access};
}

// The entry eviction takes first: the lowest in the kept order (see evictionOrder_), the
// stable prefix's tiles only when nothing else is left. The order is kept as entries come, go
// and are used, so that the evictions of a store (tens in a frame of a move, at the budget)
// need no scan of the whole cache each.
std::optional<std::pair<EditingScene::Key, EditingScene::Entry>> EditingScene::evictionCandidate() const {
    if (evictionOrder_.empty()) return std::nullopt;
    auto isProtected = [&](const Key& k) {
        return k.prefix && k.lower == 0 && k.upper > 0 && k.upper == stablePrefixEnd_;
    };
    const Key* chosen = &evictionOrder_.begin()->second;
    for (const auto& [rank, key] : evictionOrder_)
        if (!isProtected(key)) {
            chosen = &key;
            break;
        }
    auto it = cache_.find(*chosen);
    if (it == cache_.end()) return std::nullopt;
    return std::pair<Key, Entry>{it->first, it->second};
}

std::vector<EditingScene::Key> EditingScene::cachedKeys() const {
    std::vector<Key> keys;
    keys.reserve(cache_.size());
    for (const auto& [key, entry] : cache_) keys.push_back(key);
    return keys;
}

void EditingScene::enforceBudget() {
    while (metrics_.cachedBytes > byteLimit_ || int64_t(cache_.size()) > entryLimit()) {
        auto candidate = evictionCandidate();
        if (!candidate) break;
        removeCacheEntries({candidate->first});
    }
}

void EditingScene::raiseBudget(int64_t requestBytes, bool overlay) {
    const double factor = overlay ? 4 : 2;
    const double wanted =
        std::min(factor * double(requestBytes) + double(kInitialByteLimit), double(kMaximumByteLimit));
    byteLimit_ = std::max(byteLimit_, int64_t(wanted));
    metrics_.cacheBudgetBytes = byteLimit_;
}

// The tile in the backing store's format; kept beside a cached image (and counted in the
// cache's bytes) so that the next frames copy it without converting. Converted on the caller's
// thread, whose heap frees these copies again while an annotation moves: converted on the
// list-drawing thread they made that thread's heap grow, and the frames fault.
platform::DisplayImage EditingScene::displayImage(const platform::Image& image) {
    auto record = imageRecords_.find(image.identity());
    if (record != imageRecords_.end() && record->second.display) {
        ImageRecord& r = record->second;
        // A tile drawn again in part keeps its old conversion: only that part is converted again
        // (into a copy when a view still holds the old one).
        if (r.displayPart) {
            if (!r.display->convertAgain(image, *r.displayPart)) r.display = platform::DisplayImage(image);
            r.displayPart.reset();
        }
        return *r.display;
    }
    platform::DisplayImage display(image);
    if (record == imageRecords_.end()) return display;
    record->second.display = display;
    record->second.displayCost = int64_t(display.qimage().sizeInBytes());
    metrics_.cachedBytes += record->second.displayCost;
    enforceBudget();
    return display;
}

void EditingScene::keepDisplay(const platform::Image& image, platform::DisplayImage display,
                               platform::PixelRect part) {
    auto record = imageRecords_.find(image.identity());
    if (record == imageRecords_.end() || record->second.display || display.isNull() ||
        display.pixelSize() != image.pixelSize())
        return;
    record->second.display = std::move(display);
    record->second.displayPart = part;
    record->second.displayCost = int64_t(record->second.display->qimage().sizeInBytes());
    metrics_.cachedBytes += record->second.displayCost;
    enforceBudget();
}

}  // namespace tarnix::CaptureAnnotationRenderer
