#pragma once
// What the number marks keep from opening to closing, whatever tool is on: the numbering (the
// current group, the number the next mark gets after a restart, and the next number of each
// group found since the document last changed), the mark whose controls the pointer reveals,
// and whether the selected mark follows the options toolbar's type list. The overlay view holds
// the one object and hands it to the number tool when it is made.
//
// Indices are indices of the document's annotations. Main thread only.

#include <optional>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/number_mark_rules.h"

namespace tarnix {

class NumberMarkState {
  public:
    // The group the next mark joins.
    const number_marks::GroupID& currentNumberSequenceGroupID() const { return currentGroup_; }
    // The next mark joins a group and is numbered after its marks (any restart forgotten).
    void continueGroup(const number_marks::GroupID& group) {
        currentGroup_ = group;
        nextNumberAfterRestart_.reset();
    }
    // A restart of the numbering: the next mark joins a new group with the given number.
    void restartGroup(const number_marks::GroupID& group, int nextNumber) {
        currentGroup_ = group;
        nextNumberAfterRestart_ = nextNumber;
    }
    // The number the next mark gets after a restart, while the restarted group goes on.
    std::optional<int> nextNumberSequenceIndexAfterReset() const { return nextNumberAfterRestart_; }
    void setNextNumberSequenceIndexAfterReset(std::optional<int> number) { nextNumberAfterRestart_ = number; }

    // The number the next mark of the current group gets: 1 + the highest number among the
    // group's numbered marks (check and cross marks do not count), at most 999. With the cache,
    // a restart of the numbering wins, then the number found since the last change; without it
    // the mark at the excluded index is left out and nothing is stored.
    int nextSequenceNumber(const std::vector<CaptureAnnotation>& annotations,
                           std::optional<size_t> excludingIndex, bool usingCache);
    // The document changed: the numbers found are stale.
    void annotationsDidChange() { nextNumberByGroup_.clear(); }

    // The mark whose controls the pointer reveals, none while none is.
    std::optional<size_t> revealedNumberControlsIndex() const { return revealedControlsIndex_; }
    void setRevealedNumberControlsIndex(std::optional<size_t> index) { revealedControlsIndex_ = index; }
    // Whether the selected mark takes the type chosen in the options toolbar (a mark just placed
    // does not; a mark selected afterwards does).
    bool selectedNumberAnnotationCanFollowTypeDropdown() const { return selectedFollowsTypeList_; }
    void setSelectedNumberAnnotationCanFollowTypeDropdown(bool follows) {
        selectedFollowsTypeList_ = follows;
    }

  private:
    number_marks::GroupID currentGroup_;
    std::optional<int> nextNumberAfterRestart_;
    std::vector<std::pair<number_marks::GroupID, int>> nextNumberByGroup_;
    std::optional<size_t> revealedControlsIndex_;
    bool selectedFollowsTypeList_ = false;
};

}  // namespace tarnix
