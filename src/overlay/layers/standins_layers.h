#pragma once
// Free functions the layer passes call before their owners' own land.

#include <string>

#include "platform/image.h"

namespace tarnix {

// The key of a background in the redaction caches ("bg:WxH" of its point size).
std::string backgroundCacheKey(const platform::Image& background);  // stand-in until redaction lands

}  // namespace tarnix
