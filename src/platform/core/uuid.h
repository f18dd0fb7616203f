#pragma once
// Random (version 4) UUIDs, printed 8-4-4-4-12 in upper or lower case.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::platform {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);  // either case

    std::string uppercaseString() const;  // the canonical form: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string lowercaseString() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace tarnix::platform

template <>
struct std::hash<tarnix::platform::Uuid> {
    size_t operator()(const tarnix::platform::Uuid& u) const noexcept;
};
