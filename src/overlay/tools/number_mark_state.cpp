// The numbering of number marks across tool switches.

#include "overlay/tools/number_mark_state.h"

namespace tarnix {

// Finds the next number from the first source that has one: a pending restart, the number stored
// for the current group, then a scan of the marks.
int NumberMarkState::nextSequenceNumber(const std::vector<CaptureAnnotation>& annotations,
                                        std::optional<size_t> excludingIndex, bool usingCache) {
    if (usingCache) {
        if (nextNumberAfterRestart_) return *nextNumberAfterRestart_;
        for (const auto& [group, number] : nextNumberByGroup_)
            if (group == currentGroup_) return number;
    }
    // The excluded index is ignored with the cache, so a stored number covers the whole group.
    const int next =
        number_marks::nextNumber(annotations, currentGroup_, usingCache ? std::nullopt : excludingIndex);
    if (usingCache) nextNumberByGroup_.emplace_back(currentGroup_, next);
    return next;
}

}  // namespace tarnix
