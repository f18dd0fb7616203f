// How fast the overlay draws, as its users' logs show it: one "editor_slow_frame" diagnostic
// event for a slow first frame after an input event, and the "tarnix mosaic-perf" system-log
// lines of the mosaic and blur machinery, plus the two resets of the redaction caches.

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "diagnostics/diagnostic_log_store.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace {

// The pattern must hold exactly one conversion for a double. Output beyond 63 characters is cut
// rather than written past the buffer. With "%.2f", 8.256 becomes "8.26".
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

// Returns a copy, so a caller can keep the values from the start of a frame and pass them to
// logMosaicPerformanceFrame as its starting point while the live counters run on.
OverlayAnnotationLayers::MosaicPerformanceCounters OverlayAnnotationLayers::mosaicPerformanceCounters()
    const {
    return mosaicCounters_;
}

// The event timestamp is used once: both ways out of this method clear it, so later redraws
// without a new input event are not measured against an old one. startedAt must come from
// wallClockSeconds, the clock it is subtracted from.
void OverlayAnnotationLayers::reportSlowFrame(double startedAt, const platform::Rect& dirtyRect) {
    const double lastEvent = source_.lastAnnotationEventTimestamp();
    // Written as a negation so that a NaN timestamp ends here as well as zero and negative ones.
    if (!(lastEvent > 0)) {
        source_.clearAnnotationEventTimestamp();
        return;
    }
    const double now = wallClockSeconds();
    const double drawMilliseconds = (now - startedAt) * 1000;
    const bool drawing = !source_.annotations().empty() || source_.draftAnnotation().has_value();
    // Three conditions must hold: something is on the canvas, the draw took at least 8 ms, and a
    // second has passed since the last such entry. A 9.5 ms frame half a second after a logged one
    // is dropped, and its event is still cleared.
    if (drawing && drawMilliseconds >= 8 && now - lastEditingPerformanceLog_ >= 1) {
        lastEditingPerformanceLog_ = now;
        // The order sets the priority: a name given in the configuration wins, and a teaching pen
        // that also uses the idle move cursor reports "teacher", not "pin".
        const std::string surface =
            source_.configuration().performanceSurface ? *source_.configuration().performanceSurface
            : source_.configuration().isTeachingPen    ? "teacher"
            : source_.configuration().usesMoveCursorInsideSelectionWhenIdle ? "pin"
                                                                            : "region";
        // Event timestamps are compared with the uptime clock, unlike startedAt, so the two must
        // not be mixed. The lower limit of 0 keeps a slightly later event time from giving a
        // negative delay.
        const double eventToDraw = std::max(0.0, (uptimeSeconds() - lastEvent) * 1000);
        // The values are text, with the canvas size cut to whole units: a width of 1440.5 is
        // logged as 1440.
        DiagnosticMetadata metadata{
            {"process_id", std::to_string(::getpid())},
            {"surface", surface},
            {"mode", std::string(caseName(source_.interactionMode()))},
            {"annotation_count", std::to_string(source_.annotations().size())},
            {"draw_ms", format("%.2f", drawMilliseconds)},
            {"event_to_draw_ms", format("%.2f", eventToDraw)},
            {"dirty_rect", rectLogText(dirtyRect)},
            {"canvas_width", std::to_string(int64_t(source_.bounds().width()))},
            {"canvas_height", std::to_string(int64_t(source_.bounds().height()))},
            {"retained_scene", editingSceneTilesForFrame_ ? "true" : "false"},
        };
        // The counters of the scene that draws: the embedding editor's when it reports them,
        // else the view's own; "0" without either.
        std::optional<CaptureAnnotationRenderer::EditingScene::Metrics> hostMetrics;
        if (source_.configuration().editingSceneMetrics)
            hostMetrics = source_.configuration().editingSceneMetrics();
        const CaptureAnnotationRenderer::EditingScene::Metrics m =
            hostMetrics     ? *hostMetrics
            : editingScene_ ? editingScene_->metrics()
                            : CaptureAnnotationRenderer::EditingScene::Metrics{};
        auto counter = [](int64_t value) { return std::to_string(value); };
        metadata["effect_renders"] = counter(m.effectRenders);
        metadata["cache_evictions"] = counter(m.cacheEvictions);
        metadata["cached_bytes"] = counter(m.cachedBytes);
        metadata["text_raster_renders"] = counter(m.textRasterRenders);
        metadata["text_raster_hits"] = counter(m.textRasterHits);
        metadata["text_raster_bytes"] = counter(m.textRasterBytes);
        metadata["presentation_allocations"] = counter(m.presentationBufferAllocations);
        // A logger set on this object takes the place of the shared store.
        DiagnosticLogging& logger = slowFrameLogger_ ? *slowFrameLogger_ : DiagnosticLogStore::shared();
        logger.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "editor_slow_frame",
                   std::move(metadata), false);
    }
    source_.clearAnnotationEventTimestamp();
}

// Looks at the stored annotations first, then the draft, then the source's own drawing state, so a
// redaction still being drawn counts before it joins the list. Frame logging and the cache resets
// use this to stay quiet in documents without redactions.
bool OverlayAnnotationLayers::isMosaicInvolved() const {
    if (std::any_of(source_.annotations().begin(), source_.annotations().end(),
                    [](const CaptureAnnotation& a) { return isRedaction(a.kind); }))
        return true;
    if (const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
        draft && isRedaction(draft->kind))
        return true;
    return source_.isDrawingRedaction();
}

// Gives index, kind and view-space rectangle joined by colons. The index is checked against the
// list because it may point past the end, which reads as "none" like no selection at all.
std::string OverlayAnnotationLayers::selectedAnnotationLogText() const {
    if (!source_.selectedAnnotationIndex() ||
        *source_.selectedAnnotationIndex() >= source_.annotations().size())
        return "none";
    const CaptureAnnotation& a = source_.annotations()[*source_.selectedAnnotationIndex()];
    return std::to_string(*source_.selectedAnnotationIndex()) + ":" + std::string(caseName(a.kind)) + ":" +
           rectLogText(viewSpaceAnnotation(a).rect);
}

namespace {

// The buffer fits the worst case: the labels take 62 characters and four 64-bit numbers at most 20
// each, 142 in total. The casts match the arguments to the %lld conversions.
std::string countersText(const OverlayAnnotationLayers::MosaicPerformanceCounters& c) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "compositeRender=%lld,compositeDraw=%lld,redactedRender=%lld,previewRender=%lld",
                  static_cast<long long>(c.compositeRenders), static_cast<long long>(c.compositeDraws),
                  static_cast<long long>(c.redactedBaseRenders), static_cast<long long>(c.previewRenders));
    return text;
}

}  // namespace

// The mosaic figure counts stored annotations of any redaction kind; a draft is not part of it.
std::string OverlayAnnotationLayers::mosaicPerformanceStateText() const {
    const auto mosaics = std::count_if(source_.annotations().begin(), source_.annotations().end(),
                                       [](const CaptureAnnotation& a) { return isRedaction(a.kind); });
    return "mode=" + std::string(caseName(source_.interactionMode())) +
           " annotations=" + std::to_string(source_.annotations().size()) +
           " mosaic=" + std::to_string(mosaics) + " selected=" + selectedAnnotationLogText();
}

std::string OverlayAnnotationLayers::mosaicCacheCountsText() const {
    return "cache(composite=" + std::to_string(mosaicCompositeCache_.size()) +
           ",draft=" + std::to_string(mosaicDraftPreviewCache_.size()) +
           ",redacted=" + std::to_string(mosaicDraftRedactedBaseCache_.size()) + ")";
}

// The caller passes the counters as they stood before drawing, and the difference to the live ones
// is the work of this frame. The frame index also advances for frames that are not written, so
// gaps between logged indexes show how many were skipped.
void OverlayAnnotationLayers::logMosaicPerformanceFrame(const MosaicPerformanceCounters& before,
                                                        double startedAt, const platform::Rect& dirtyRect) {
    if (!isMosaicInvolved()) return;
    ++mosaicPerformanceFrameIndex_;
    const MosaicPerformanceCounters& now = mosaicCounters_;
    const MosaicPerformanceCounters delta{
        now.compositeRenders - before.compositeRenders, now.compositeDraws - before.compositeDraws,
        now.redactedBaseRenders - before.redactedBaseRenders, now.previewRenders - before.previewRenders};
    const double clock = wallClockSeconds();
    const double elapsed = (clock - startedAt) * 1000;
    const bool geometryDrag = source_.interactionMode() == OverlayInteractionMode::movingShape ||
                              source_.interactionMode() == OverlayInteractionMode::resizingShape ||
                              source_.interactionMode() == OverlayInteractionMode::rotatingMosaicRectangle;
    // Composite draws are left out on purpose: showing a finished composite again is not a render,
    // and counting it would make a drag log its cheap frames too.
    const bool rendered =
        delta.compositeRenders > 0 || delta.redactedBaseRenders > 0 || delta.previewRenders > 0;
    // Outside a drag a frame must take 12 ms to be written. During a drag a render is enough, and
    // so is a full second since the last line: a 3 ms frame without renders stays silent 0.4 s
    // after that line but is written at 1.1 s.
    const bool writes = geometryDrag
                            ? rendered || elapsed >= 12 || clock - mosaicPerformanceLastFrameLogTime_ >= 1
                            : elapsed >= 12;
    if (!writes) return;
    mosaicPerformanceLastFrameLogTime_ = clock;
    platform::systemLog("tarnix mosaic-perf frame index=" + std::to_string(mosaicPerformanceFrameIndex_) +
                        " elapsedMs=" + format("%.2f", elapsed) + " " + mosaicPerformanceStateText() +
                        " dirty=" + rectLogText(dirtyRect) + " " + mosaicCacheCountsText() + " delta(" +
                        countersText(delta) + ") total(" + countersText(now) + ")");
}

void OverlayAnnotationLayers::logMosaicPerformanceEvent(std::string_view event, std::string_view detail,
                                                        std::optional<double> startedAt) {
    // Measured before the observer runs, so its time is not counted. Without a start time the
    // field is left out of the line instead of showing zero.
    const std::string elapsed =
        startedAt ? " elapsedMs=" + format("%.2f", (wallClockSeconds() - *startedAt) * 1000) : std::string();
    if (mosaicPerformanceEventObserver_) mosaicPerformanceEventObserver_(event, detail);
    platform::systemLog("tarnix mosaic-perf event=" + std::string(event) + elapsed + " " +
                        mosaicPerformanceStateText() + " " + mosaicCacheCountsText() + " total(" +
                        countersText(mosaicCounters_) + ")" +
                        (detail.empty() ? "" : " " + std::string(detail)));
}

// Clears the draft previews and redacted bases but leaves the composites. The message goes out
// before the clearing, so its cache counts describe what is about to be dropped.
void OverlayAnnotationLayers::resetMosaicRedactionCaches() {
    const size_t drafts = mosaicDraftPreviewCache_.size(), redacted = mosaicDraftRedactedBaseCache_.size();
    // This condition governs the message alone; the caches are cleared either way.
    if (isMosaicInvolved() || drafts > 0 || redacted > 0) {
        logMosaicPerformanceEvent(
            "reset-redaction-caches",
            "before(draft=" + std::to_string(drafts) + ",redacted=" + std::to_string(redacted) + ")",
            std::nullopt);
    }
    mosaicDraftPreviewCache_.clear();
    mosaicDraftRedactedBaseCache_.clear();
}

// Drops the composites here and leaves the other two caches to resetMosaicRedactionCaches. One
// call can therefore write two lines: "reset-all-caches" with the full counts, then
// "reset-redaction-caches", by which time the composite count is already 0.
void OverlayAnnotationLayers::resetMosaicCaches() {
    const size_t composites = mosaicCompositeCache_.size(), drafts = mosaicDraftPreviewCache_.size(),
                 redacted = mosaicDraftRedactedBaseCache_.size();
    if (isMosaicInvolved() || composites > 0 || drafts > 0 || redacted > 0) {
        logMosaicPerformanceEvent("reset-all-caches",
                                  "before(composite=" + std::to_string(composites) + ",draft=" +
                                      std::to_string(drafts) + ",redacted=" + std::to_string(redacted) + ")",
                                  std::nullopt);
    }
    mosaicCompositeCache_.clear();
    resetMosaicRedactionCaches();
}

}  // namespace tarnix
