// How one tile of the editing scene is put together: the plan of pieces it depends on (reusing
// every cached piece) and the rendering of a prefix tile from a base and what lies above it.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "annotation/annotation_drawing.h"
#include "annotation/editing_scene.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Rect;
using Stage = LongImageRenderStage;

namespace {

std::unexpected<LongImageRenderError> failure(Stage stage) {
    return std::unexpected(LongImageRenderError::at(stage));
}

}  // namespace

std::optional<int> EditingScene::ordinaryStart(int n, bool overlay, const Rect& t) const {
    int E = 0;
    for (auto it = effects_.rbegin(); it != effects_.rend(); ++it)
        if (*it < n && visualBounds_[*it].intersects(t)) {
            E = *it + 1;
            break;
        }
    const int S = stablePrefixEnd_;
    if (n > 0 && E == 0) return S < n ? S : 0;
    const bool sUsable = 0 < S && S < n && S >= E;
    const bool eUsable = 0 < E && E < n;
    auto cached = [&](int c) { return cache_.contains(keyFor(0, c, true, overlay, t)); };
    if (sUsable && cached(S)) return S;
    if (eUsable && cached(E)) return E;
    if (sUsable) return S;
    return std::nullopt;
}

void EditingScene::takeStaleTile(const Key& key, Node& node) {
    auto stale = staleTiles_.find(key);
    if (stale == staleTiles_.end()) return;
    node.staleTile = std::make_shared<StaleTile>(std::move(stale->second));
    staleTiles_.erase(stale);
}

EditingScene::Key EditingScene::planTile(int n, bool overlay, const Rect& t, Plan& plan) {
    const Key K = keyFor(0, n, true, overlay, t);
    if (plan.nodes.contains(K)) return K;
    if (auto hit = cachedEntry(K)) {
        plan.results[K] = *hit;
        plan.nodes[K] = Node{t, std::nullopt, {}, std::nullopt, std::nullopt, {}, {}};
        return K;
    }
    if (auto s = ordinaryStart(n, overlay, t)) {
        const Key d = planTile(*s, overlay, t, plan);
        plan.nodes[K] = Node{t, std::nullopt, {d}, *s, std::nullopt, {}, {}};
        takeStaleTile(K, plan.nodes[K]);
        ++plan.references[d];
        return K;
    }
    int X = 0;
    for (int i = n - 1; i >= 0; --i)
        if (visualBounds_[i].intersects(t)) {
            X = i + 1;
            break;
        }
    if (X < n) {
        const Key d = planTile(X, overlay, t, plan);
        plan.nodes[K] = Node{t, std::nullopt, {d}, std::nullopt, std::nullopt, {}, {}};
        ++plan.references[d];
        return K;
    }
    std::optional<int> g;
    for (auto it = effects_.rbegin(); it != effects_.rend(); ++it)
        if (*it < n && visualBounds_[*it].intersects(t)) {
            g = *it;
            break;
        }
    if (g) {
        const Key e = planEffectLayer(*g, overlay, plan);
        const Key p = planTile(*g, overlay, t, plan);
        plan.nodes[K] = Node{t, *g, {e, p}, std::nullopt, std::nullopt, {}, {}};
        takeStaleTile(K, plan.nodes[K]);
        ++plan.references[e];
        ++plan.references[p];
        return K;
    }
    plan.nodes[K] = Node{t, std::nullopt, {}, std::nullopt, std::nullopt, {}, {}};
    takeStaleTile(K, plan.nodes[K]);
    return K;
}

EditingScene::Key EditingScene::planEffectLayer(int g, bool overlay, Plan& plan) {
    const Rect region = effectRegion(g);
    const Key L = keyFor(g + 1, g + 1, true, overlay, region);
    if (plan.nodes.contains(L)) return L;
    if (auto hit = cachedEntry(L)) {
        plan.results[L] = *hit;
        plan.nodes[L] = Node{region, g, {}, std::nullopt, std::nullopt, {}, {}};
        return L;
    }
    // A layer whose input changed only in part reads the prefix around that part alone.
    std::optional<Rect> part;
    std::shared_ptr<StaleLayer> taken;
    if (auto stale = staleLayers_.find(L); stale != staleLayers_.end()) {
        const double halo = stale->second.halo;
        const Rect input =
            clampedToImageBounds(stale->second.changed.insetBy(-halo, -halo).intersection(region));
        auto whole = [&](const Rect& r) {
            return std::floor(r.minX() * scaleX_) == r.minX() * scaleX_ &&
                   std::floor(r.minY() * scaleY_) == r.minY() * scaleY_;
        };
        if (!input.isEmpty() && whole(input) && whole(region) &&
            input.width() * input.height() < 0.75 * region.width() * region.height()) {
            part = input;
            taken = std::make_shared<StaleLayer>(std::move(stale->second));
            staleLayers_.erase(stale);
        }
    }
    std::vector<Key> below;
    for (const Rect& r : tileRects(part.value_or(region))) below.push_back(planTile(g, false, r, plan));
    for (const Key& k : below) ++plan.references[k];
    plan.nodes[L] = Node{region, g, std::move(below), std::nullopt, part, std::move(taken), {}};
    return L;
}

// Annotation a (top-left space) drawn into a context made for `area`, as the final render
// draws it: moved to the area's origin, mirrored, with the area's place in the whole canvas.
void EditingScene::drawAnnotationInto(const CaptureAnnotation& a, platform::BitmapContext& ctx,
                                      const Rect& area) const {
    const CaptureAnnotation moved = a.offsetBy(-area.minX(), -area.minY()).flippedVertically(area.height());
    const double ox = area.minX() * scaleX_;
    const double oy = (imageBounds_.height() - area.maxY()) * scaleY_;
    drawAnnotation(moved, ctx.context(), source_, scaleX_, scaleY_, ox, oy, source_.pixelWidth(),
                   source_.pixelHeight());
}

// The plain annotations from ..< to that touch the tile, drawn straight onto a copy of the
// base: the same operations on the same pixels as the final render, so the tile matches it.
int EditingScene::drawOrdinaryInto(platform::BitmapContext& ctx, int from, int to, const Rect& t) const {
    int drawn = 0;
    for (int i = from; i < to; ++i) {
        if (effectIndices_.contains(i) || !visualBounds_[i].intersects(t)) continue;
        drawAnnotationInto(annotations_[i], ctx, t);
        ++drawn;
    }
    return drawn;
}

std::expected<platform::Image, LongImageRenderError> EditingScene::drawOrdinaryDirectly(
    const platform::Image& base, int from, int to, const Rect& t, int64_t& drawn) const {
    drawn = 0;
    bool any = false;
    for (int i = from; i < to && !any; ++i)
        any = !effectIndices_.contains(i) && visualBounds_[i].intersects(t);
    if (!any) return base;
    auto ctx = platform::BitmapContext::createCopying(base);
    if (!ctx) return failure(Stage::annotationRegionContext);
    (*ctx)->context().setInterpolation(false);
    drawn = drawOrdinaryInto(**ctx, from, to, t);
    platform::Image out = (*ctx)->takeImage(t.size);
    if (out.isNull()) return failure(Stage::annotationRegionImage);
    return out;
}

std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::renderPrefixTile(
    const Key& K, const Node& node, const std::vector<Entry>& deps) const {
    if (node.staleTile) {
        auto part = renderPrefixTilePart(K, node, deps);
        if (!part) return std::unexpected(part.error());
        if (*part) return std::move(**part);
    }
    Piece piece;
    const Rect& t = node.rect;
    const int n = K.upper;
    platform::Image base;
    Rect coverage = t;
    int f = 0;
    if (node.ordinaryStart && !deps.empty()) {
        base = deps[0].image;
        coverage = deps[0].coverage;
        f = *node.ordinaryStart;
    } else if (!node.effectIndex) {
        if (K.overlay) {
            auto empty = platform::Image::create(K.width, K.height, t.size);
            if (!empty) return failure(Stage::annotationRegionContext);
            base = *empty;
        } else {
            const platform::PixelRect p{std::clamp(K.x, 0, source_.pixelWidth()),
                                        std::clamp(K.y, 0, source_.pixelHeight()), K.width, K.height};
            auto cut = source_.cropped(p);
            if (!cut) return failure(Stage::sourceCrop);
            base = cut->withPointSize(t.size);
            ++piece.counts.sourceTileCopies;
        }
    } else {
        if (deps.size() != 2) return failure(Stage::annotationRegionSource);
        const Entry& layer = deps[0];
        const Entry& below = deps[1];
        if (below.image.isNull()) return failure(Stage::annotationRegionSource);
        // The tile beneath covers the whole tile: the composite starts as its copy (rather than
        // a cleared bitmap it is then copied onto).
        const bool wholeBelow = below.image.pixelWidth() == K.width &&
                                below.image.pixelHeight() == K.height &&
                                pixelRect(below.rect) == pixelRect(t);
        std::unique_ptr<platform::BitmapContext> composite;
        if (wholeBelow) {
            auto copy = platform::BitmapContext::createCopying(below.image);
            if (!copy) return failure(Stage::annotationRegionContext);
            composite = std::move(*copy);
        } else {
            auto blank = makeContext(t);
            if (!blank) return std::unexpected(blank.error());
            composite = std::move(*blank);
        }
        platform::GraphicsContext& g = composite->context();
        g.setInterpolation(false);
        g.setBlendMode(platform::BlendMode::copy);
        if (!wholeBelow)
            if (auto d = draw(below, *composite, t); !d) return std::unexpected(d.error());
        const int index = *node.effectIndex;
        auto masks = masksByID_.find(annotations_[index].id);
        if (!K.overlay && sourceTransparency_.value_or(false) && masks != masksByID_.end() &&
            !masks->second.empty()) {
            // Outside the layer and the masks, the prefix beneath shows through once more.
            g.saveGState();
            g.setBlendMode(platform::BlendMode::normal);
            auto clipOut = [&](const Rect& r) {
                g.clipOutRect(Rect((r.minX() - t.minX()) * scaleX_, (t.maxY() - r.maxY()) * scaleY_,
                                   r.width() * scaleX_, r.height() * scaleY_));
            };
            clipOut(layer.rect);
            for (const EraserMask& m : masks->second) clipOut(m.rect.standardized().insetBy(-1, -1));
            if (auto d = draw(below, *composite, t); !d) return std::unexpected(d.error());
            g.restoreGState();
        }
        g.setBlendMode(K.overlay ? platform::BlendMode::normal : platform::BlendMode::copy);
        if (auto d = draw(layer, *composite, t); !d) return std::unexpected(d.error());
        g.setBlendMode(platform::BlendMode::normal);
        coverage = layer.coverage.unionWith(below.coverage);
        f = index + 1;
        // The plain annotations above the effect go straight onto the composite.
        if (!K.overlay && f < n) {
            const int drawn = drawOrdinaryInto(*composite, f, n, t);
            piece.counts.annotationDraws += drawn;
            if (drawn > 0) coverage = coverage.unionWith(t);
            f = n;
        }
        base = composite->takeImage(t.size);
        if (base.isNull()) return failure(Stage::annotationRegionImage);
    }

    piece.image = base;
    piece.rect = t;
    if (f < n) {
        if (K.overlay) {
            piece.ordinaryFrom = f;
        } else {
            int64_t drew = 0;
            auto drawn = drawOrdinaryDirectly(base, f, n, t, drew);
            if (!drawn) return std::unexpected(drawn.error());
            piece.image = *drawn;
            piece.counts.annotationDraws += drew;
            if (drew > 0) coverage = coverage.unionWith(t);
        }
    }
    piece.coverage = coverage;
    return piece;
}

// A stale tile drawn again where its pixels can have changed, on its old image (in place when
// nothing else holds it, which spares a new bitmap even when the part is the whole tile): the pixels it is
// made from (the source, the tile it starts from, or the tile beneath an effect and the effect's layer)
// copied over the changed part, then the plain annotations that meet it drawn under a clip to it. Drawing
// under a clip on whole device pixels gives the pixels of drawing the whole tile, inside the clip; a
// watermark's rotated cells do not (their sampling starts where a row's span starts), so a tile whose changed
// part shows a watermark is drawn whole.
std::expected<std::optional<EditingScene::Piece>, LongImageRenderError> EditingScene::renderPrefixTilePart(
    const Key& K, const Node& node, const std::vector<Entry>& deps) const {
    using Whole = std::optional<Piece>;
    StaleTile& stale = *node.staleTile;
    const Rect& t = node.rect;
    const platform::PixelRect tp = pixelRect(t);
    if (K.overlay || stale.entry.image.isNull() || pixelRect(stale.entry.rect) != tp ||
        stale.entry.image.pixelWidth() != tp.width || stale.entry.image.pixelHeight() != tp.height)
        return Whole();
    // The changed part in tile pixels (row 0 at the top).
    const platform::PixelRect c = pixelRect(clampedToImageBounds(stale.changed.intersection(t)));
    const int x0 = std::max(c.x, tp.x) - tp.x, y0 = std::max(c.y, tp.y) - tp.y;
    const int x1 = std::min(c.x + c.width, tp.x + tp.width) - tp.x;
    const int y1 = std::min(c.y + c.height, tp.y + tp.height) - tp.y;
    if (x1 <= x0 || y1 <= y0) return Whole();
    const Rect part(t.minX() + x0 / scaleX_, t.minY() + y0 / scaleY_, (x1 - x0) / scaleX_,
                    (y1 - y0) / scaleY_);

    // What the part starts from: its pixels (whole tiles, or the source at the tile's place)
    // and, over an effect, the effect's layer.
    const platform::Image* base = &source_;
    int baseX = tp.x, baseY = tp.y;
    const Entry* layer = nullptr;
    int f = 0;
    auto coversTile = [&](const Entry& e) {
        return !e.image.isNull() && e.image.pixelWidth() == tp.width && e.image.pixelHeight() == tp.height &&
               pixelRect(e.rect) == tp;
    };
    if (node.ordinaryStart) {
        if (deps.size() != 1 || !coversTile(deps[0])) return Whole();
        base = &deps[0].image;
        baseX = baseY = 0;
        f = *node.ordinaryStart;
    } else if (node.effectIndex) {
        if (deps.size() != 2 || !coversTile(deps[1]) || deps[0].image.isNull()) return Whole();
        const int index = *node.effectIndex;
        auto masks = masksByID_.find(annotations_[index].id);
        if (sourceTransparency_.value_or(false) && masks != masksByID_.end() && !masks->second.empty())
            return Whole();
        layer = &deps[0];
        base = &deps[1].image;
        baseX = baseY = 0;
        f = index + 1;
    } else if (!deps.empty() || tp.x < 0 || tp.y < 0 || tp.x + tp.width > source_.pixelWidth() ||
               tp.y + tp.height > source_.pixelHeight()) {
        return Whole();
    }
    std::vector<int> drawn;
    for (int i = f; i < K.upper; ++i) {
        if (effectIndices_.contains(i) || !visualBounds_[i].intersects(part)) continue;
        if (annotations_[i].kind == CaptureAnnotationKind::watermark) return Whole();
        drawn.push_back(i);
    }

    // The base's pixels over the part, row by row, on the old image (copied first when another
    // entry shares it); not where an effect's layer replaces them right after.
    int lx0 = 0, lx1 = 0, ly0 = 0, ly1 = 0;
    if (layer) {
        const platform::PixelRect l = pixelRect(layer->rect);
        if (layer->image.pixelWidth() == l.width && layer->image.pixelHeight() == l.height) {
            lx0 = l.x - tp.x, lx1 = l.x + l.width - tp.x;
            ly0 = l.y - tp.y, ly1 = l.y + l.height - tp.y;
        }
    }
    platform::Image image = std::move(stale.entry.image);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = image.mutableRow(y);
        if (row == nullptr) return failure(Stage::annotationRegionContext);
        const uint8_t* from = base->constRow(baseY + y) + size_t(baseX) * 4;
        auto copy = [&](int a, int b) {
            if (a < b) std::memcpy(row + size_t(a) * 4, from + size_t(a) * 4, size_t(b - a) * 4);
        };
        if (y < ly0 || y >= ly1 || lx1 <= x0 || lx0 >= x1) {
            copy(x0, x1);
        } else {
            copy(x0, std::min(x1, lx0));
            copy(std::max(x0, lx1), x1);
        }
    }
    Piece piece;
    if (layer || !drawn.empty()) {
        auto ctx = platform::BitmapContext::createAdopting(std::move(image));
        if (!ctx) return failure(Stage::annotationRegionContext);
        platform::GraphicsContext& g = (*ctx)->context();
        g.setInterpolation(false);
        g.clipToRect(Rect(x0, tp.height - y1, x1 - x0, y1 - y0));
        if (layer) {
            g.setBlendMode(platform::BlendMode::copy);
            if (auto d = draw(*layer, **ctx, t); !d) return std::unexpected(d.error());
            g.setBlendMode(platform::BlendMode::normal);
        }
        for (int i : drawn) drawAnnotationInto(annotations_[i], **ctx, t);
        image = (*ctx)->takeImage(t.size);
        if (image.isNull()) return failure(Stage::annotationRegionImage);
    }
    piece.image = image;
    piece.rect = t;
    piece.coverage = stale.entry.coverage.unionWith(t);
    piece.counts.annotationDraws += int64_t(drawn.size());
    ++piece.counts.tilePartRenders;
    piece.display = std::move(stale.display);
    piece.displayPart = {x0, y0, x1 - x0, y1 - y0};
    return Whole(std::move(piece));
}

// The plain annotations of a tile over transparency from piece.ordinaryFrom on, from the cached
// ordinary layers (which this adds to the cache, with their text rasters).
std::expected<void, LongImageRenderError> EditingScene::addOrdinaryLayer(Piece& piece, int upper) {
    if (!piece.ordinaryFrom) return {};
    const Rect& t = piece.rect;
    auto layer = renderOrdinaryLayer(*piece.ordinaryFrom, upper, t);
    piece.ordinaryFrom.reset();
    if (!layer) return std::unexpected(layer.error());
    if (!*layer) return {};
    auto ctx = platform::BitmapContext::createCopying(piece.image);
    if (!ctx) return failure(Stage::annotationRegionContext);
    (*ctx)->context().setInterpolation(false);
    if (auto d = draw(**layer, **ctx, t); !d) return std::unexpected(d.error());
    piece.image = (*ctx)->takeImage(t.size);
    if (piece.image.isNull()) return failure(Stage::annotationRegionImage);
    piece.coverage = piece.coverage.unionWith((*layer)->coverage);
    return {};
}

}  // namespace tarnix::CaptureAnnotationRenderer
