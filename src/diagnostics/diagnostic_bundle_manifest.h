#pragma once
// What the support archive says about the application and the system, and the product
// facts it is made from. "manifest.json" is this record pretty-printed with its members
// sorted by key and `generatedAt` as "2025-03-04T09:05:07Z".

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/bundle.h"
#include "platform/core/date.h"

namespace tarnix {

struct DiagnosticApplicationInfo {
    std::string version;
    std::string build;

    // The bundle's short version string and build number; "0.0.0" and "0" when missing.
    static DiagnosticApplicationInfo fromBundle(const platform::Bundle& bundle);

    friend bool operator==(const DiagnosticApplicationInfo&, const DiagnosticApplicationInfo&) = default;
};

struct DiagnosticSystemInfo {
    // The operating system: the distribution's human-readable name (os-release's PRETTY_NAME)
    // and the kernel, "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
    std::string osVersion;
    // The processor architecture the program was built for, named as `uname -m` names it
    // ("x86_64", "aarch64", "i686", "armv7l", "riscv64", "ppc64le", "s390x").
    std::string architecture;

    static DiagnosticSystemInfo current();
    // PRETTY_NAME of an os-release text (quotes and escapes removed), else NAME plus
    // VERSION, else nothing.
    static std::optional<std::string> prettyNameFromOSRelease(std::string_view text);
    // The distribution's name and the kernel ("Linux 6.1.0"), either of them when the other
    // is unknown, "Linux" when both are.
    static std::string osVersionText(const std::optional<std::string>& distribution,
                                     const std::optional<std::string>& kernel);
    static std::string buildArchitecture();

    friend bool operator==(const DiagnosticSystemInfo&, const DiagnosticSystemInfo&) = default;
};

struct DiagnosticBundleManifest {
    int schemaVersion = 1;
    platform::Date generatedAt;
    std::string appVersion;
    std::string appBuild;
    std::string osVersion;  // written as "osVersion"; archives that name it "macOSVersion" still read
    std::string architecture;
    int logFileCount = 0;

    friend bool operator==(const DiagnosticBundleManifest&, const DiagnosticBundleManifest&) = default;

    std::string encoded() const;
    // Every key is required.
    static std::optional<DiagnosticBundleManifest> decode(std::string_view text);
};

}  // namespace tarnix
