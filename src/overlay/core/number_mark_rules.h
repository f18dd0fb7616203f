#pragma once
// The numbering rules of number marks, on a plain annotation list: which marks carry a
// number, which groups are manual, renumbering, the next number of a group, and the layout
// of the five controls around a selected mark. The overlay view's number tool is thin glue
// over these.
//
// Groups: marks without a group identifier form one group of their own; two absent
// identifiers are equal, an absent and a present one differ (std::optional's equality).

#include <optional>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/annotation_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix::number_marks {

using GroupID = std::optional<platform::Uuid>;

inline constexpr int kMinimumNumber = 1;
inline constexpr int kMaximumNumber = 999;

// A numberSequence annotation whose type is number or absent (check and cross carry none).
bool isNumberTypeMark(const CaptureAnnotation& annotation);
// The number a mark shows: its index limited to 1...999, 1 when absent.
int displayedNumber(const CaptureAnnotation& annotation);

// True when some number-type mark of the group has its manual flag set.
bool isGroupManual(const std::vector<CaptureAnnotation>& annotations, const GroupID& group);
// Numbers the group's number-type marks 1, 2, 3 ... in list order (clearing their manual
// flag) and takes number and manual flag off every check and cross mark. Answers whether
// anything changed.
bool renumberGroup(std::vector<CaptureAnnotation>& annotations, const GroupID& group);
// Sets the manual flag on every number-type mark of the group; answers whether anything changed.
bool markGroupManual(std::vector<CaptureAnnotation>& annotations, const GroupID& group);
// 1 + the highest number among the group's number-type marks (absent counts 0), at most 999;
// the mark at `excluded` does not count.
int nextNumber(const std::vector<CaptureAnnotation>& annotations, const GroupID& group,
               std::optional<size_t> excluded = std::nullopt);

// The groups of the number-type marks of a list (the absent identifier is a member like any
// other; check and cross marks contribute nothing).
struct GroupIDHash {
    size_t operator()(const GroupID& id) const noexcept {
        return id ? std::hash<platform::Uuid>{}(*id) : 0x9e3779b97f4a7c15ull;
    }
};
using GroupIDSet = std::unordered_set<GroupID, GroupIDHash>;
GroupIDSet numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations);

// The controls around a selected mark, in hit-test order.
using Control = ::tarnix::NumberMarkControl;
inline constexpr Control kAllControls[] = {Control::remove, Control::resize, Control::increment,
                                           Control::decrement, Control::restartNumbering};

// Whether a mark at `index` could step by delta: manual groups to any number 1...999, automatic
// groups only onto a number another mark of the group has.
bool canStep(const std::vector<CaptureAnnotation>& annotations, size_t index, int delta);

// The typed-digit rule of in-place editing: the draft with `typed` inserted at the caret, when
// the result is at most three digits; the value limited to 1...999 and the text it is written
// back as. None when the result is refused.
struct DigitInsertion {
    std::string text;
    int value = 1;
    size_t caret = 0;
};
std::optional<DigitInsertion> insertDigits(const std::string& draft, size_t caret, const std::string& typed);
// The commit rule: a decimal integer with an optional sign; positive values become the number
// (at most 999), the empty draft gives 1, anything else leaves the number as it is.
std::optional<int> committedNumber(const std::string& draft);

}  // namespace tarnix::number_marks

namespace tarnix {
// The caret of a number mark whose digits are typed in place: after the first caretIndex
// characters of the text centred in the badge (view rectangle), kept inside its edges.
std::optional<platform::Rect> numberMarkCaretRect(const platform::Rect& badge, const std::string& text,
                                                  size_t caretIndex);
}  // namespace tarnix
