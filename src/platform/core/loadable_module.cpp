#include "platform/core/loadable_module.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "platform/core/system_log.h"

namespace tarnix::platform {

namespace {

std::expected<void*, std::string> failLibraryLoad(std::string reason) {
    systemLog("tarnix could not load a library: " + reason, SystemLogLevel::error);
    return std::unexpected(std::move(reason));
}

// dlerror's text is per thread, but two threads loading at once would each read the other's:
// one load at a time.
std::mutex& loadingMutex() {
    static std::mutex loading;
    return loading;
}

// RTLD_NOW: a missing symbol fails here, not as a crash at its first call; RTLD_LOCAL: the
// object's names are reached through its handle only and never stand in for the executable's.
std::expected<void*, std::string> loadedSymbol(const std::string& file, const char* symbol) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return failLibraryLoad(file + ": " + (reason ? reason : "cannot be loaded"));
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (!address) return failLibraryLoad(file + " has no " + symbol);
    return address;
}

}  // namespace

std::vector<std::filesystem::path> moduleFolders() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    const std::filesystem::path folder = executable.parent_path();
    return {folder, (folder / ".." / "libexec" / "tarnix").lexically_normal()};
}

std::expected<void*, std::string> librarySymbol(const char* soname, const char* symbol) {
    const std::lock_guard lock(loadingMutex());
    return loadedSymbol(soname, symbol);
}

std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol) {
    return moduleSymbol(name, symbol, moduleFolders());
}

std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol,
                                               const std::vector<std::filesystem::path>& folders) {
    const std::lock_guard lock(loadingMutex());
    const std::string fileName = std::string(name) + ".so";
    for (const auto& folder : folders) {
        const std::filesystem::path file = folder / fileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return loadedSymbol(file.string(), symbol);
    }
    std::string searched;
    for (const auto& folder : folders) searched += (searched.empty() ? "" : ", ") + folder.string();
    return failLibraryLoad(fileName + " not found (looked in " + (searched.empty() ? "no folder" : searched) +
                           ")");
}

}  // namespace tarnix::platform
