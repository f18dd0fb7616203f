// The editing scene's request side: the 256-pixel tile grid, one tile request from plan to
// result, assembling tiles into one image, and the presentation buffer of other scales.

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "annotation/editing_scene.h"
#include "annotation/final_image_rendering.h"
#include "annotation/redaction_effects.h"
#include "platform/drawing/image_slice.h"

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

// The source pixels one output pixel of a reduction covers along one axis: from `first` on,
// each with the length of it under the output pixel.
struct BoxSpan {
    int first = 0;
    std::vector<float> weights;
};

// The spans of output pixels [from, from + count), output pixel i covering source pixels
// [a, b) = covered(i), cut to [0, limit).
template <typename Covered>
std::vector<BoxSpan> boxSpans(int from, int count, int limit, Covered covered) {
    std::vector<BoxSpan> spans(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const auto [start, end] = covered(from + i);
        const double a = std::clamp(start, 0.0, double(limit));
        const double b = std::clamp(end, 0.0, double(limit));
        BoxSpan& span = spans[size_t(i)];
        span.first = std::min(int(std::floor(a)), limit - 1);
        for (int k = span.first; k < limit && k < b; ++k)
            span.weights.push_back(float(std::min(b, k + 1.0) - std::max(a, double(k))));
        if (span.weights.empty()) span.weights.push_back(1);
    }
    return spans;
}

// The output pixels `band` (whole pixels, top-left origin) of an image reduced by a box
// filter: each is the average of the source area it covers, its pixels weighted by the part
// of them it covers, in absolute coordinates, so that a part reduced on its own has the pixels
// of the same part of a whole reduction. The source `content` shows `source` (points); output
// column x covers the points (viewport.minX + x * kx, kx) wide, output row y the points
// rows(y) = [top, bottom). Averaging every covered pixel is what keeps thin lines and small
// text readable where sampling a few of them (bilinear drawing at under half the size) drops
// strokes.
template <typename Rows>
std::optional<platform::Image> boxReduced(const platform::Image& content, const Rect& source,
                                          const Rect& viewport, double kx, Rows rows, const Rect& band) {
    const QImage pixels = content.qimage().format() == QImage::Format_RGBA8888_Premultiplied
                              ? content.qimage()
                              : content.qimage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int cw = pixels.width(), ch = pixels.height();
    const int bw = int(band.width()), bh = int(band.height());
    if (cw <= 0 || ch <= 0 || bw <= 0 || bh <= 0 || !(source.width() > 0) || !(source.height() > 0))
        return std::nullopt;
    const double px = cw / source.width(), py = ch / source.height();
    const std::vector<BoxSpan> columns = boxSpans(int(band.minX()), bw, cw, [&](int x) {
        const double left = viewport.minX() + x * kx - source.minX();
        return std::pair(left * px, (left + kx) * px);
    });
    const std::vector<BoxSpan> lines = boxSpans(int(band.minY()), bh, ch, [&](int y) {
        const auto [top, bottom] = rows(y);
        return std::pair((top - source.minY()) * py, (bottom - source.minY()) * py);
    });
    const int x0 = columns.front().first;
    const int x1 = columns.back().first + int(columns.back().weights.size());
    QImage out(bw, bh, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    std::vector<float> sums(size_t(x1 - x0) * 4);
    for (int y = 0; y < bh; ++y) {
        const BoxSpan& line = lines[size_t(y)];
        std::fill(sums.begin(), sums.end(), 0.0f);
        float lineWeight = 0;
        for (size_t k = 0; k < line.weights.size(); ++k) {
            const float w = line.weights[k];
            lineWeight += w;
            const uint8_t* in = pixels.constScanLine(line.first + int(k)) + size_t(x0) * 4;
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += w * in[i];
        }
        uint8_t* row = out.scanLine(y);
        for (int x = 0; x < bw; ++x) {
            const BoxSpan& column = columns[size_t(x)];
            float total[4] = {0, 0, 0, 0};
            float weight = 0;
            for (size_t k = 0; k < column.weights.size(); ++k) {
                const float w = column.weights[k];
                const float* sum = &sums[(size_t(column.first - x0) + k) * 4];
                for (int c = 0; c < 4; ++c) total[c] += w * sum[c];
                weight += w;
            }
            const float area = std::max(weight * lineWeight, 1e-6f);
            for (int c = 0; c < 4; ++c)
                row[x * 4 + c] = uint8_t(std::clamp(std::lround(total[c] / area), 0L, 255L));
        }
    }
    return platform::Image(std::move(out));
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

    // The plan took the stale tiles it draws again; the others would render whole.
    staleTiles_.clear();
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

// Renders the pieces the plan lacks, each once its dependencies are there, in the order of the
// list (every piece after those it is made from). Pieces that may be rendered anywhere go to the
// workers as soon as they are ready; this thread draws the others meanwhile, then takes back
// what no worker has started, and stores every result.
std::expected<void, LongImageRenderError> EditingScene::execute(Plan& plan, int64_t& workingSet) {
    std::vector<Key> order;
    order.reserve(plan.nodes.size());
    for (const auto& [key, node] : plan.nodes)
        if (!plan.results.contains(key)) order.push_back(key);
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        if (a.upper != b.upper) return a.upper < b.upper;
        if (a.lower != b.lower) return a.lower > b.lower;
        return std::tie(a.y, a.x, a.overlay) < std::tie(b.y, b.x, b.overlay);
    });
    const int count = int(order.size());
    std::unordered_map<Key, int, KeyHash> position;
    for (int i = 0; i < count; ++i) position[order[i]] = i;
    std::vector<int> missing(static_cast<size_t>(count), 0);
    std::vector<std::vector<int>> dependents(static_cast<size_t>(count));
    std::set<int> ready;
    for (int i = 0; i < count; ++i) {
        for (const Key& d : plan.nodes.at(order[i]).dependencies) {
            if (plan.results.contains(d)) continue;
            auto p = position.find(d);
            if (p == position.end()) return failure(Stage::annotationRegionSource);
            ++missing[i];
            dependents[p->second].push_back(i);
        }
        if (missing[i] == 0) ready.insert(i);
    }
    auto dependenciesOf = [&](int i) -> std::expected<std::vector<Entry>, LongImageRenderError> {
        const Node& node = plan.nodes.at(order[i]);
        std::vector<Entry> dependencies;
        dependencies.reserve(node.dependencies.size());
        for (const Key& d : node.dependencies) {
            auto it = plan.results.find(d);
            if (it == plan.results.end()) return failure(Stage::annotationRegionSource);
            dependencies.push_back(it->second);
        }
        return dependencies;
    };

    int finished = 0;
    auto finish = [&](int i, std::expected<Piece, LongImageRenderError>& rendered,
                      bool aside) -> std::expected<void, LongImageRenderError> {
        if (!rendered) return std::unexpected(rendered.error());
        Piece& piece = *rendered;
        const Key& key = order[i];
        const Node& node = plan.nodes.at(key);
        if (piece.ordinaryFrom)
            if (auto added = addOrdinaryLayer(piece, key.upper); !added) return added;
        Entry entry = store(piece.image, key, piece.rect, piece.coverage);
        if (piece.display) keepDisplay(entry.image, std::move(*piece.display), piece.displayPart);
        addCounts(piece.counts);
        ++metrics_.renderedPieces;
        if (aside) ++metrics_.asidePieces;
        workingSet += entry.cost;
        metrics_.workingSetPeakBytes = std::max(metrics_.workingSetPeakBytes, workingSet);
        plan.results[key] = std::move(entry);
        for (const Key& d : node.dependencies) {
            if (--plan.references[d] > 0) continue;
            auto it = plan.results.find(d);
            if (it == plan.results.end()) continue;
            workingSet -= it->second.cost;
            plan.results.erase(it);
        }
        for (int j : dependents[size_t(i)])
            if (--missing[size_t(j)] == 0) ready.insert(j);
        ++finished;
        return {};
    };

    // Declared before the tasks, which write into it: it outlives every task.
    std::vector<std::expected<Piece, LongImageRenderError>> rendered(
        size_t(count), std::unexpected(LongImageRenderError::at(Stage::annotationRegionImage)));
    std::optional<AsideTasks> aside;
    if (rendersAside_ && count >= kAsidePlanPieces && AsideTasks::available()) aside.emplace();
    while (finished < count) {
        if (aside && !ready.empty()) {
            // The first ready piece is this thread's own (the list's order is the order the
            // pieces are needed in); workers get the others.
            for (auto it = std::next(ready.begin()); it != ready.end();) {
                const int i = *it;
                const Node& node = plan.nodes.at(order[i]);
                if (!rendersAnywhere(order[i], node)) {
                    ++it;
                    continue;
                }
                it = ready.erase(it);
                auto dependencies = dependenciesOf(i);
                if (!dependencies) return std::unexpected(dependencies.error());
                aside->start(i, [this, &rendered, &node, i, key = order[i], deps = std::move(*dependencies)] {
                    rendered[size_t(i)] = renderPiece(key, node, deps);
                });
            }
        }
        if (!ready.empty()) {
            const int i = *ready.begin();
            ready.erase(ready.begin());
            auto dependencies = dependenciesOf(i);
            if (!dependencies) return std::unexpected(dependencies.error());
            rendered[size_t(i)] = renderPiece(order[i], plan.nodes.at(order[i]), *dependencies);
            if (auto done = finish(i, rendered[size_t(i)], false); !done) return done;
            continue;
        }
        if (aside && !aside->empty()) {
            const std::optional<AsideTasks::Finished> next = aside->finishNext();
            if (!next) return failure(Stage::annotationRegionImage);
            if (auto done = finish(next->id, rendered[size_t(next->id)], next->aside); !done) return done;
            continue;
        }
        return failure(Stage::annotationRegionSource);  // nothing ready and nothing out
    }
    return {};
}

bool EditingScene::rendersAnywhere(const Key& key, const Node& node) const {
    if (key.lower > 0 && node.effectIndex) return drawsNoText(annotations_[size_t(*node.effectIndex)]);
    if (key.overlay) return false;  // its ordinary layers come from the cache
    if (!node.ordinaryStart && !node.effectIndex && node.dependencies.size() == 1) return false;  // a copy
    const int from = node.ordinaryStart ? *node.ordinaryStart : node.effectIndex ? *node.effectIndex + 1 : 0;
    for (int i = from; i < key.upper; ++i)
        if (!effectIndices_.contains(i) && visualBounds_[size_t(i)].intersects(node.rect) &&
            !drawsNoText(annotations_[size_t(i)]))
            return false;
    return true;
}

std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::renderPiece(
    const Key& key, const Node& node, const std::vector<Entry>& dependencies) const {
    if (failingPiece_ && failingPiece_(key)) return failure(Stage::annotationRegionImage);
    std::expected<Piece, LongImageRenderError> rendered;
    if (key.lower > 0 && node.effectIndex) {
        auto assembled = assemblePiece(dependencies, node.part.value_or(node.rect));
        if (!assembled) return std::unexpected(assembled.error());
        const double began = seconds();
        const Metrics assembly = assembled->counts;
        if (node.part)
            rendered = renderEffectLayerPart(*node.effectIndex, std::move(*assembled), node);
        else if (key.overlay)
            rendered = renderOverlayEffectLayer(*node.effectIndex, *assembled, node.rect);
        else
            rendered = renderEffectLayer(*node.effectIndex, std::move(*assembled), node.rect);
        if (rendered && !key.overlay) rendered->counts.effectDuration += seconds() - began;
        if (rendered) {
            rendered->counts.assembledPixels += assembly.assembledPixels;
            rendered->counts.assemblyDuration += assembly.assemblyDuration;
        }
    } else if (!node.ordinaryStart && key.lower == 0 && dependencies.size() == 1) {
        rendered = Piece{dependencies[0].image, node.rect, dependencies[0].coverage, {}, {}, {}, {}};
        return rendered;
    } else {
        rendered = renderPrefixTile(key, node, dependencies);
    }
    return rendered;
}

void EditingScene::addCounts(const Metrics& c) {
    metrics_.annotationDraws += c.annotationDraws;
    metrics_.effectRenders += c.effectRenders;
    metrics_.effectPartRenders += c.effectPartRenders;
    metrics_.tilePartRenders += c.tilePartRenders;
    metrics_.assembledPixels += c.assembledPixels;
    metrics_.effectDuration += c.effectDuration;
    metrics_.assemblyDuration += c.assemblyDuration;
    metrics_.sourceTileCopies += c.sourceTileCopies;
}

std::expected<EditingScene::Entry, LongImageRenderError> EditingScene::assembleImage(
    const std::vector<Entry>& entries, const Rect& target) {
    auto piece = assemblePiece(entries, target);
    if (!piece) return std::unexpected(piece.error());
    addCounts(piece->counts);
    Entry out;
    out.image = piece->image;
    out.rect = piece->rect;
    out.coverage = piece->coverage;
    return out;
}

std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::assemblePiece(
    const std::vector<Entry>& entries, const Rect& target) const {
    Piece out;
    const double start = seconds();
    auto finish = [&](std::expected<Piece, LongImageRenderError> result) {
        if (result) result->counts.assemblyDuration += seconds() - start;
        return result;
    };
    // Distinct cells of the tile grid do not overlap: when their parts inside the target add up
    // to it, every pixel is copied from one of them and the bitmap needs no clearing first.
    const PixelRect t = pixelRect(target);
    std::set<std::pair<int, int>> cells;
    bool grid = true;
    int64_t copied = 0;
    for (const Entry& e : entries) {
        const PixelRect p = pixelRect(e.rect);
        grid = grid && p.x % kTilePixels == 0 && p.y % kTilePixels == 0 && p.width <= kTilePixels &&
               p.height <= kTilePixels && cells.emplace(p.x, p.y).second;
        const int64_t w = int64_t(std::min(p.x + p.width, t.x + t.width)) - std::max(p.x, t.x);
        const int64_t h = int64_t(std::min(p.y + p.height, t.y + t.height)) - std::max(p.y, t.y);
        if (w > 0 && h > 0) copied += w * h;
    }
    std::unique_ptr<platform::BitmapContext> ctx;
    if (grid && copied == int64_t(t.width) * t.height) {
        auto bitmap = platform::BitmapContext::createUninitialized(t.width, t.height, target.size);
        if (!bitmap) return failure(Stage::annotationRegionContext);
        ctx = std::move(*bitmap);
        ctx->context().setInterpolation(false);
    } else {
        auto bitmap = makeContext(target);
        if (!bitmap) return std::unexpected(bitmap.error());
        ctx = std::move(*bitmap);
    }
    out.counts.assembledPixels += int64_t(ctx->pixelWidth()) * ctx->pixelHeight();
    Rect coverage = target;
    ctx->context().setBlendMode(platform::BlendMode::copy);
    for (const Entry& e : entries) {
        coverage = coverage.unionWith(e.coverage);
        if (auto drawn = draw(e, *ctx, target); !drawn) return std::unexpected(drawn.error());
    }
    out.image = ctx->takeImage(target.size);
    if (out.image.isNull()) return failure(Stage::annotationRegionImage);
    out.rect = target;
    out.coverage = coverage;
    return finish(std::move(out));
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

std::expected<EditingScene::Tile, LongImageRenderError> EditingScene::presentationTile(
    const Rect& q, const Rect& viewport, platform::Size O, double outputPixelScale) {
    const Rect V = viewport.intersection(imageBounds_);
    if (V.isEmpty() || !(O.width > 0) || !(O.height > 0)) return failure(Stage::finalSampleContext);
    if (outputPixelScale > 0 && std::isfinite(outputPixelScale)) {
        const double ow = std::max(1.0, std::round(O.width * outputPixelScale));
        const double oh = std::max(1.0, std::round(O.height * outputPixelScale));
        if (ow < std::round(V.width() * scaleX_) && oh < std::round(V.height() * scaleY_) && ow < 1e6 &&
            oh < 1e6)
            return reducedPresentationTile(q, V, O, int(ow), int(oh));
    }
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

// The presentation at the output's pixels (w x h), fewer than the viewport's own: the part of
// the buffer under q (grown by two pixels) is drawn again from the source pixels beneath it and
// a margin of two source pixels more, each output pixel the average of the source pixels it
// covers (boxReduced), in bands of rows. The averages are taken in the viewport's coordinates,
// so a part matches the same pixels of a whole drawing. The buffer is reused while its
// pixel size stays (a scroll moves the viewport and redraws the whole output).
std::expected<EditingScene::Tile, LongImageRenderError> EditingScene::reducedPresentationTile(
    const Rect& q, const Rect& V, platform::Size O, int w, int h) {
    const Rect part = Rect((q.minX() / O.width) * w, (q.minY() / O.height) * h, (q.width() / O.width) * w,
                           (q.height() / O.height) * h)
                          .insetBy(-2, -2)
                          .integral()
                          .intersection(Rect(0, 0, w, h));
    if (part.isNull() || part.isEmpty()) return failure(Stage::finalSampleContext);
    if (!presentationBuffer_ || presentationBuffer_->context->pixelWidth() != w ||
        presentationBuffer_->context->pixelHeight() != h || presentationBuffer_->viewport.size != V.size) {
        auto ctx = platform::BitmapContext::create(w, h, V.size);
        if (!ctx) return failure(Stage::finalSampleContext);
        presentationBuffer_ = PresentationBuffer{V, std::move(*ctx)};
        ++metrics_.presentationBufferAllocations;
    }
    presentationBuffer_->viewport = V;
    // Output pixels to viewport points (top-left origin).
    const double kx = V.width() / w, ky = V.height() / h;
    // The part in bands of output rows, each assembled from about kReducedBandBytes of source
    // pixels: a whole viewport assembled at once was a picture of five times the output's pixels,
    // fresh memory (a page fault per 4 KiB) in every scroll step; a band's picture is small
    // enough to come back from the heap for the next band.
    constexpr double kReducedBandBytes = 768 * 1024;
    const double sourceRowBytes = std::max(1.0, std::ceil(part.width() * kx * scaleX_) * 4);
    const double bandRows = std::max(1.0, std::floor((std::max(8.0, kReducedBandBytes / sourceRowBytes) - 4) /
                                                     std::max(ky * scaleY_, 1e-9)));
    // The buffer's space: its pixels, y up from its bottom-left corner.
    // The image points (top-left origin) that output row y shows. A viewport of the image's
    // whole width reduced evenly shows its rows as platform::ScaledRowCache scales them (in
    // tiles, each to whole rows): the long-image editor's background slice comes from that
    // cache, so an edit that sends its view to these tiles keeps every row where it was.
    // Otherwise the rows follow the viewport evenly.
    const int imageRows = source_.pixelHeight();
    const double factor = w / std::max(V.width() * scaleX_, 1e-9);
    const bool asRowCache = V.minX() == imageBounds_.minX() && V.width() == imageBounds_.width() &&
                            std::fabs(ky * scaleY_ * factor - 1) < 1e-3;
    const int scaledRows = platform::ScaledRowCache::scaledHeight(imageRows, factor);
    const int top = std::clamp(int(std::lround(V.minY() * scaleY_ * factor)), 0, std::max(0, scaledRows - h));
    const auto rows = [&](int y) {
        if (!asRowCache) return std::pair(V.minY() + y * ky, V.minY() + (y + 1) * ky);
        const auto [first, end] = platform::ScaledRowCache::sourceRows(top + y, imageRows, factor);
        return std::pair(first / scaleY_, end / scaleY_);
    };
    platform::GraphicsContext& g = presentationBuffer_->context->context();
    for (double y = part.minY(); y < part.maxY(); y += bandRows) {
        const Rect band(part.minX(), y, part.width(), std::min(bandRows, part.maxY() - y));
        const double sourceTop = rows(int(band.minY())).first,
                     sourceBottom = rows(int(band.maxY()) - 1).second;
        const Rect bandInViewport(band.minX() * kx, sourceTop - V.minY(), band.width() * kx,
                                  sourceBottom - sourceTop);
        const Rect source =
            pixelAligned(bandInViewport.offsetBy(V.minX(), V.minY()).insetBy(-2 / scaleX_, -2 / scaleY_))
                .intersection(imageBounds_);
        auto content = assembledImage(source);
        if (!content) return std::unexpected(content.error());
        if (content->isNull()) return failure(Stage::finalSampleContext);
        const std::optional<platform::Image> reduced = boxReduced(*content, source, V, kx, rows, band);
        if (!reduced) return failure(Stage::finalSampleContext);
        g.saveGState();
        g.setInterpolation(false);
        g.setBlendMode(platform::BlendMode::copy);
        g.drawImage(*reduced, Rect(band.minX(), h - band.maxY(), band.width(), band.height()));
        g.restoreGState();
    }
    // Converted straight from the buffer's pixels: a snapshot of them first was one more copy.
    platform::DisplayImage converted(presentationBuffer_->context->bitmap(), O);
    if (converted.isNull()) return failure(Stage::annotationRegionImage);
    return Tile{Rect(0, 0, O.width, O.height), std::move(converted)};
}

}  // namespace tarnix::CaptureAnnotationRenderer
