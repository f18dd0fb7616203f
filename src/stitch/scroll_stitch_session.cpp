/*
 * Grows one tall picture from overlapping frames, keeping its rows as strips in a spill file and
 * only a few whole frames in memory. Each append compares the frame's fingerprint with earlier
 * ones, matches it against the newest held frame or the reference, corrects the match for fixed
 * bands, and then commits the new rows or holds the frame as provisional. The first append must
 * succeed before later ones can match or rebase can work. Strips, fingerprint history, reference
 * frame, committed height and byte count describe the same picture, so they have to change
 * together.
 */
#include "stitch/scroll_stitch_session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "stitch/checked_math.h"

namespace tarnix::stitch {

namespace {

// Each history entry is charged this much against the byte budget, and trimHistory hands the same
// amount back.
constexpr int64_t kFingerprintBytes = int64_t(FrameFingerprint::kBytes);
// Fingerprints kept to recognise content already captured; the oldest go first.
constexpr size_t kHistoryLimit = 256;
// With an expected advance, the matcher looks this share of it either side, within the row
// bounds below: scroll steps vary a little between frames, and the bounds keep the window
// useful on short steps and narrow on long ones.
constexpr double kAdvanceToleranceShare = 0.03;
constexpr int32_t kMinimumAdvanceTolerance = 2;
constexpr int32_t kMaximumAdvanceTolerance = 16;
// The seam refresh leaves out this many columns at each side (scroll bars), and stops at a
// row where more than one pixel in kSeamChangedShare differs from the reference frame's row.
constexpr int32_t kSeamMarginColumns = 32;
constexpr int64_t kSeamChangedShare = 4;

AppendResult withKind(AppendResult r, ScrollCaptureAppendKind kind) {
    r.kind = int32_t(kind);
    return r;
}

// Compares whole rows with their padding, so two equal pictures that differ only in padding count
// as different. In append that costs only the shortcut past matching.
bool sameBytes(const ScrollFrame& a, const ScrollFrame& b) {
    if (a.width != b.width || a.height != b.height || a.bytesPerRow != b.bytesPerRow) return false;
    size_t n = size_t(a.bytesPerRow) * size_t(a.height);
    return std::memcmp(a.bytes.data(), b.bytes.data(), n) == 0;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here, so
// environment_ has to be declared before matcher_ and spill_, which read it.
ScrollStitchSession::ScrollStitchSession(const ScrollStitchConfiguration& configuration,
                                         SessionEnvironment environment)
    : config_(configuration),
      valid_(configuration.isValid()),
      environment_(std::move(environment)),
      matcher_(environment_.parallelism),
      spill_(std::make_unique<SpillFile>(environment_.temporaryDirectory)) {}

AppendResult ScrollStitchSession::append(SharedFrame framePtr, int32_t preferred, int32_t expectedAdvance) {
    // The early returns below hand this back as it stands: rejected, no new rows, and the height
    // already committed.
    AppendResult result{int32_t(ScrollCaptureAppendKind::rejected), 0, 0, committedHeight_, 0.0};
    if (!valid_ || !framePtr) return result;
    beginAppendEvidence(framePtr);
    // Releases current_ on whichever path append is left, an exception included, so the session
    // does not keep the frame alive through it.
    struct ClearCurrent {
        SharedFrame& frame;
        ~ClearCurrent() { frame.reset(); }
    } clearCurrent{current_};
    const ScrollFrame& frame = *framePtr;
    if (!fitsConfiguration(frame)) return result;
    auto frameBytes = pixelBytes(frame.width, frame.height);
    if (!frameBytes) return withKind(result, ScrollCaptureAppendKind::limitReached);
    // An empty history means that no first frame is stored yet. A frame whose pixels alone reach
    // the budget is turned away here, before the work of a fingerprint; storeFirstFrame repeats
    // the test with the fingerprint's bytes added.
    if (history_.empty() && uint64_t(*frameBytes) >= config_.maximumAcceptedBytes) {
        return withKind(result, ScrollCaptureAppendKind::limitReached);
    }
    auto fingerprint = computeFingerprint(frame);
    if (!fingerprint) return result;
    if (history_.empty()) return storeFirstFrame(std::move(framePtr), std::move(*fingerprint), *frameBytes);
    // Later frames must have the first frame's exact size, since strips and row offsets are
    // counted in it.
    if (frame.width != frameWidth_ || frame.height != frameHeight_) return result;

    std::optional<AppendResult> identical;
    // Byte-equal content ends the append here. Content that is merely close goes on to matching,
    // because a short scroll can leave the fingerprint nearly the same; the replacement then only
    // changes how a failed match is reported.
    const Replacement replacement = repeatedContent(frame, *fingerprint, identical);
    if (identical) {
        identical->outputHeight = committedHeight_;
        return *identical;
    }
    AppendAttempt attempt;
    attempt.preferred = preferred;
    attempt.expectedAdvance = expectedAdvance;
    // Records whether frames were held when the append began. It stays true when
    // restartOnContradiction drops them, which is why later steps ask provisional_ itself and
    // recheckAgainstFirstFrame still skips such a frame.
    attempt.provisional = !provisional_.empty();
    return appendMatched(std::move(framePtr), *fingerprint, attempt, result, replacement);
}

// The configured bands, edge columns and insets must leave rows and columns to match.
bool ScrollStitchSession::fitsConfiguration(const ScrollFrame& frame) const {
    // The sums are done in 64 bits and must leave at least one row or column. With a height of 100
    // and an end band limit of 60, a start band limit of 39 passes and 40 does not, as 40 < 40
    // fails.
    return frame.isValid() &&
           int64_t(config_.startBandLimit) < int64_t(frame.height) - config_.endBandLimit &&
           config_.edgeColumnLimit < frame.width &&
           int64_t(config_.match.leftInset) < int64_t(frame.width) - config_.match.rightInset &&
           int64_t(config_.match.topInset) < int64_t(frame.height) - config_.match.bottomInset;
}

// A frame showing content already held reports that instead of a rejection or a repeat.
AppendResult ScrollStitchSession::Replacement::appliedTo(AppendResult r) const {
    // Only these two outcomes give way. An appended frame or a reached limit is real news and
    // keeps its kind and confidence even when the fingerprint was close.
    bool replaceable = r.kind == int32_t(ScrollCaptureAppendKind::rejected) ||
                       r.kind == int32_t(ScrollCaptureAppendKind::alreadyCaptured);
    if (active && replaceable) {
        r.kind = kind;
        r.confidence = 1.0;
    }
    return r;
}

AppendResult ScrollStitchSession::appendMatched(SharedFrame framePtr, const FrameFingerprint& fingerprint,
                                                AppendAttempt& a, AppendResult result,
                                                Replacement replacement) {
    const ScrollFrame& frame = *framePtr;
    // Fills in the side columns, options and first choice that the following steps read and
    // refine, so it has to come first.
    matchAgainstNewest(frame, a);
    if (auto restarted = restartOnContradiction(frame, a, result)) return replacement.appliedTo(*restarted);
    recheckAgainstFirstFrame(frame, a);
    // Chosen after the restart, which may have emptied provisional_. The reference stays valid for
    // the next two calls because neither changes the session.
    const ScrollFrame& bandsAgainst = provisional_.empty() ? *reference_ : *provisional_.back().frame;
    applyBandEstimate(bandsAgainst, frame, a);
    rematchWithoutUnsettledBands(bandsAgainst, frame, a);

    result.confidence = a.choice.bestConfidence;
    if (!provisional_.empty() && a.choice.contradiction && config_.detectsFixedBands) {
        // A frame that matches an older provisional frame in that frame's direction shows
        // content already held; before a direction is established the held frames go.
        if (auto held = heldFrameShows(frame, a.options, result)) return replacement.appliedTo(*held);
    }
    if (a.choice.contradiction && config_.detectsFixedBands) {
        return replacement.appliedTo(withKind(result, ScrollCaptureAppendKind::alreadyCaptured));
    }
    return placeFrame(std::move(framePtr), fingerprint, a, result, replacement);
}

// Matches the frame against the newest provisional frame, or the reference frame when none is held.
void ScrollStitchSession::matchAgainstNewest(const ScrollFrame& frame, AppendAttempt& a) {
    const SharedFrame againstFrame = a.provisional ? provisional_.back().frame : reference_;
    const ScrollFrame& against = *againstFrame;
    // The direction to hold the frame to: the established one, else that of the newest provisional
    // frame, else 0 for no expectation. Zero can never produce a contradiction.
    const int32_t held =
        establishedDirection_ ? establishedDirection_ : (a.provisional ? provisional_.back().direction : 0);
    // Must be set before appendOptions, which widens the left and right insets by these counts.
    sideColumns_[0] = staticColumns(against, frame, true);
    sideColumns_[1] = staticColumns(against, frame, false);
    a.options = appendOptions(against, frame, a.expectedAdvance);
    a.choice = chooseDirection(against, frame, a.options, held, a.preferred);
    a.unbanded = a.choice;
    if (a.provisional && establishedDirection_ == 0) a.unbanded = unbandedChoice(against, frame, a, held);
}

// Before a direction is established, the frame is also matched against the newest provisional
// frame with the bands still being settled left out, since a fixed band that stays in place
// can hide the real direction from the plain match.
ScrollStitchSession::DirectionChoice ScrollStitchSession::unbandedChoice(const ScrollFrame& against,
                                                                         const ScrollFrame& frame,
                                                                         const AppendAttempt& a,
                                                                         int32_t held) const {
    MatchOptions withoutBands = a.options;
    // Only unlocked edges add their estimate here; locked bands are already in the insets from
    // appendOptions.
    withoutBands.topInset = std::max(withoutBands.topInset, startBand_.locked ? 0 : startBand_.estimate);
    withoutBands.bottomInset = std::max(withoutBands.bottomInset, endBand_.locked ? 0 : endBand_.estimate);
    const bool widened =
        withoutBands.topInset != a.options.topInset || withoutBands.bottomInset != a.options.bottomInset;
    // Searches again only when an inset really grew and at least one row is left between the two.
    // Otherwise the plain choice is returned and no second search is paid for.
    if (widened && int64_t(withoutBands.topInset) + withoutBands.bottomInset < frame.height) {
        return chooseDirection(against, frame, withoutBands, held, a.preferred);
    }
    return a.choice;
}

// The provisional frames went the other way: start over from the reference frame. The new
// direction stands only when the reference frame confirms it, by a plain match or, failing
// that, by a band estimate that finds the same direction; otherwise the frame is reported as
// already captured.
std::optional<AppendResult> ScrollStitchSession::restartOnContradiction(const ScrollFrame& frame,
                                                                        AppendAttempt& a,
                                                                        AppendResult result) {
    if (!a.provisional || !a.unbanded.contradiction || establishedDirection_ != 0) return std::nullopt;
    const int32_t contradicting = a.unbanded.direction;
    // Kept from before the restart, so a frame reported as already captured still carries the best
    // confidence seen.
    double earlier = std::max(a.choice.bestConfidence, a.unbanded.bestConfidence);
    // From here on the reference is what the frame is matched against, so side columns and options
    // are worked out anew; the old ones described the dropped frame. The drop stands even if the
    // new direction is not confirmed below.
    dropProvisional();
    sideColumns_[0] = staticColumns(*reference_, frame, true);
    sideColumns_[1] = staticColumns(*reference_, frame, false);
    a.options = appendOptions(*reference_, frame, a.expectedAdvance);
    // Nothing is held any more, so 0 is passed and the retry cannot be marked as a contradiction.
    // If the dropped frames went 1 and this one 2, the retry must also say 2 to be accepted.
    DirectionChoice retry = chooseDirection(*reference_, frame, a.options, 0, a.preferred);
    if (retry.direction != 0 && retry.direction == contradicting) {
        a.choice = retry;
        return std::nullopt;
    }
    BandEstimate decided;
    if (config_.detectsFixedBands) decided = estimateBands(*reference_, frame, a.options, 0, nullptr);
    if (!a.usable(decided) || decided.direction != contradicting) {
        result.kind = int32_t(ScrollCaptureAppendKind::alreadyCaptured);
        result.confidence = std::max(earlier, retry.bestConfidence);
        return result;
    }
    a.choice = DirectionChoice{decided.direction, decided.match,
                               std::max(retry.bestConfidence, decided.match.confidence), false};
    // Handed on so that applyBandEstimate uses this estimate instead of making another, and so
    // that its unplaceable test does not undo the direction just confirmed.
    a.decidedBands = decided;
    return std::nullopt;
}

// A frame going against the established direction is matched against the first frame too;
// where that also goes against it, that match is the one kept.
void ScrollStitchSession::recheckAgainstFirstFrame(const ScrollFrame& frame, AppendAttempt& a) const {
    // When the first frame still is the reference, the same match would only be repeated.
    if (a.provisional || !a.choice.contradiction || establishedDirection_ == 0 || firstFrame_ == reference_) {
        return;
    }
    DirectionChoice again =
        chooseDirection(*firstFrame_, frame, a.options, establishedDirection_, a.preferred);
    // The choice stays a contradiction either way; this only decides which match and confidence
    // are carried on.
    if (again.contradiction) a.choice = again;
}

void ScrollStitchSession::applyBandEstimate(const ScrollFrame& bandsAgainst, const ScrollFrame& frame,
                                            AppendAttempt& a) const {
    if (a.decidedBands) {
        a.bands = *a.decidedBands;
    } else if (config_.detectsFixedBands) {
        // A direction is offered to the estimate as a prior only when it is known and does not
        // contradict, so that a doubtful match cannot steer the bands.
        bool priorUsable = a.choice.direction != 0 && !a.choice.contradiction;
        a.bands = estimateBands(bandsAgainst, frame, a.options, priorUsable ? a.choice.direction : 0,
                                priorUsable ? &a.choice : nullptr);
    }
    // With the direction cleared, placeFrame cannot accept the plain match. Only a usable estimate
    // below, or the later rematch, can put a direction back.
    if (a.bands.unplaceable && !a.decidedBands) {
        a.choice.direction = 0;
        a.choice.match = MatchResult::rejection();
    }
    if (a.usable(a.bands)) {
        // A band estimate going against the established direction is a reversal, not news:
        // taking it without the mark stitched the way back as new content.
        a.choice.contradiction = establishedDirection_ != 0 && a.bands.direction != establishedDirection_;
        a.choice.direction = a.bands.direction;
        a.choice.match = a.bands.match;
    } else {
        // Makes placeFrame treat the frame as one without bands, which allows a direct commit when
        // no frames are held.
        a.bands.found = false;
    }
}

// An edge still settling its band that this frame does not show: the band may be what spoils
// the match, so match once more with it left out.
void ScrollStitchSession::rematchWithoutUnsettledBands(const ScrollFrame& bandsAgainst,
                                                       const ScrollFrame& frame, AppendAttempt& a) const {
    if (provisional_.empty() || !config_.detectsFixedBands) return;
    // Leaves out the larger of the estimate so far and the rows that stand still between these two
    // frames: an estimate of 40 with 56 static rows gives 56. An edge that is locked, was never
    // seen, or is found in this frame gives 0.
    const int32_t startLeftOut = (!startBand_.locked && startBand_.count > 0 && !a.bands.startFound)
                                     ? std::max(startBand_.estimate, staticRows(bandsAgainst, frame, true))
                                     : 0;
    const int32_t endLeftOut = (!endBand_.locked && endBand_.count > 0 && !a.bands.endFound)
                                   ? std::max(endBand_.estimate, staticRows(bandsAgainst, frame, false))
                                   : 0;
    if (startLeftOut <= 0 && endLeftOut <= 0) return;
    MatchOptions without = a.options;
    without.topInset = std::max(without.topInset, startLeftOut);
    without.bottomInset = std::max(without.bottomInset, endLeftOut);
    if (int64_t(without.topInset) + without.bottomInset >= frame.height) return;
    const int32_t currentHeld = establishedDirection_ ? establishedDirection_ : provisional_.back().direction;
    DirectionChoice again = chooseDirection(bandsAgainst, frame, without, currentHeld, a.preferred);
    // Replaces the choice only with a clear match that does not contradict; a failed rematch
    // leaves the earlier result untouched. The better of the two confidences is what gets
    // reported.
    if (again.direction != 0 && !again.contradiction) {
        again.bestConfidence = std::max(again.bestConfidence, a.choice.bestConfidence);
        a.choice = again;
    }
}

// Whether a held provisional frame, newest first, already shows this frame's content.
std::optional<AppendResult> ScrollStitchSession::heldFrameShows(const ScrollFrame& frame,
                                                                const MatchOptions& options,
                                                                AppendResult result) {
    for (auto it = provisional_.rbegin(); it != provisional_.rend(); ++it) {
        // Searches only in the direction the held frame itself was placed in, so a match means the
        // new frame lies further along that way from it.
        MatchResult older = matchIn(it->direction, *it->frame, frame, options);
        if (counts(older)) {
            // Invalidates the iterator, which is fine only because the function returns right
            // after. Once a direction is established the held frames stay.
            if (establishedDirection_ == 0) dropProvisional();
            result.kind = int32_t(ScrollCaptureAppendKind::alreadyCaptured);
            result.outputHeight = committedHeight_;
            return result;
        }
    }
    return std::nullopt;
}

// Commits a plain match directly; a frame with bands, or while frames are held, goes through
// the provisional frames.
AppendResult ScrollStitchSession::placeFrame(SharedFrame framePtr, const FrameFingerprint& fingerprint,
                                             const AppendAttempt& a, AppendResult result,
                                             Replacement replacement) {
    // The match must pass counts here even if a band estimate supplied it; direction and
    // confidence are checked for both sources alike.
    const bool acceptable = a.choice.direction != 0 && counts(a.choice.match);
    if (!a.bands.found && provisional_.empty()) {
        if (!acceptable) return replacement.appliedTo(result);
        try {
            return commitDirect(std::move(framePtr), fingerprint, a.choice, result);
        } catch (const std::bad_alloc&) {
            return withKind(result, ScrollCaptureAppendKind::limitReached);
        }
    }
    if (acceptable) {
        try {
            return acceptProvisional(std::move(framePtr), fingerprint, a.choice, a.bands, result);
        } catch (const std::bad_alloc&) {
            // A failed allocation gives up the frames still held and reports the committed height,
            // which does not include them.
            dropProvisional();
            result.outputHeight = committedHeight_;
            return withKind(result, ScrollCaptureAppendKind::limitReached);
        }
    }
    // Nothing could be placed. If a held frame explains the content the frame is already captured,
    // otherwise it is rejected; with none held the search simply finds nothing.
    if (auto held = heldFrameShows(*framePtr, a.options, result)) return replacement.appliedTo(*held);
    return replacement.appliedTo(result);
}

AppendResult ScrollStitchSession::storeFirstFrame(SharedFrame frame, FrameFingerprint fingerprint,
                                                  int64_t frameBytes) {
    AppendResult limit{int32_t(ScrollCaptureAppendKind::limitReached), 0, 0, committedHeight_, 0.0};
    auto cost = checkedAdd<uint64_t>(uint64_t(frameBytes), uint64_t(kFingerprintBytes));
    // The limit is exclusive: a total equal to maximumAcceptedBytes is already too much.
    // commitDirect and rebase use the same test.
    if (!cost || *cost >= config_.maximumAcceptedBytes) return limit;
    auto strip = spill_->writeRows(*frame, 0, frame->height);
    if (!strip) return limit;
    try {
        strips_.push_back(*strip);
        history_.push_back(std::move(fingerprint));
    } catch (const std::bad_alloc&) {
        // Both containers are emptied together, so the history still reads as empty and the next
        // append starts again with a first frame.
        strips_.clear();
        history_.clear();
        return limit;
    }
    frameWidth_ = frame->width;
    frameHeight_ = frame->height;
    committedHeight_ = frame->height;
    usedBytes_ = *cost;
    firstFrame_ = frame;
    reference_ = std::move(frame);
    // First frame and reference share one set of pixels, which usedBytes_ counts once. The flag
    // turns true when the reference becomes a frame of its own with its own cost.
    referenceIsSeparate_ = false;
    return {int32_t(ScrollCaptureAppendKind::initial), 0, committedHeight_, committedHeight_, 1.0};
}

ScrollStitchSession::Replacement ScrollStitchSession::repeatedContent(
    const ScrollFrame& frame, const FrameFingerprint& fingerprint,
    std::optional<AppendResult>& identical) const {
    const double limit = config_.fingerprintMatchDistance;
    auto close = [&](const FrameFingerprint& other) {
        auto d = fingerprintDistance(other, fingerprint);
        return d && *d <= limit;
    };
    std::optional<size_t> historyMatch;
    size_t oldest = history_.size() > kHistoryLimit ? history_.size() - kHistoryLimit : 0;
    // Runs from newest to oldest and stops at the first hit, so a frame close to several entries
    // is compared with the latest of them. The decrement inside the condition lets the unsigned
    // index end cleanly at 0.
    for (size_t i = history_.size(); i-- > oldest;) {
        if (close(history_[i])) {
            historyMatch = i;
            break;
        }
    }
    std::optional<size_t> provisionalMatch;
    for (size_t i = provisional_.size(); i-- > 0;) {
        if (close(provisional_[i].fingerprint)) {
            provisionalMatch = i;
            break;
        }
    }
    if (!historyMatch && !provisionalMatch) return {};
    // While frames are held, the newest content is the last held frame, so a history match then
    // cannot count as the newest.
    const bool historyNewest = historyMatch && *historyMatch + 1 == history_.size() && provisional_.empty();
    const bool provisionalNewest = provisionalMatch && *provisionalMatch + 1 == provisional_.size();
    // A history match takes precedence over a provisional one. A frame close to both a committed
    // entry and the newest held frame is therefore alreadyCaptured, not unchanged.
    const bool newest = historyMatch ? historyNewest : provisionalNewest;
    const int32_t kind =
        int32_t(newest ? ScrollCaptureAppendKind::unchanged : ScrollCaptureAppendKind::alreadyCaptured);
    // History entries are fingerprints without pixels, so an exact comparison is possible only
    // with the reference or with a held frame.
    bool same = (historyNewest && sameBytes(*reference_, frame)) ||
                (provisionalMatch && sameBytes(*provisional_[*provisionalMatch].frame, frame));
    if (same) identical = AppendResult{kind, 0, 0, committedHeight_, 1.0};
    return {kind, true};
}

MatchOptions ScrollStitchSession::appendOptions(const ScrollFrame& against, const ScrollFrame& frame,
                                                int32_t expectedAdvance) const {
    MatchOptions o = config_.match;
    if (startBand_.locked) o.topInset = std::max(o.topInset, startBand_.lockedHeight);
    if (endBand_.locked) o.bottomInset = std::max(o.bottomInset, endBand_.lockedHeight);
    const int32_t h = frame.height;
    if (expectedAdvance >= 1 && config_.detectsFixedBands) {
        int32_t s = staticRows(against, frame, true), e = staticRows(against, frame, false);
        // The least number of rows that must remain to match on, never below 1. With a height of
        // 800 and a fraction of 0.25 it is 200.
        int64_t keep =
            std::max<int64_t>(1, int64_t(std::ceil(double(h) * config_.match.minimumOverlapFraction)));
        int64_t top = std::max(o.topInset, s), bottom = std::max(o.bottomInset, e);
        // Static rows are left out at both edges or at neither. 60 and 40 static rows of 800 leave
        // 700, enough for a minimum of 200; on two frames that barely differ nearly everything is
        // static, and the insets stay as they were.
        if (int64_t(h) - top - bottom >= keep) {
            o.topInset = int32_t(top);
            o.bottomInset = int32_t(bottom);
        }
    }
    o.leftInset = std::max(o.leftInset, config_.edgeColumnLimit);
    o.rightInset = std::max(o.rightInset, config_.edgeColumnLimit);
    o.leftInset = std::max(o.leftInset, sideColumns_[0]);
    o.rightInset = std::max(o.rightInset, sideColumns_[1]);
    if (expectedAdvance >= 1) {
        o.expectedAdvance = expectedAdvance;
        // Rounds up, then clamps: an advance of 40 gives 1.2 and so 2 rows, 250 gives 7.5 and so
        // 8, and 1000 gives 30, cut to 16.
        o.advanceTolerance = std::clamp(int32_t(std::ceil(kAdvanceToleranceShare * expectedAdvance)),
                                        kMinimumAdvanceTolerance, kMaximumAdvanceTolerance);
    }
    return o;
}

// An ambiguous match never counts, even with a preferred direction: on repeating content
// (a striped table) it placed frames half a step wrong.
bool ScrollStitchSession::counts(const MatchResult& r) const {
    return r.advance > 0 && r.kind == MatchKind::matched && r.confidence >= config_.match.minimumConfidence;
}

ScrollStitchSession::DirectionChoice ScrollStitchSession::chooseDirection(const ScrollFrame& a,
                                                                          const ScrollFrame& b,
                                                                          const MatchOptions& o, int32_t held,
                                                                          int32_t preferred) const {
    if (preferred == 1 || preferred == 2) return preferredChoice(a, b, o, held, preferred);
    DirectionChoice out;
    // With both a held direction and an expected advance, a good match that way settles it and the
    // opposite search is skipped. If it fails, both directions are tried below.
    if (held != 0 && o.expectedAdvance > 0) {
        MatchResult r = matchIn(held, a, b, o);
        out.bestConfidence = r.confidence;
        if (counts(r)) {
            take(out, held, r, held);
            return out;
        }
    }
    MatchResult down = matchIn(1, a, b, o);
    MatchResult up = matchIn(2, a, b, o);
    out.bestConfidence = std::max(down.confidence, up.confidence);
    auto qualifies = [&](const MatchResult& r) {
        return r.advance > 0 && r.kind == MatchKind::matched && r.confidence >= o.minimumConfidence;
    };
    // Exactly one direction must qualify. When both do, as on repeating rows, neither can be
    // trusted and no direction is taken, though the best confidence is still returned.
    if (qualifies(down) != qualifies(up)) {
        if (qualifies(down)) {
            take(out, 1, down, held);
        } else {
            take(out, 2, up, held);
        }
    }
    return out;
}

// The preferred direction is searched thoroughly first; the other one only when no expected
// advance ties the match to the preferred direction.
ScrollStitchSession::DirectionChoice ScrollStitchSession::preferredChoice(const ScrollFrame& a,
                                                                          const ScrollFrame& b,
                                                                          const MatchOptions& o, int32_t held,
                                                                          int32_t preferred) const {
    DirectionChoice out;
    MatchOptions thorough = o;
    // Only the preferred direction gets the thorough search; the fallback below uses the options
    // as given.
    thorough.thoroughSearch = 1;
    MatchResult first = matchIn(preferred, a, b, thorough);
    out.bestConfidence = first.confidence;
    if (counts(first)) {
        take(out, preferred, first, held);
        return out;
    }
    if (o.expectedAdvance <= 0) {
        int32_t other = preferred == 1 ? 2 : 1;
        MatchResult second = matchIn(other, a, b, o);
        out.bestConfidence = std::max(out.bestConfidence, second.confidence);
        if (counts(second)) take(out, other, second, held);
    }
    return out;
}

void ScrollStitchSession::take(DirectionChoice& out, int32_t direction, const MatchResult& r, int32_t held) {
    out.direction = direction;
    out.match = r;
    // Held 1 with a match in direction 2 is a contradiction; with nothing held, either direction
    // is fine.
    out.contradiction = held != 0 && held != direction;
}

AppendResult ScrollStitchSession::commitDirect(SharedFrame framePtr, const FrameFingerprint& fingerprint,
                                               const DirectionChoice& choice, AppendResult result) {
    const ScrollFrame& frame = *framePtr;
    AppendResult limit = withKind(result, ScrollCaptureAppendKind::limitReached);
    const int32_t h = frame.height, advance = choice.match.advance, direction = choice.direction;
    const int32_t startBand = startBand_.locked ? startBand_.lockedHeight : 0;
    const int32_t endBand = endBand_.locked ? endBand_.lockedHeight : 0;
    // First frame row that is new. With a height of 800, an advance of 120 and locked bands of 50
    // and 30, direction 2 takes rows 50 to 169 and direction 1 takes rows 650 to 769.
    const int64_t first = direction == 2 ? startBand : int64_t(h) - endBand - advance;
    // Refuses an advance that would reach into the opposite band or past the frame. In that
    // example, an advance of 730 in direction 1 would start at row 40, inside the start band of
    // 50.
    if (first < startBand || first + advance > h) return withKind(result, ScrollCaptureAppendKind::rejected);
    // Heights are reported as 32-bit values, so the sum is checked in 64 bits before anything is
    // written.
    if (int64_t(committedHeight_) + advance > INT32_MAX) return limit;

    auto frameBytes = pixelBytes(frame.width, frame.height);
    auto referenceBytes = pixelBytes(reference_->width, reference_->height);
    // The new frame takes the old reference's place, so a separately counted reference is
    // subtracted first. With P for a frame's pixels and F for a fingerprint, the total is P+F
    // after the first frame, 2P+2F after the second and 2P+3F after the third.
    auto base = checkedSub<uint64_t>(usedBytes_, referenceIsSeparate_ ? uint64_t(*referenceBytes) : 0);
    auto withFrame = base ? checkedAdd<uint64_t>(*base, uint64_t(*frameBytes)) : std::nullopt;
    auto newUsed = withFrame ? checkedAdd<uint64_t>(*withFrame, uint64_t(kFingerprintBytes)) : std::nullopt;
    if (!newUsed || *newUsed >= config_.maximumAcceptedBytes) return limit;

    // The new rows go to the file now but join strips_ only in placeStrip, so a failure in between
    // does not add them to the picture.
    auto strip = spill_->writeRows(frame, int32_t(first), advance);
    if (!strip) return limit;
    // The rows of a band shown at the growing end are this frame's from now on.
    std::optional<StripEntry> tail;
    if (edgeBand_ && edgeBandDirection_ == direction) {
        tail = writeEdgeBand(frame, direction, edgeBand_->rowCount);
        if (!tail) return limit;
    }
    // Needs the old reference, as does the seam refresh, so both run before reference_ is
    // replaced.
    tracker_.update(*reference_, frame, config_);
    // Where the evidence found every piece of the overlap equal, the stored seam rows already
    // are the new frame's view of them: rewriting them would only cost the time.
    if (!overlapIsExact(*reference_, frame, direction, advance) &&
        !refreshSeam(frame, direction, int32_t(first), advance, choice.match.overlapHeight)) {
        return limit;
    }

    // Has to follow the seam refresh, which walks strips_ from the growing end and would otherwise
    // overwrite the new strip instead of the old seam rows.
    placeStrip(*strip, direction);
    if (tail) showEdgeBand(*tail);
    history_.push_back(fingerprint);
    const uint64_t trimmed = trimHistory();
    reference_ = std::move(framePtr);
    referenceIsSeparate_ = true;
    // newUsed counted every fingerprint, so the ones just dropped are taken off again. Once the
    // history is full, each direct commit adds one and removes one.
    usedBytes_ = *newUsed - trimmed;
    committedHeight_ += advance;
    if (establishedDirection_ == 0) establishedDirection_ = direction;
    return {int32_t(ScrollCaptureAppendKind::appended), establishedDirection_, advance, committedHeight_,
            choice.match.confidence};
}

// New rows go before the picture when scrolling up (direction 2), after it otherwise.
void ScrollStitchSession::placeStrip(StripEntry strip, int32_t direction) {
    if (direction == 2) {
        // Starts may become negative: in front of a strip starting at 0, 120 new rows start at
        // -120. Only the order and the distances between strips stay continuous.
        strip.outputStart = strips_.front().outputStart - strip.rowCount;
        strips_.push_front(strip);
    } else {
        strip.outputStart = strips_.back().outputStart + strips_.back().rowCount;
        strips_.push_back(strip);
    }
}

// Drops the oldest fingerprints past the history limit; returns the bytes that frees.
uint64_t ScrollStitchSession::trimHistory() {
    uint64_t trimmed = 0;
    while (history_.size() > kHistoryLimit) {
        history_.pop_front();
        trimmed += uint64_t(kFingerprintBytes);
    }
    return trimmed;
}

// The overlap rows next to the new ones, counted outward from the seam, that show the
// reference frame's rows at the advance with few pixels changed. A band that disagrees (a
// header pinned at the window's edge in the new frame only) ends the count: the refresh would
// otherwise write it into the picture's middle.
int32_t ScrollStitchSession::seamAgreeingRows(const ScrollFrame& reference, const ScrollFrame& frame,
                                              int32_t direction, int32_t newFirstRow, int32_t advance,
                                              int64_t count) const {
    // Columns where a scroll bar lives are left out.
    const int32_t margin = std::min(kSeamMarginColumns, frame.width / 4);
    // A narrow frame gives up a quarter at each side instead: at a width of 100 the margin is 25
    // and 50 columns are compared.
    const int32_t x0 = margin, x1 = frame.width - margin;
    const int64_t columns = x1 - x0;
    for (int64_t k = 0; k < count; ++k) {
        // Direction 1 with 680 as first new row and an advance of 120 compares frame row 679 with
        // reference row 799 first, then moves down in both. Direction 2 with first new row 0
        // starts at frame row 120 and reference row 0 and moves up.
        const int64_t y = direction == 2 ? int64_t(newFirstRow) + advance + k : int64_t(newFirstRow) - 1 - k;
        const int64_t yr = direction == 2 ? y - advance : y + advance;
        if (y < 0 || y >= frame.height || yr < 0 || yr >= reference.height) return int32_t(k);
        const uint8_t* a = frame.row(int32_t(y));
        const uint8_t* b = reference.row(int32_t(yr));
        int64_t changed = 0;
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t pa, pb;
            // Copies a pixel's four bytes into an integer so that it is compared as one value
            // without alignment or aliasing trouble.
            std::memcpy(&pa, a + size_t(x) * 4, 4);
            std::memcpy(&pb, b + size_t(x) * 4, 4);
            changed += pa != pb;
        }
        // At a width of 1000 there are 936 columns: 234 changed pixels still agree, 235 end the
        // count. Row k itself is not included.
        if (changed * kSeamChangedShare > columns) return int32_t(k);
    }
    return int32_t(count);
}

bool ScrollStitchSession::refreshSeam(const ScrollFrame& frame, int32_t direction, int32_t newFirstRow,
                                      int32_t advance, int32_t overlapHeight) {
    const int32_t startBand = startBand_.locked ? startBand_.lockedHeight : 0;
    const int32_t endBand = endBand_.locked ? endBand_.lockedHeight : 0;
    // Overlap rows between the new rows and the opposite band. With a height of 800, an advance of
    // 120 and bands of 50 and 30, direction 1 gives 650 - 50 and direction 2 gives 800 - 30 - 50 -
    // 120, both 600.
    int64_t far = direction == 1 ? int64_t(newFirstRow) - startBand
                                 : int64_t(frame.height) - endBand - startBand - advance;
    int64_t count = std::min<int64_t>({frame.height / 2, overlapHeight, far});
    count = std::min<int64_t>(count,
                              seamAgreeingRows(*reference_, frame, direction, newFirstRow, advance, count));
    // Nothing to refresh is a success; false means a failed file write, which makes commitDirect
    // report the limit.
    if (count <= 0) return true;
    if (direction == 2) {
        // The seam may span several strips. Continuing the example with 400 rows to refresh and a
        // front strip of 120, frame rows 170 to 289 go there and the next strip continues from row
        // 290.
        int32_t frameRow = newFirstRow + advance;
        int64_t left = count;
        for (const StripEntry& strip : strips_) {
            int32_t n = int32_t(std::min<int64_t>(left, strip.rowCount));
            if (!spill_->overwriteRows(strip, 0, frame, frameRow, n)) return false;
            frameRow += n;
            left -= n;
            if (left == 0) break;
        }
        return true;
    }
    int64_t frameEnd = newFirstRow;  // exclusive
    int64_t left = count;
    for (auto it = strips_.rbegin(); it != strips_.rend() && left > 0; ++it) {
        // Works backwards from the last strip's end. With 400 rows left and frameEnd at 650, a
        // last strip of 600 rows gets frame rows 250 to 649 from its row 200 on; a shorter one is
        // filled whole and the rest goes to the strip before it.
        int32_t n = int32_t(std::min<int64_t>(left, it->rowCount));
        if (!spill_->overwriteRows(*it, it->rowCount - n, frame, int32_t(frameEnd - n), n)) return false;
        frameEnd -= n;
        left -= n;
    }
    return true;
}

// Swaps the frame that later appends are matched against, without adding rows or a fingerprint of
// its own. Each failure returns before the first change, so false means the session is as it was.
bool ScrollStitchSession::rebase(const ScrollFrame& frame) {
    if (!valid_ || strips_.empty() || !frame.isValid() || frame.width != frameWidth_ ||
        frame.height != frameHeight_) {
        return false;
    }
    // Held frames are given up by a rebase, so their cost is taken off before the budget is
    // tested, while they themselves stay until nothing can fail any more.
    uint64_t provisionalCost = 0;
    for (const auto& p : provisional_) provisionalCost += uint64_t(p.byteCost);
    auto cost = checkedSub<uint64_t>(usedBytes_, provisionalCost);
    if (!cost) return false;
    // A separate reference is replaced by a copy of the same size, which costs nothing extra.
    // While the reference still is the first frame, the copy is an additional set of pixels.
    if (!referenceIsSeparate_) {
        cost = checkedAdd<uint64_t>(*cost, uint64_t(*pixelBytes(frame.width, frame.height)));
        if (!cost) return false;
    }
    if (*cost >= config_.maximumAcceptedBytes) return false;
    std::shared_ptr<ScrollFrame> copy;
    try {
        auto compact = ScrollFrame::make(frame.width, frame.height);
        if (!compact) return false;
        // Copies row by row because the caller's rows may be padded. The copy also lets the caller
        // change or free its frame afterwards.
        for (int32_t y = 0; y < frame.height; ++y) {
            std::memcpy(compact->mutableRow(y), frame.row(y), size_t(frame.width) * 4);
        }
        copy = std::make_shared<ScrollFrame>(std::move(*compact));
    } catch (const std::bad_alloc&) {
        return false;
    }
    dropProvisional();
    reference_ = std::move(copy);
    referenceIsSeparate_ = true;
    // Assigned after dropProvisional, so the total worked out above is the one that stands.
    usedBytes_ = *cost;
    tracker_.stopTracking();
    return true;
}

int32_t ScrollStitchSession::outputWidth() const {
    if (strips_.empty()) return 0;
    return frameWidth_ - tracker_.cropColumns();
}

int32_t ScrollStitchSession::outputHeight(bool includeProvisional) const {
    if (!includeProvisional) return committedHeight_;
    int64_t total = committedHeight_;
    for (const auto& p : provisional_) {
        // All held frames count or none: 2000 committed rows with 120 and 90 held give 2210, but a
        // held frame without rows, or a sum past the 32-bit range, gives 2000.
        if (p.rowCount <= 0 || total + p.rowCount > INT32_MAX) return committedHeight_;
        total += p.rowCount;
    }
    return int32_t(total);
}

}  // namespace tarnix::stitch
