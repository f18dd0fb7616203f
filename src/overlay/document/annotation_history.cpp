/*
 * Carries recorded document changes backwards and forwards. AnnotationHistory::step takes the
 * newest entry off one list, std::visit picks the command inside it, and the command rewrites the
 * document and reports what it touched before the entry goes to the other list. Add, Delete and
 * DeleteMany work by position, so they count on the document being as the entry left it, while
 * Edit finds its annotation by id. The entries share the document's coordinates, so a moved
 * selection has to pass through moveFrame, which shifts both lists along with the document.
 */
#include "overlay/document/annotation_history.h"

#include <algorithm>
#include <iterator>

namespace tarnix {

namespace {

std::vector<CaptureAnnotationKind> kindsOfDeleted(const std::vector<DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotationKind> kinds;
    for (const auto& e : entries) kinds.push_back(e.annotation.kind);
    return kinds;
}

std::vector<CaptureAnnotation> annotationsOfDeleted(const std::vector<DeletedAnnotationEntry>& entries) {
    std::vector<CaptureAnnotation> annotations;
    for (const auto& e : entries) annotations.push_back(e.annotation);
    return annotations;
}

std::unordered_set<platform::Uuid> maskIDsOf(const std::vector<EraserMask>& masks) {
    std::unordered_set<platform::Uuid> ids;
    for (const EraserMask& m : masks) ids.insert(m.id);
    return ids;
}

// An in-place edit in one direction: the annotation with `from`'s id becomes `to` (it keeps
// its id, so the eraser masks that list it still do).
HistoryStepResult replaceInPlace(AnnotationDocument& document, const CaptureAnnotation& from,
                                 const CaptureAnnotation& to) {
    // An id no longer in the document leaves it untouched: the result names both kinds but has no
    // index to select and keeps changedInPlace false.
    const std::optional<size_t> index = document.indexOf(from.id);
    if (!index) return {{from.kind, to.kind}, std::nullopt, std::nullopt};
    document.replaceAnnotation(*index, to);
    // Both versions are passed so that an edit which moves a number mark from group A to group B
    // reports A and B. For other kinds the set is present but empty.
    return {{from.kind, to.kind}, index, numberSequenceGroupIDs({from, to}), true};
}

}  // namespace

// ---- the whole document of a watermark change ----

HistoryStepResult AnnotationHistoryEntry::Watermark::apply(AnnotationDocument& document) const {
    document.setAnnotations(after);
    document.setEraserMasks(afterMasks);
    return {{CaptureAnnotationKind::watermark}, std::nullopt, std::nullopt};
}

HistoryStepResult AnnotationHistoryEntry::Watermark::revert(AnnotationDocument& document) const {
    document.setAnnotations(before);
    document.setEraserMasks(beforeMasks);
    return {{CaptureAnnotationKind::watermark}, std::nullopt, std::nullopt};
}

// ---- one annotation added ----

HistoryStepResult AnnotationHistoryEntry::Add::apply(AnnotationDocument& document) const {
    // Clamped to the end of the list: a recorded index of 5 in a document of three inserts at 3,
    // and the same 3 is offered for selection.
    const size_t at = std::min(index, document.annotations.size());
    document.insertAnnotation(at, annotation);
    return {{annotation.kind}, at, numberSequenceGroupIDs({annotation})};
}

// Removes the annotation at its recorded place, or the last one when the list is shorter now;
// the annotation that is last afterwards is offered for selection.
HistoryStepResult AnnotationHistoryEntry::Add::revert(AnnotationDocument& document) const {
    auto& annotations = document.annotations;
    if (!annotations.empty())
        document.eraseAnnotation(index < annotations.size() ? index : annotations.size() - 1);
    // Read after the erase: three annotations before leave two, so index 1 is offered. The empty
    // case is split off because size() - 1 on an unsigned zero would wrap to a huge index.
    const std::optional<size_t> last =
        annotations.empty() ? std::nullopt : std::optional(annotations.size() - 1);
    return {{annotation.kind}, last, numberSequenceGroupIDs({annotation})};
}

// ---- one annotation deleted ----

HistoryStepResult AnnotationHistoryEntry::Delete::apply(AnnotationDocument& document) const {
    document.eraseAnnotation(index);
    document.reapplyEraserMaskRemoval(masks, {annotation.id});
    return {{annotation.kind}, std::nullopt, numberSequenceGroupIDs({annotation})};
}

HistoryStepResult AnnotationHistoryEntry::Delete::revert(AnnotationDocument& document) const {
    const size_t at = std::min(index, document.annotations.size());
    document.insertAnnotation(at, annotation);
    document.restoreEraserMasks(masks);
    return {{annotation.kind}, at, numberSequenceGroupIDs({annotation})};
}

// ---- several annotations deleted at once ----

// Removed from the highest index down, so the recorded indices stay right; the masks lose the
// ids, or all go with the last annotation.
HistoryStepResult AnnotationHistoryEntry::DeleteMany::apply(AnnotationDocument& document) const {
    auto sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.index > b.index; });
    // With entries at 1 and 3, erasing 3 first leaves 1 valid; erasing 1 first would have moved
    // the other annotation down to 2.
    for (const auto& e : sorted) document.eraseAnnotation(e.index);
    if (!document.annotations.empty()) {
        std::unordered_set<platform::Uuid> ids;
        for (const auto& e : entries) ids.insert(e.annotation.id);
        document.reapplyEraserMaskRemoval(masks, ids);
    } else {
        document.removeEraserMasksByID(maskIDsOf(masks));
    }
    return {kindsOfDeleted(entries), std::nullopt, numberSequenceGroupIDs(annotationsOfDeleted(entries))};
}

// Put back from the lowest index up, each at its recorded place.
HistoryStepResult AnnotationHistoryEntry::DeleteMany::revert(AnnotationDocument& document) const {
    auto sorted = entries;
    // Going up matters for the positions: into a remaining list of two, 1 goes in first and makes
    // it three long, so that 3 is then a valid end position.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    for (const auto& e : sorted) document.insertAnnotation(e.index, e.annotation);
    document.restoreEraserMasks(masks);
    return {kindsOfDeleted(entries), std::nullopt, numberSequenceGroupIDs(annotationsOfDeleted(entries))};
}

// ---- an eraser rectangle ----

HistoryStepResult AnnotationHistoryEntry::AddEraserMask::apply(AnnotationDocument& document) const {
    document.addEraserMask(mask);
    return {document.kindsErasedBy(mask), std::nullopt, std::nullopt};
}

HistoryStepResult AnnotationHistoryEntry::AddEraserMask::revert(AnnotationDocument& document) const {
    document.removeEraserMasksByID({mask.id});
    // The kinds are worked out from the mask kept in the entry, so they can still be asked for
    // after it has left the document.
    return {document.kindsErasedBy(mask), std::nullopt, std::nullopt};
}

// ---- an annotation changed in place ----

HistoryStepResult AnnotationHistoryEntry::Edit::apply(AnnotationDocument& document) const {
    return replaceInPlace(document, before, after);
}

HistoryStepResult AnnotationHistoryEntry::Edit::revert(AnnotationDocument& document) const {
    return replaceInPlace(document, after, before);
}

// ---- entries and the history ----

HistoryStepResult AnnotationHistoryEntry::apply(AnnotationDocument& document) const {
    return std::visit([&](const auto& c) { return c.apply(document); }, change);
}

HistoryStepResult AnnotationHistoryEntry::revert(AnnotationDocument& document) const {
    return std::visit([&](const auto& c) { return c.revert(document); }, change);
}

// ---- moving with the selection ----

namespace {

// Visitor that moves an entry's copies by the document's own shifted rule. It has one overload per
// alternative of the variant, and a new alternative needs one here too, or the std::visit in shift
// does not compile.
struct EntryShift {
    const AnnotationDocument& document;
    double dx, dy;

    void annotation(CaptureAnnotation& a) const { a = document.shifted(std::move(a), dx, dy); }
    void annotations(std::vector<CaptureAnnotation>& list) const {
        for (CaptureAnnotation& a : list) annotation(a);
    }
    void masks(std::vector<EraserMask>& list) const {
        for (EraserMask& m : list) m = document.shifted(std::move(m), dx, dy);
    }

    // Both sides move, since undo writes the before lists and redo the after lists.
    void operator()(AnnotationHistoryEntry::Watermark& c) const {
        annotations(c.before);
        annotations(c.after);
        masks(c.beforeMasks);
        masks(c.afterMasks);
    }
    void operator()(AnnotationHistoryEntry::Add& c) const { annotation(c.annotation); }
    void operator()(AnnotationHistoryEntry::Delete& c) const {
        annotation(c.annotation);
        masks(c.masks);
    }
    void operator()(AnnotationHistoryEntry::DeleteMany& c) const {
        for (DeletedAnnotationEntry& e : c.entries) annotation(e.annotation);
        masks(c.masks);
    }
    void operator()(AnnotationHistoryEntry::AddEraserMask& c) const {
        c.mask = document.shifted(std::move(c.mask), dx, dy);
    }
    void operator()(AnnotationHistoryEntry::Edit& c) const {
        annotation(c.before);
        annotation(c.after);
    }
};

}  // namespace

void AnnotationHistoryEntry::shift(const AnnotationDocument& document, double dx, double dy) {
    std::visit(EntryShift{document, dx, dy}, change);
}

void AnnotationHistory::moveFrame(AnnotationDocument& document, platform::Point from, platform::Point to) {
    // Old corner minus new: when the corner goes from x 10 to x 30, dx is -20, so an annotation at
    // local 50 becomes 30 and stays at picture x 60.
    const double dx = from.x - to.x, dy = from.y - to.y;
    document.moveContents(dx, dy);
    if (dx == 0 && dy == 0) return;
    for (auto* list : {&undoEntries, &redoEntries})
        for (AnnotationHistoryEntry& entry : *list) entry.shift(document, dx, dy);
}

// ---- edits outside the commands ----

bool AnnotationHistory::extendNewestEdit(const CaptureAnnotation& after) {
    if (undoEntries.empty()) return false;
    auto* edit = std::get_if<AnnotationHistoryEntry::Edit>(&undoEntries.back().change);
    if (!edit || edit->after.id != after.id) return false;
    // Only the end moves and before stays: an edit from 10 to 12 that is extended with 15 becomes
    // one edit from 10 to 15. The redo list is left alone.
    edit->after = after;
    return true;
}

bool AnnotationHistory::forgetAdded(const platform::Uuid& id) {
    for (auto it = undoEntries.rbegin(); it != undoEntries.rend(); ++it) {
        const auto* add = std::get_if<AnnotationHistoryEntry::Add>(&it->change);
        if (add == nullptr || add->annotation.id != id) continue;
        // A reverse iterator's base() lies one element further on, so std::next(it).base() is the
        // forward iterator to the matched entry itself. The erase invalidates the iterators, hence
        // the return straight after it.
        undoEntries.erase(std::next(it).base());
        return true;
    }
    return false;
}

void AnnotationHistory::refreshAdded(const CaptureAnnotation& annotation) {
    for (auto it = undoEntries.rbegin(); it != undoEntries.rend(); ++it) {
        auto* add = std::get_if<AnnotationHistoryEntry::Add>(&it->change);
        if (add == nullptr || add->annotation.id != annotation.id) continue;
        // The recorded index stays; only the annotation is replaced, so that a redo after an undo
        // brings back the newer content.
        add->annotation = annotation;
        return;
    }
}

std::optional<CaptureAnnotation> AnnotationHistory::undoUnrecorded(AnnotationDocument& document) {
    std::optional<CaptureAnnotation> removed = document.removeLastAnnotation();
    // The size is read after the removal and so equals the place the annotation had: the last of
    // three was at 2, and two remain.
    if (removed) redoEntries.push_back({AnnotationHistoryEntry::Add{*removed, document.annotations.size()}});
    return removed;
}

void AnnotationHistory::record(AnnotationHistoryEntry entry) {
    undoEntries.push_back(std::move(entry));
    redoEntries.clear();
}

bool AnnotationHistory::step(Direction direction, AnnotationDocument& document,
                             const std::function<void(const HistoryStepResult&)>& settle) {
    const bool undoing = direction == Direction::undo;
    std::vector<AnnotationHistoryEntry>& from = undoing ? undoEntries : redoEntries;
    if (from.empty()) return false;
    // Moved out and popped before settle runs, because settle may call record, which can
    // reallocate the undo list and clears the redo list. A reference into either could dangle.
    AnnotationHistoryEntry entry = std::move(from.back());
    from.pop_back();
    // Pushing the entry only after this call also keeps an undone entry on the redo list when
    // settle records something, since record clears that list.
    settle(undoing ? entry.revert(document) : entry.apply(document));
    (undoing ? redoEntries : undoEntries).push_back(std::move(entry));
    return true;
}

}  // namespace tarnix
