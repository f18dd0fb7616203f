#pragma once
// The values of window properties that other X clients write, decoded from the bytes of a
// property reply: whatever a client wrote, of whatever length or format, the result is a
// bounded value and nothing is read outside the bytes given.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::platform {

// A 32-bit-format property (CARDINAL, WINDOW and ATOM lists) as its items in the host's byte
// order, one per whole 4-byte word; none for any other format.
std::vector<uint32_t> propertyCardinals(uint8_t format, std::span<const uint8_t> value);

// An 8-bit-format property (STRING, UTF8_STRING) as its bytes; none for another format or an
// unset property (type None, 0).
std::optional<std::string> propertyText(uint8_t format, uint32_t type, std::span<const uint8_t> value);

// The class part of WM_CLASS, which holds the instance name and the class name, each ended by
// a NUL; none without a class part.
std::optional<std::string> wmClassName(std::string_view wmClass);

}  // namespace tarnix::platform
