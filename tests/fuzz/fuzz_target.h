#pragma once
// A fuzz target: a function that takes any bytes and must neither crash, hang, trip a
// sanitizer nor break one of its own checks. In a fuzz program (TARNIX_FUZZ_PROGRAM, one
// target each) it is libFuzzer's entry; in the unit-test build it is registered by name, and
// fuzz_crashers_test feeds it every input kept in tests/fuzz/crashers/<name>/.
//
//   TARNIX_FUZZ_TARGET(help_document) { decodeHelpDocument(fuzz::chars(input)); }

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tarnix::fuzz {

using Target = void (*)(std::span<const uint8_t> input);

// Every target of the program, by name.
std::map<std::string, Target>& targets();

struct Registration {
    Registration(const char* name, Target target) { targets()[name] = target; }
};

inline std::string_view text(std::span<const uint8_t> input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}
inline std::span<const char> chars(std::span<const uint8_t> input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// A property the target checks on what the parser gave: when it fails, the input is reported
// as a finding (the process aborts with the message).
void check(bool condition, const char* what);

// A private folder for the targets that go through files, made once per process and removed
// at its exit.
const std::string& scratchFolder();

}  // namespace tarnix::fuzz

#ifdef TARNIX_FUZZ_PROGRAM
#define TARNIX_FUZZ_TARGET(name)                                              \
    static void tarnixFuzz_##name(std::span<const uint8_t> input);            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        tarnixFuzz_##name(std::span<const uint8_t>(data, size));              \
        return 0;                                                             \
    }                                                                         \
    static void tarnixFuzz_##name(std::span<const uint8_t> input)
#else
#define TARNIX_FUZZ_TARGET(name)                                                                       \
    static void tarnixFuzz_##name(std::span<const uint8_t> input);                                     \
    static const ::tarnix::fuzz::Registration tarnixFuzzRegistration_##name(#name, tarnixFuzz_##name); \
    static void tarnixFuzz_##name(std::span<const uint8_t> input)
#endif
