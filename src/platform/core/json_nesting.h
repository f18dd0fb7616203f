#pragma once
// How deeply a JSON text nests, measured on the text before it is parsed. The parser and
// the code that copies, walks or redacts a parsed value recurse once per level, so a text
// nested deeper than the limit is refused unread: a hostile or damaged file cannot exhaust
// the stack.

#include <string_view>

namespace tarnix::platform {

inline constexpr int kMaximumJsonNesting = 512;

// False when an array or object in `text` opens more than `maximumDepth` levels deep;
// brackets inside strings do not count. Text that is not JSON may pass: the parser still
// judges it.
bool jsonNestingWithinLimit(std::string_view text, int maximumDepth = kMaximumJsonNesting);

}  // namespace tarnix::platform
