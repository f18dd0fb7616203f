#pragma once
// EditingScene: the tiled, memory-bounded compositor from which the live editors draw one
// source image with its annotations many times a second.
//
// The scene keeps the current annotation and eraser-mask lists and renders 256-pixel tiles of
// the annotated image on request, caching the pieces it builds them from:
// - prefix tiles: one tile showing the first n annotations;
// - effect layers: one effect (mosaic, blur, magnifier, marker, or anything an eraser mask
//   cuts) over its whole region of influence, computed from the prefix tiles beneath it;
// - ordinary layers: blocks of at most 8 plain annotations over transparency, and text rasters,
//   for tiles drawn over transparency (transparentPresentation).
// An edit of annotation k leaves every prefix of length k or less valid, so a drag of one
// annotation re-renders only the pieces that show it where it was and where it is, and an
// opaque tile it changes only in part is drawn again only in that part, on its old image.
//
// Opaque tiles draw their annotations straight onto a copy of the cached base tile, with the
// same drawing functions and on the same pixel grid as the final render: a tile equals the same
// part of CaptureAnnotationRenderer::render pixel for pixel.
//
// Threads: a request plans its pieces on the caller's thread, then renders them from the
// list-drawing thread (runOnListDrawingThread), which coordinates. With rendersPiecesAside, in a
// large request every piece whose inputs are ready and that draws no text (effect layers, opaque
// tiles of shapes, strokes, highlighters, magnifiers) goes to the final render's worker threads
// (AsideTasks), several at a time; pieces
// that draw text (text, number marks, watermarks, and tiles over transparency, whose ordinary
// layers and text rasters live in the caches) are drawn on the list-drawing thread itself, where
// the final render draws its text. Workers only compute images; the list-drawing thread stores
// them, so the caches and metrics are changed by one thread only. A failed piece fails the
// request.
//
// Coordinates: every rectangle, annotation and mask handed to the scene is in points of the
// source image with the origin at the top left and y growing downward.
//
// Memory: the piece cache is bounded by a byte budget (48 MiB, growing with the largest
// request to at most 192 MiB) and an entry limit (4 per 256 KiB of budget); text rasters by
// 64 MiB; an image shared by several entries counts once. Tiles handed out are in the
// backing store's pixel format (platform::DisplayImage); their conversions count in the
// piece cache's bytes.
//
// One owner, one thread at a time; nothing locks.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "annotation/long_image_render_error.h"
#include "platform/core/geometry.h"
#include "platform/drawing/bitmap_context.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

class EditingScene {
  public:
    static constexpr int kTilePixels = 256;
    static constexpr int64_t kInitialByteLimit = int64_t(48) << 20;
    static constexpr int64_t kMaximumByteLimit = int64_t(192) << 20;
    static constexpr int64_t kTextRasterByteLimit = int64_t(64) << 20;
    // With rendersPiecesAside, plans of at least this many pieces use the workers; smaller ones
    // (a pointer step's few tiles and layers, most of them in a chain) are rendered on the
    // list-drawing thread alone: handing them to workers and waiting for them cost more than it
    // saved, above all on a busy machine.
    static constexpr int kAsidePlanPieces = 64;

    // A cached piece: the annotations lower ..< upper (prefix with lower 0: the first `upper`
    // over the source) over a rectangle of source pixels.
    struct Key {
        int lower = 0;
        int upper = 0;
        bool prefix = false;
        bool overlay = false;
        int x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    struct Entry {
        platform::Image image;
        platform::Rect rect;      // the area the image covers
        platform::Rect coverage;  // the area whose content the image was computed from
        int64_t cost = 0;
        uint64_t access = 0;
        bool visiblePrefix = false;
        bool terminalVisiblePrefix = false;
    };

    struct TextRaster {
        CaptureAnnotation annotation;  // moved by whole pixels to the origin
        platform::Rect rect;
        platform::Image image;
        int64_t cost = 0;
        uint64_t access = 0;
    };

    // What views draw: an image (backing-store format) and the rectangle it covers.
    struct Tile {
        platform::Rect rect;
        platform::DisplayImage image;
    };

    struct Metrics {
        int64_t annotationDraws = 0;
        int64_t effectRenders = 0;
        int64_t effectPartRenders = 0;  // of effectRenders: layers rendered again only in part
        int64_t tilePartRenders = 0;    // prefix tiles drawn again only where an edit changed them
        int64_t cacheHits = 0;
        int64_t cachedBytes = 0;
        int64_t workingSetPeakBytes = 0;
        int64_t assembledPixels = 0;
        double effectDuration = 0;
        double assemblyDuration = 0;
        int64_t cacheEvictions = 0;
        int64_t sourceTileCopies = 0;
        int64_t presentationBufferAllocations = 0;
        int64_t cacheBudgetBytes = kInitialByteLimit;
        int64_t textRasterRenders = 0;
        int64_t textRasterHits = 0;
        int64_t textRasterBytes = 0;
        int64_t renderedPieces = 0;  // pieces rendered for requests (tiles and layers)
        int64_t asidePieces = 0;     // of them, rendered on worker threads
    };

    using Result = std::expected<std::vector<Tile>, LongImageRenderError>;

    // A scene over source; nothing when the source has no pixels or no positive point size.
    static std::unique_ptr<EditingScene> create(const platform::Image& source, bool transparentPresentation);
    ~EditingScene();
    EditingScene(const EditingScene&) = delete;
    EditingScene& operator=(const EditingScene&) = delete;

    // Takes the lists on screen (top-left space) and drops exactly the pieces they changed.
    void update(const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks);
    bool sourceHasTransparency();
    // Drops every piece whose pixels a change of annotation `index` within rect can alter: the
    // pieces showing it that meet rect, and, through every effect above it whose input meets
    // what changed, the pieces showing that effect's output.
    void invalidateCache(int index, const platform::Rect& rect);

    // The tiles covering rect: cached grid tiles when scale is the source's own, else one
    // presentation tile of the whole image at that scale.
    Result tiles(const platform::Rect& rect, double scale);
    Result gridTiles(const platform::Rect& rect);
    // One tile (0, 0, outputSize) showing viewport, of which only the part under `requested`
    // (output points) is drawn again. Its pixels are the viewport's source pixels, or, with an
    // outputPixelScale above 0 that gives fewer of them, outputSize times that scale: the
    // assembled source drawn scaled down into it (a view showing the image smaller than its own
    // pixels then gets, and converts, only the pixels it shows).
    std::expected<Tile, LongImageRenderError> presentationTile(const platform::Rect& requested,
                                                               const platform::Rect& viewport,
                                                               platform::Size outputSize,
                                                               double outputPixelScale = 0);
    // The image of exactly rect (clipped to the image), assembled from grid tiles.
    std::expected<platform::Image, LongImageRenderError> assembledImage(const platform::Rect& rect);

    // Grid geometry.
    std::vector<platform::Rect> tileRects(const platform::Rect& rect) const;
    platform::Rect clampedToImageBounds(const platform::Rect& rect) const;
    platform::Rect pixelAligned(const platform::Rect& rect) const;

    // One request: the prefix of length n over each rectangle, planned from cached pieces.
    std::expected<std::vector<Entry>, LongImageRenderError> renderTiles(
        int prefix, const std::vector<platform::Rect>& rects, bool overlay);
    std::expected<Entry, LongImageRenderError> assembleImage(const std::vector<Entry>& entries,
                                                             const platform::Rect& target);

    // The cache.
    std::optional<Entry> cachedEntry(const Key& key);
    Entry store(const platform::Image& image, const Key& key, const platform::Rect& rect,
                const platform::Rect& coverage);
    void removeCacheEntries(const std::vector<Key>& keys);
    std::optional<std::pair<Key, Entry>> evictionCandidate() const;
    int64_t entryLimit() const { return 4 * (byteLimit_ / 262144); }
    size_t cacheEntryCount() const { return cache_.size(); }
    bool cacheHolds(const Key& key) const { return cache_.contains(key); }
    std::vector<Key> cachedKeys() const;
    Key keyFor(int lower, int upper, bool prefix, bool overlay, const platform::Rect& rect) const;

    // Ordinary layers and text rasters (tiles over transparency).
    std::expected<std::optional<Entry>, LongImageRenderError> renderOrdinaryLayer(int lower, int upper,
                                                                                  const platform::Rect& tile);
    size_t textRasterCount() const { return textRasters_.size(); }

    // State for owners and tests.
    const platform::Image& source() const { return source_; }
    bool transparentPresentation() const { return transparentPresentation_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    const platform::Rect& imageBounds() const { return imageBounds_; }
    const std::vector<CaptureAnnotation>& annotations() const { return annotations_; }
    const std::vector<EraserMask>& eraserMasks() const { return eraserMasks_; }
    const std::vector<platform::Rect>& annotationVisualBounds() const { return visualBounds_; }
    const std::vector<int>& effects() const { return effects_; }
    int stablePrefixEnd() const { return stablePrefixEnd_; }
    int64_t byteLimit() const { return byteLimit_; }
    int64_t textRasterByteLimit() const { return kTextRasterByteLimit; }
    const Metrics& metrics() const { return metrics_; }
    // Whether large requests render their pieces on the worker threads too (off by default).
    // The workers make a first frame faster, but every thread allocates from its own heap: the
    // tiles they made, evicted while an annotation moves, went back to their heaps while the
    // list-drawing thread's heap grew for the next frames' tiles, a page fault per fresh page,
    // and the frames of a move came out slower than without them.
    void setRendersPiecesAside(bool on) { rendersAside_ = on; }
    bool rendersPiecesAside() const { return rendersAside_; }
    // Makes every piece for whose key `fails` answers true fail as a drawing error would, on
    // whichever thread renders it (for tests of the error paths); empty: none fails.
    void failPiecesForTesting(std::function<bool(const Key&)> fails) { failingPiece_ = std::move(fails); }

  private:
    // An opaque mosaic or blur layer whose input changed only in part, taken out of the cache
    // with the rectangle where the new layer can differ; the next request renders that part
    // again from `halo` points of input around it. Dropped at the end of every request.
    struct StaleLayer {
        Entry entry;
        platform::Rect changed;
        double halo = 0;
    };
    // An opaque prefix tile whose pixels an edit can change only in part, taken out of the cache
    // with the rectangle where they can differ and its conversion to the backing store's format
    // (when it had one); the next request draws that part again on its image. Dropped at the
    // end of every request.
    struct StaleTile {
        Entry entry;
        platform::Rect changed;
        std::optional<platform::DisplayImage> display;
    };
    struct Node {
        platform::Rect rect;
        std::optional<int> effectIndex;
        std::vector<Key> dependencies;
        std::optional<int> ordinaryStart;
        // An effect layer rendered again only in part: the input read (its dependencies cover
        // it), the rest taken from the layer's stale image.
        std::optional<platform::Rect> part;
        // That stale layer, taken out of the scene's for this piece alone, which draws the
        // part on its image in place.
        std::shared_ptr<StaleLayer> stale;
        // A prefix tile drawn again only in part: its stale tile, taken out of the scene's for
        // this piece alone, which draws on its image in place.
        std::shared_ptr<StaleTile> staleTile;
    };
    // An effect's input (the region its layer is computed from) and output (what its drawing
    // can change): a change below it that meets the input changes its layer, and the output
    // within `spread` points of the change (the whole output when spread is negative).
    struct EffectReach {
        int index = 0;
        platform::Rect input;
        platform::Rect output;
        double spread = -1;
    };
    struct Plan {
        std::unordered_map<Key, Node, KeyHash> nodes;
        std::unordered_map<Key, Entry, KeyHash> results;
        std::unordered_map<Key, int, KeyHash> references;
    };
    // What one piece of a plan rendered, before the list-drawing thread stores it: its image,
    // rectangle and coverage, and the counters of its work.
    struct Piece {
        platform::Image image;
        platform::Rect rect;
        platform::Rect coverage;
        Metrics counts;
        // A tile over transparency whose ordinary annotations from here on are still to be
        // added (from the cached ordinary layers, on the list-drawing thread).
        std::optional<int> ordinaryFrom;
        // A tile drawn again in part: its old conversion to the backing store's format, of
        // which only displayPart (tile pixels, row 0 at the top) is out of date.
        std::optional<platform::DisplayImage> display;
        platform::PixelRect displayPart;
    };
    // Per image object held by the cache: how many entries hold it, and its conversion to the
    // backing store's format once a view asked for it.
    struct ImageRecord {
        int references = 0;
        int64_t cost = 0;
        std::optional<platform::DisplayImage> display;
        int64_t displayCost = 0;
        // The part of display still to be converted again from the image (on first use).
        std::optional<platform::PixelRect> displayPart;
    };

    EditingScene(const platform::Image& source, bool transparentPresentation);

    platform::Rect visualBoundsOf(const CaptureAnnotation& a, const std::vector<EraserMask>* masks,
                                  bool transparency) const;
    bool isEffect(const CaptureAnnotation& a) const;
    platform::Rect effectRegion(int index) const;
    double effectSpread(const CaptureAnnotation& a) const;
    EffectReach effectReach(int index) const;
    std::vector<EffectReach> effectReaches() const;
    void invalidateCache(int index, const std::vector<platform::Rect>& rects,
                         const std::vector<EffectReach>& reaches);
    static bool maskListsDiffer(const std::vector<EraserMask>* a, const std::vector<EraserMask>* b);

    Key planTile(int prefix, bool overlay, const platform::Rect& rect, Plan& plan);
    Key planEffectLayer(int index, bool overlay, Plan& plan);
    std::optional<int> ordinaryStart(int prefix, bool overlay, const platform::Rect& rect) const;
    std::expected<void, LongImageRenderError> execute(Plan& plan, int64_t& workingSet);
    // Pieces that draw no text, and so may be rendered on any thread.
    bool rendersAnywhere(const Key& key, const Node& node) const;
    // A piece of the plan; safe on any thread (it reads the scene and changes nothing).
    std::expected<Piece, LongImageRenderError> renderPiece(const Key& key, const Node& node,
                                                           const std::vector<Entry>& dependencies) const;
    // The ordinary layer over a tile over transparency (list-drawing thread).
    std::expected<void, LongImageRenderError> addOrdinaryLayer(Piece& piece, int upper);
    std::expected<Piece, LongImageRenderError> assemblePiece(const std::vector<Entry>& entries,
                                                             const platform::Rect& target) const;
    std::expected<Piece, LongImageRenderError> renderPrefixTile(const Key& key, const Node& node,
                                                                const std::vector<Entry>& dependencies) const;
    // The tile drawn again only inside its stale tile's changed part, on the old image;
    // nothing when the tile is to be rendered whole.
    std::expected<std::optional<Piece>, LongImageRenderError> renderPrefixTilePart(
        const Key& key, const Node& node, const std::vector<Entry>& dependencies) const;
    // Takes the stale tile of key, if any, for the node that renders it.
    void takeStaleTile(const Key& key, Node& node);
    // The effect layers take their assembled input, which a redaction draws on in place.
    std::expected<Piece, LongImageRenderError> renderEffectLayer(int index, Piece source,
                                                                 const platform::Rect& region) const;
    std::expected<Piece, LongImageRenderError> renderEffectLayerPart(int index, Piece source,
                                                                     const Node& node) const;
    std::expected<Piece, LongImageRenderError> renderOverlayEffectLayer(int index, const Piece& source,
                                                                        const platform::Rect& region) const;
    std::expected<platform::Image, LongImageRenderError> drawOrdinaryDirectly(const platform::Image& base,
                                                                              int from, int to,
                                                                              const platform::Rect& tile,
                                                                              int64_t& drawn) const;
    int drawOrdinaryInto(platform::BitmapContext& context, int from, int to,
                         const platform::Rect& tile) const;
    void addCounts(const Metrics& counts);
    std::expected<bool, LongImageRenderError> drawTextRaster(const CaptureAnnotation& a,
                                                             platform::BitmapContext& context,
                                                             const platform::Rect& layerRect);
    void drawAnnotationInto(const CaptureAnnotation& a, platform::BitmapContext& context,
                            const platform::Rect& area) const;

    std::expected<std::unique_ptr<platform::BitmapContext>, LongImageRenderError> makeContext(
        const platform::Rect& rect) const;
    // Draws an entry's image at its place in a context made for rect `target`.
    std::expected<void, LongImageRenderError> draw(const Entry& entry, platform::BitmapContext& context,
                                                   const platform::Rect& target) const;
    platform::PixelRect pixelRect(const platform::Rect& rect) const;
    platform::DisplayImage displayImage(const platform::Image& image);
    // Keeps a tile's old conversion beside its image, to be converted again only in part (in
    // tile pixels) when a view first asks for it.
    void keepDisplay(const platform::Image& image, platform::DisplayImage display, platform::PixelRect part);
    void enforceBudget();
    void raiseBudget(int64_t requestBytes, bool overlay);

    platform::Image source_;
    bool transparentPresentation_ = false;
    double scaleX_ = 1, scaleY_ = 1;
    platform::Rect imageBounds_;
    std::vector<CaptureAnnotation> annotations_;
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> masksByID_;
    std::vector<EraserMask> eraserMasks_;
    std::vector<platform::Rect> visualBounds_;
    std::vector<int> effects_;
    std::unordered_set<int> effectIndices_;
    // The effects' reaches over the current lists (once an update made them).
    std::vector<EffectReach> reaches_;
    bool reachesValid_ = false;
    int stablePrefixEnd_ = 0;
    std::optional<bool> sourceTransparency_;
    std::unordered_map<Key, Entry, KeyHash> cache_;
    // Every cached entry by its eviction rank: last-annotation flags, then last use (each use
    // takes a new clock value, so ranks are unique). Protection of the stable prefix depends on
    // the update and is judged when a candidate is picked.
    using EvictionRank = std::tuple<bool, bool, uint64_t>;
    static EvictionRank evictionRank(const Entry& entry);
    std::map<EvictionRank, Key> evictionOrder_;
    std::unordered_map<Key, StaleLayer, KeyHash> staleLayers_;
    std::unordered_map<Key, StaleTile, KeyHash> staleTiles_;
    std::unordered_map<platform::Uuid, TextRaster> textRasters_;
    std::unordered_map<qint64, ImageRecord> imageRecords_;
    uint64_t clock_ = 0;
    int64_t byteLimit_ = kInitialByteLimit;
    std::expected<Tile, LongImageRenderError> reducedPresentationTile(const platform::Rect& requested,
                                                                      const platform::Rect& viewport,
                                                                      platform::Size outputSize,
                                                                      int pixelWidth, int pixelHeight);
    struct PresentationBuffer {
        platform::Rect viewport;
        std::unique_ptr<platform::BitmapContext> context;
    };
    std::optional<PresentationBuffer> presentationBuffer_;
    std::function<bool(const Key&)> failingPiece_;
    bool rendersAside_ = false;
    Metrics metrics_;
};

}  // namespace tarnix::CaptureAnnotationRenderer
