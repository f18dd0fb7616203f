// The editing scene's request side: the 256-pixel tile grid, one tile request from plan to
// result, assembling tiles into one image, and the presentation buffer of other scales.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "annotation/editing_scene.h"
#include "annotation/final_image_rendering.h"
#include "annotation/redaction_effects.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::PixelRect;
using platform::Rect;
using Stage = LongImageRenderStage;

namespace {

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unexpected<LongImageRenderError> failure(Stage stage) {
    return std::unexpected(LongImageRenderError::at(stage));
}

bool isFinite(const Rect& r) {
    return !r.isNull() && std::isfinite(r.origin.x) && std::isfinite(r.origin.y) &&
           std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

}  // namespace

Rect EditingScene::clampedToImageBounds(const Rect& r) const {
    const Rect c = r.intersection(imageBounds_);
    if (c.isEmpty() || !isFinite(c)) return Rect::zero();
    const double x0 = std::floor(c.minX() * scaleX_), y0 = std::floor(c.minY() * scaleY_);
    const double x1 = std::ceil(c.maxX() * scaleX_), y1 = std::ceil(c.maxY() * scaleY_);
    const Rect widened =
        Rect(x0 / scaleX_, y0 / scaleY_, (x1 - x0) / scaleX_, (y1 - y0) / scaleY_).intersection(imageBounds_);
    return widened.isNull() ? Rect::zero() : widened;
}

Rect EditingScene::pixelAligned(const Rect& r) const {
    if (r.isNull()) return r;
    const double x0 = std::floor(r.minX() * scaleX_), y0 = std::floor(r.minY() * scaleY_);
    return Rect(x0 / scaleX_, y0 / scaleY_, (std::ceil(r.maxX() * scaleX_) - x0) / scaleX_,
                (std::ceil(r.maxY() * scaleY_) - y0) / scaleY_);
}

std::vector<Rect> EditingScene::tileRects(const Rect& r) const {
    const Rect c = clampedToImageBounds(r);
    if (c.isEmpty()) return {};
    const double w = kTilePixels / scaleX_, h = kTilePixels / scaleY_;
    const long c0 = long(std::floor(c.minX() / w)), c1 = long(std::ceil(c.maxX() / w)) - 1;
    const long r0 = long(std::floor(c.minY() / h)), r1 = long(std::ceil(c.maxY() / h)) - 1;
    std::vector<Rect> rects;
    if (c1 < c0 || r1 < r0) return rects;
    rects.reserve(size_t((c1 - c0 + 1) * (r1 - r0 + 1)));
    for (long row = r0; row <= r1; ++row)
        for (long col = c0; col <= c1; ++col)
            rects.push_back(Rect(double(col) * w, double(row) * h, w, h).intersection(imageBounds_));
    return rects;
}

PixelRect EditingScene::pixelRect(const Rect& r) const {
    return {int(std::lround(r.minX() * scaleX_)), int(std::lround(r.minY() * scaleY_)),
            int(std::lround(r.width() * scaleX_)), int(std::lround(r.height() * scaleY_))};
}

EditingScene::Key EditingScene::keyFor(int lower, int upper, bool prefix, bool overlay, const Rect& r) const {
    const PixelRect p = pixelRect(r);
    return Key{lower, upper, prefix, overlay, p.x, p.y, p.width, p.height};
}

std::expected<std::unique_ptr<platform::BitmapContext>, LongImageRenderError> EditingScene::makeContext(
    const Rect& r) const {
    const PixelRect p = pixelRect(r);
    auto ctx = platform::BitmapContext::create(p.width, p.height, r.size);
    if (!ctx) return failure(Stage::annotationRegionContext);
    (*ctx)->context().setInterpolation(false);
    return std::move(*ctx);
}

std::expected<void, LongImageRenderError> EditingScene::draw(const Entry& entry, platform::BitmapContext& ctx,
                                                             const Rect& target) const {
    if (entry.image.isNull()) return failure(Stage::annotationRegionSource);
    const PixelRect e = pixelRect(entry.rect), t = pixelRect(target);
    ctx.context().drawImage(entry.image,
                            Rect(e.x - t.x, (t.y + t.height) - (e.y + e.height), e.width, e.height));
    return {};
}

EditingScene::Result EditingScene::tiles(const Rect& rect, double scale) {
    if (std::fabs(scaleX_ - scale) < 0.001 && std::fabs(scaleY_ - scale) < 0.001) return gridTiles(rect);
    auto tile = presentationTile(rect, imageBounds_, imageBounds_.size);
    if (!tile) return std::unexpected(tile.error());
    return std::vector<Tile>{std::move(*tile)};
}

EditingScene::Result EditingScene::gridTiles(const Rect& rect) {
    auto entries = renderTiles(int(annotations_.size()), tileRects(rect), transparentPresentation_);
    if (!entries) return std::unexpected(entries.error());
    std::vector<Tile> out;
    out.reserve(entries->size());
    for (const Entry& e : *entries) out.push_back(Tile{e.rect, displayImage(e.image)});
    return out;
}

std::expected<std::vector<EditingScene::Entry>, LongImageRenderError> EditingScene::renderTiles(
    int prefix, const std::vector<Rect>& rects, bool overlay) {
    prefix = std::clamp(prefix, 0, int(annotations_.size()));
    for (const Rect& r : rects)
        if (!isFinite(r)) return failure(Stage::annotationRegionContext);
    int64_t bytes = 0;
    for (const Rect& r : rects) {
        const PixelRect p = pixelRect(r);
        bytes += int64_t(p.width) * p.height * 4;
    }
    raiseBudget(bytes, overlay);

    Plan plan;
    std::vector<Key> requested;
    requested.reserve(rects.size());
    for (const Rect& r : rects) {
        const Key k = planTile(prefix, overlay, r, plan);
        ++plan.references[k];
        requested.push_back(k);
    }
    if (overlay)
        for (const Rect& r : rects) ++plan.references[planTile(prefix, false, r, plan)];

    int64_t workingSet = 0;
    for (const auto& [key, entry] : plan.results) workingSet += entry.cost;
    metrics_.workingSetPeakBytes = std::max(metrics_.workingSetPeakBytes, workingSet);

    std::expected<void, LongImageRenderError> executed;
    if (plan.results.size() < plan.nodes.size())
        runOnListDrawingThread([&] { executed = execute(plan, workingSet); });
    // A stale layer serves the request after the edit, or none.
    staleLayers_.clear();
    if (!executed) return std::unexpected(executed.error());

    std::vector<Entry> out;
    out.reserve(requested.size());
    for (const Key& k : requested) {
        auto it = plan.results.find(k);
        if (it == plan.results.end()) return failure(Stage::annotationRegionImage);
        out.push_back(it->second);
    }
    return out;
}

std::expected<void, LongImageRenderError> EditingScene::execute(Plan& plan, int64_t& workingSet) {
    std::vector<Key> order;
    order.reserve(plan.nodes.size());
    for (const auto& [key, node] : plan.nodes) order.push_back(key);
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        if (a.upper != b.upper) return a.upper < b.upper;
        if (a.lower != b.lower) return a.lower > b.lower;
        return std::tie(a.y, a.x, a.overlay) < std::tie(b.y, b.x, b.overlay);
    });
    for (const Key& key : order) {
        if (plan.results.contains(key)) continue;
        const Node& node = plan.nodes.at(key);
        std::vector<Entry> dependencies;
        dependencies.reserve(node.dependencies.size());
        for (const Key& d : node.dependencies) {
            auto it = plan.results.find(d);
            if (it == plan.results.end()) return failure(Stage::annotationRegionSource);
            dependencies.push_back(it->second);
        }
        std::expected<Entry, LongImageRenderError> rendered;
        if (key.lower > 0 && node.effectIndex) {
            auto assembled = assembleImage(dependencies, node.part.value_or(node.rect));
            if (!assembled) return std::unexpected(assembled.error());
            if (node.part)
                rendered = renderEffectLayerPart(*node.effectIndex, key, *assembled, node);
            else if (key.overlay)
                rendered = renderOverlayEffectLayer(*node.effectIndex, key, *assembled, node.rect);
            else
                rendered = renderEffectLayer(*node.effectIndex, key, *assembled, node.rect);
        } else if (!node.ordinaryStart && key.lower == 0 && dependencies.size() == 1) {
            rendered = store(dependencies[0].image, key, node.rect, dependencies[0].coverage);
        } else {
            rendered = renderPrefixTile(key, node, dependencies);
        }
        if (!rendered) return std::unexpected(rendered.error());
        workingSet += rendered->cost;
        metrics_.workingSetPeakBytes = std::max(metrics_.workingSetPeakBytes, workingSet);
        plan.results[key] = std::move(*rendered);
        for (const Key& d : node.dependencies) {
            if (--plan.references[d] > 0) continue;
            auto it = plan.results.find(d);
            if (it == plan.results.end()) continue;
            workingSet -= it->second.cost;
            plan.results.erase(it);
        }
    }
    return {};
}

std::expected<EditingScene::Entry, LongImageRenderError> EditingScene::assembleImage(
    const std::vector<Entry>& entries, const Rect& target) {
    const double start = seconds();
    auto finish = [&](auto result) {
        metrics_.assemblyDuration += seconds() - start;
        return result;
    };
    auto ctx = makeContext(target);
    if (!ctx) return finish(std::expected<Entry, LongImageRenderError>(std::unexpected(ctx.error())));
    metrics_.assembledPixels += int64_t((*ctx)->pixelWidth()) * (*ctx)->pixelHeight();
    Rect coverage = target;
    (*ctx)->context().setBlendMode(platform::BlendMode::copy);
    for (const Entry& e : entries) {
        coverage = coverage.unionWith(e.coverage);
        if (auto drawn = draw(e, **ctx, target); !drawn)
            return finish(std::expected<Entry, LongImageRenderError>(std::unexpected(drawn.error())));
    }
    platform::Image image = (*ctx)->takeImage(target.size);
    if (image.isNull())
        return finish(std::expected<Entry, LongImageRenderError>(failure(Stage::annotationRegionImage)));
    Entry out;
    out.image = image;
    out.rect = target;
    out.coverage = coverage;
    return finish(std::expected<Entry, LongImageRenderError>(std::move(out)));
}

std::expected<platform::Image, LongImageRenderError> EditingScene::assembledImage(const Rect& rect) {
    const Rect c = rect.intersection(imageBounds_);
    const Rect a = clampedToImageBounds(c);
    if (a.isEmpty()) return platform::Image();
    auto entries = renderTiles(int(annotations_.size()), tileRects(a), transparentPresentation_);
    if (!entries) return std::unexpected(entries.error());
    auto assembled = assembleImage(*entries, a);
    if (!assembled) return std::unexpected(assembled.error());
    if (c == a) return assembled->image;
    auto cut = croppedImage(assembled->image, c.offsetBy(-a.minX(), -a.minY()), CropStages::source());
    if (!cut) return failure(Stage::finalCrop);
    return *cut;
}

std::expected<EditingScene::Tile, LongImageRenderError> EditingScene::presentationTile(const Rect& q,
                                                                                       const Rect& viewport,
                                                                                       platform::Size O) {
    const Rect V = viewport.intersection(imageBounds_);
    if (V.isEmpty() || !(O.width > 0) || !(O.height > 0)) return failure(Stage::finalSampleContext);
    const Rect output(0, 0, O.width, O.height);
    if (q.contains(output)) {
        auto whole = assembledImage(V);
        if (!whole) return std::unexpected(whole.error());
        return Tile{output, platform::DisplayImage(*whole)};
    }
    const Rect exact(V.minX() * scaleX_, V.minY() * scaleY_, V.width() * scaleX_, V.height() * scaleY_);
    const Rect P = exact.integral();
    const double bw = std::max(1.0, std::round(V.width() * scaleX_));
    const double bh = std::max(1.0, std::round(V.height() * scaleY_));
    const double mx = std::max(4.0, 4 * std::ceil(bw / O.width));
    const double my = std::max(4.0, 4 * std::ceil(bh / O.height));
    const Rect D = Rect((q.minX() / O.width) * bw, (q.minY() / O.height) * bh, (q.width() / O.width) * bw,
                        (q.height() / O.height) * bh)
                       .insetBy(-mx, -my)
                       .integral()
                       .intersection(Rect(0, 0, P.width(), P.height()));
    if (D.isEmpty()) return failure(Stage::finalSampleContext);
    auto content = assembledImage(Rect((P.minX() + D.minX()) / scaleX_, (P.minY() + D.minY()) / scaleY_,
                                       D.width() / scaleX_, D.height() / scaleY_));
    if (!content) return std::unexpected(content.error());
    if (content->isNull()) return failure(Stage::finalSampleContext);
    if (!presentationBuffer_ || presentationBuffer_->viewport != V) {
        auto ctx = platform::BitmapContext::create(int(bw), int(bh), V.size);
        if (!ctx) return failure(Stage::finalSampleContext);
        presentationBuffer_ = PresentationBuffer{V, std::move(*ctx)};
        ++metrics_.presentationBufferAllocations;
    }
    platform::GraphicsContext& g = presentationBuffer_->context->context();
    g.saveGState();
    g.setInterpolation(false);
    const Rect place(P.minX() + D.minX() - exact.minX(), P.minY() + (P.height() - D.maxY()) - exact.minY(),
                     D.width(), D.height());
    g.clearRect(place.insetBy(-1, -1));
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(*content, place);
    g.restoreGState();
    platform::Image snapshot = presentationBuffer_->context->makeImage();
    if (snapshot.isNull()) return failure(Stage::annotationRegionImage);
    return Tile{output, platform::DisplayImage(snapshot.withPointSize(V.size))};
}

}  // namespace tarnix::CaptureAnnotationRenderer
