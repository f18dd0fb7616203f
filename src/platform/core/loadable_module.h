#pragma once
// Code that needs large libraries (the text and QR-code recognisers on Tesseract and ZXing)
// lives in modules of its own, loaded on first use rather than at launch: every library the
// executable links is loaded and relocated before `main`, and these would make up half of them.
//
// A module is a shared object `<name>.so` found beside the executable (the build tree) or in
// `libexec/tarnix` of the install tree (beside the update helper: the self-update accepts a
// tree with nothing but bin, libexec and share at its top). It links none of tarnix's own libraries:
// what it calls of them (the platform's images, threads, log, the application's stop flag) is
// the executable's own code, exported by the executable, so both share one copy of that state.
// A module is loaded once and stays loaded for the rest of the process.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::platform {

// The address of `symbol` in the module `name`, loading the module on first use. Fails with
// a sentence that says why (no such module in the folders searched, a library or symbol it
// needs missing, the symbol missing), which is also written to the system log.
std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol);

// The same in the given folders, searched in order (tests).
std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol,
                                               const std::vector<std::filesystem::path>& folders);

// The address of `symbol` in the system library `soname` ("libzip.so.4"), loaded on first use
// for C libraries called through a few functions (the support archive's libzip, the sound
// server's libcanberra). Fails as moduleSymbol does.
std::expected<void*, std::string> librarySymbol(const char* soname, const char* symbol);

// The same as a function pointer of the declared type (`decltype(&zip_open)`); nothing when
// the library or the function is missing (logged).
template <class Function>
Function libraryFunction(const char* soname, const char* symbol) {
    const auto address = librarySymbol(soname, symbol);
    return address ? reinterpret_cast<Function>(*address) : nullptr;
}

// Where modules are looked for: the executable's folder, then ../libexec/tarnix from it.
std::vector<std::filesystem::path> moduleFolders();

}  // namespace tarnix::platform
