#pragma once
// Overflow-checked arithmetic for sizes, byte counts and offsets in the stitching engine.
// Every product or sum that could leave its type goes through these helpers instead of
// relying on signed wrap-around (which is undefined) or on hand-written guards.
//
// The engine builds on standard C++, zlib and threads alone and never links the platform
// layer, so it keeps this small copy of the platform's checked helpers rather than include
// from it; the two behave alike (compiler overflow builtins on the exact result).

#include <cstdint>
#include <optional>

namespace tarnix::stitch {

template <typename T, typename A, typename B>
constexpr std::optional<T> checkedMul(A a, B b) {
    T out{};
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

template <typename T, typename A, typename B>
constexpr std::optional<T> checkedAdd(A a, B b) {
    T out{};
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

template <typename T, typename A, typename B>
constexpr std::optional<T> checkedSub(A a, B b) {
    T out{};
    if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// value as T, or nothing when it does not fit (a length handed to zlib's 32-bit counts).
template <typename T, typename A>
constexpr std::optional<T> checkedCast(A value) {
    T out{};
    if (__builtin_add_overflow(value, 0, &out)) return std::nullopt;
    return out;
}

// Bytes of a width x height picture at 4 bytes per pixel, or nothing when it does not fit.
constexpr std::optional<int64_t> pixelBytes(int64_t width, int64_t height) {
    auto row = checkedMul<int64_t>(width, int64_t{4});
    if (!row) return std::nullopt;
    return checkedMul<int64_t>(*row, height);
}

}  // namespace tarnix::stitch
