#pragma once
// Reading JSON numbers the way the stored records are typed: an integer member accepts an
// integral number (50 or 50.0) that fits the target type, nothing else.

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/json_nesting.h"

namespace tarnix::json_values {

template <class Int>
std::optional<Int> integer(const nlohmann::json& value) {
    using Limits = std::numeric_limits<Int>;
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > uint64_t(Limits::max())) return std::nullopt;
        return Int(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < int64_t(Limits::min()) || (v > 0 && uint64_t(v) > uint64_t(Limits::max())))
            return std::nullopt;
        return Int(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
        if (v < double(Limits::min()) || v >= std::ldexp(1.0, Limits::digits)) return std::nullopt;
        return Int(v);
    }
    return std::nullopt;
}

inline std::optional<double> number(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

// Parses without exceptions; absent for text that is not JSON or nests too deeply to be
// walked safely.
inline std::optional<nlohmann::json> parse(std::string_view text) {
    if (!platform::jsonNestingWithinLimit(text)) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Compact text; absent when a string is not valid UTF-8.
template <class Json>
std::optional<std::string> dump(const Json& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace tarnix::json_values
