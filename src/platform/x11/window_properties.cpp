/*
 * Decodes raw property bytes into owned values, so results outlive the reply they came from; it
 * makes no X calls.
 */
#include "platform/x11/window_properties.h"

#include <cstring>

namespace tarnix::platform {

std::vector<uint32_t> propertyCardinals(uint8_t format, std::span<const uint8_t> value) {
    if (format != 32) return {};
    // Division drops a trailing partial word: 10 bytes give 2 items.
    std::vector<uint32_t> items(value.size() / 4);
    // Copied byte-wise: the reply's bytes need not be aligned for 32-bit reads.
    if (!items.empty()) std::memcpy(items.data(), value.data(), items.size() * 4);
    return items;
}

std::optional<std::string> propertyText(uint8_t format, uint32_t type, std::span<const uint8_t> value) {
    if (format != 8 || type == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

std::optional<std::string> wmClassName(std::string_view wmClass) {
    const size_t split = wmClass.find('\0');
    if (split == std::string_view::npos) return std::nullopt;
    const std::string_view rest = wmClass.substr(split + 1);
    // A missing closing NUL is tolerated, as find then gives npos and substr takes the rest.
    return std::string(rest.substr(0, rest.find('\0')));
}

}  // namespace tarnix::platform
