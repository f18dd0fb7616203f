#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "platform/system_log.h"

namespace tarnix::platform {

namespace {

std::expected<void*, std::string> failModuleLoad(std::string reason) {
    systemLog("tarnix could not load a module: " + reason, SystemLogLevel::error);
    return std::unexpected(std::move(reason));
}

}  // namespace

std::vector<std::filesystem::path> moduleFolders() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    const std::filesystem::path folder = executable.parent_path();
    return {folder, (folder / ".." / "lib" / "tarnix").lexically_normal()};
}

std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol) {
    return moduleSymbol(name, symbol, moduleFolders());
}

std::expected<void*, std::string> moduleSymbol(std::string_view name, const char* symbol,
                                               const std::vector<std::filesystem::path>& folders) {
    // dlerror's text is per thread, but two threads loading at once would each read the
    // other's: one load at a time.
    static std::mutex loading;
    const std::lock_guard lock(loading);
    const std::string fileName = std::string(name) + ".so";
    for (const auto& folder : folders) {
        const std::filesystem::path file = folder / fileName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        // Every symbol resolved now: a missing one fails here, not as a crash at its first call.
        // Local: the module's own names never stand in for the executable's.
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            return failModuleLoad(file.string() + ": " + (reason ? reason : "cannot be loaded"));
        }
        ::dlerror();
        void* address = ::dlsym(handle, symbol);
        if (!address) return failModuleLoad(file.string() + " has no " + symbol);
        return address;
    }
    std::string searched;
    for (const auto& folder : folders) searched += (searched.empty() ? "" : ", ") + folder.string();
    return failModuleLoad(fileName + " not found (looked in " + (searched.empty() ? "no folder" : searched) + ")");
}

}  // namespace tarnix::platform
