#pragma once
// Overflow-checked integer arithmetic for image sizes, byte counts and offsets.
//
// The compiler builtins compute the exact mathematical result of operands of any integer
// types and report whether it fits the result type, so `int` widths and heights are
// effectively widened before they are multiplied. Every size computation in the code base
// goes through these instead of hand-written guards.

#include <concepts>
#include <cstdint>
#include <optional>

namespace tarnix::platform {

// a * b as R, or nothing when the exact product does not fit in R.
template <std::integral R = int64_t, std::integral A, std::integral B>
constexpr std::optional<R> checkedMul(A a, B b) {
    R result{};
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// a * b * c as R, or nothing when any step does not fit.
template <std::integral R = int64_t, std::integral A, std::integral B, std::integral C>
constexpr std::optional<R> checkedMul(A a, B b, C c) {
    auto ab = checkedMul<R>(a, b);
    if (!ab) return std::nullopt;
    return checkedMul<R>(*ab, c);
}

// a + b as R, or nothing when the exact sum does not fit in R.
template <std::integral R = int64_t, std::integral A, std::integral B>
constexpr std::optional<R> checkedAdd(A a, B b) {
    R result{};
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// a - b as R, or nothing when the exact difference does not fit in R.
template <std::integral R = int64_t, std::integral A, std::integral B>
constexpr std::optional<R> checkedSub(A a, B b) {
    R result{};
    if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// value converted to R, or nothing when it does not fit.
template <std::integral R, std::integral V>
constexpr std::optional<R> checkedCast(V value) {
    R result{};
    if (__builtin_add_overflow(value, 0, &result)) return std::nullopt;
    return result;
}

}  // namespace tarnix::platform
