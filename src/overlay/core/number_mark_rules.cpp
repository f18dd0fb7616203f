/*
 * Numbers the marks of each group by their order in the annotation vector, until a group turns
 * manual. A group counts as manual as soon as one of its number-type marks carries the flag, and
 * renumbering clears the flag, so a caller that wants hand-set numbers to survive must not
 * renumber that group. The last two functions turn typed text into a number within the limits.
 */
#include "overlay/core/number_mark_rules.h"

#include <algorithm>
#include <charconv>

#include "overlay/core/overlay_layer_geometry.h"

namespace tarnix::number_marks {

using platform::Point;
using platform::Rect;

// A mark with no type set counts as a number.
bool isNumberTypeMark(const CaptureAnnotation& a) {
    return a.kind == CaptureAnnotationKind::numberSequence &&
           a.numberMarkType.value_or(CaptureNumberMarkType::number) == CaptureNumberMarkType::number;
}

int displayedNumber(const CaptureAnnotation& a) {
    return std::clamp(a.numberSequenceIndex.value_or(1), kMinimumNumber, kMaximumNumber);
}

bool isGroupManual(const std::vector<CaptureAnnotation>& annotations, const GroupID& group) {
    return std::ranges::any_of(annotations, [&](const CaptureAnnotation& a) {
        return isNumberTypeMark(a) && a.numberSequenceGroupID == group && a.numberSequenceIsManual;
    });
}

// Numbers follow vector order: indexes 4, 7, 7 become 1, 2, 3. Past the maximum, the remaining
// marks all share it.
bool renumberGroup(std::vector<CaptureAnnotation>& annotations, const GroupID& group) {
    bool changed = false;
    int counter = 1;
    for (auto& a : annotations) {
        if (a.kind != CaptureAnnotationKind::numberSequence) continue;
        std::optional<int> number;
        // Sequence marks of another type lose their index and manual flag whatever their group,
        // because the group is compared for number types only.
        if (isNumberTypeMark(a)) {
            if (a.numberSequenceGroupID != group) continue;
            number = std::min(counter++, kMaximumNumber);
        }
        // Compared before the two assignments below, which would hide the difference.
        if (a.numberSequenceIndex != number || a.numberSequenceIsManual) changed = true;
        a.numberSequenceIndex = number;
        a.numberSequenceIsManual = false;
    }
    return changed;
}

bool markGroupManual(std::vector<CaptureAnnotation>& annotations, const GroupID& group) {
    bool changed = false;
    for (auto& a : annotations) {
        if (!isNumberTypeMark(a) || a.numberSequenceGroupID != group || a.numberSequenceIsManual) continue;
        a.numberSequenceIsManual = true;
        changed = true;
    }
    return changed;
}

// Gaps are not filled: 1, 2, 5 gives 6. A mark without an index counts as 0 here, and an empty
// group starts at the minimum.
int nextNumber(const std::vector<CaptureAnnotation>& annotations, const GroupID& group,
               std::optional<size_t> excluded) {
    int highest = 0;
    for (size_t i = 0; i < annotations.size(); ++i) {
        const auto& a = annotations[i];
        if (i == excluded || !isNumberTypeMark(a) || a.numberSequenceGroupID != group) continue;
        highest = std::max(highest, a.numberSequenceIndex.value_or(0));
    }
    return std::clamp(highest + 1, kMinimumNumber, kMaximumNumber);
}

GroupIDSet numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations) {
    GroupIDSet groups;
    for (const auto& a : annotations)
        if (isNumberTypeMark(a)) groups.insert(a.numberSequenceGroupID);
    return groups;
}

namespace {}  // namespace

// A manual group may step to any number within the limits. An automatic one may step only onto a
// number another mark of the group holds: with 1, 2, 3, the mark 3 can go down but not up.
bool canStep(const std::vector<CaptureAnnotation>& annotations, size_t index, int delta) {
    if (index >= annotations.size() || !isNumberTypeMark(annotations[index])) return false;
    const auto& mark = annotations[index];
    const int target = mark.numberSequenceIndex.value_or(1) + delta;
    if (isGroupManual(annotations, mark.numberSequenceGroupID))
        return target >= kMinimumNumber && target <= kMaximumNumber;
    for (size_t i = 0; i < annotations.size(); ++i) {
        const auto& other = annotations[i];
        if (i != index && isNumberTypeMark(other) &&
            other.numberSequenceGroupID == mark.numberSequenceGroupID &&
            other.numberSequenceIndex.value_or(1) == target)
            return true;
    }
    return false;
}

namespace {

// True for empty text, so callers check for that themselves.
bool allDigits(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<DigitInsertion> insertDigits(const std::string& draft, size_t caret, const std::string& typed) {
    if (typed.empty() || !allDigits(typed)) return std::nullopt;
    // std::string::insert throws when the position lies beyond the end.
    caret = std::min(caret, draft.size());
    std::string copy = draft;
    copy.insert(caret, typed);
    // Three digits at most, so the parse below cannot overflow.
    if (copy.size() > 3 || !allDigits(copy)) return std::nullopt;
    int parsed = 0;
    std::from_chars(copy.data(), copy.data() + copy.size(), parsed);
    DigitInsertion result;
    result.value = std::clamp(parsed, kMinimumNumber, kMaximumNumber);
    result.text = std::to_string(result.value);
    // When clamping or a dropped leading zero rewrites the text, the old offset no longer fits and
    // the caret goes to the end: "0" typed before "5" gives "05", shown as "5".
    result.caret = result.text == copy ? caret + typed.size() : result.text.size();
    return result;
}

// Empty text commits as 1; a lone sign, zero, a negative or a non-digit gives no number. "+012"
// gives 12.
std::optional<int> committedNumber(const std::string& draft) {
    if (draft.empty()) return 1;
    std::string_view digits = draft;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !allDigits(digits)) return std::nullopt;
    // Long runs of digits are positive and far above the limit.
    const size_t significant = digits.find_first_not_of('0');
    if (significant == std::string_view::npos) return std::nullopt;  // zero
    if (negative) return std::nullopt;
    // Leading zeros are not counted. Returning early matters because from_chars leaves the value
    // at 0 when the digits overflow an int.
    if (digits.size() - significant > 3) return kMaximumNumber;
    int value = 0;
    std::from_chars(digits.data() + significant, digits.data() + digits.size(), value);
    return std::min(value, kMaximumNumber);
}

}  // namespace tarnix::number_marks
