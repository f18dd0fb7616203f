/*
 * Collects the application and system facts for the support archive and converts the manifest to
 * JSON and back. current() reads an os-release file and uname(), passes the first through
 * prettyNameFromOSRelease() and joins both with osVersionText(). A source that cannot be read only
 * shortens the text. encoded() writes through diagnostic_json, and decode() gives a manifest only
 * when each field is present with the right type.
 */
#include "diagnostics/diagnostic_bundle_manifest.h"

#include <sys/utsname.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "diagnostics/diagnostic_json.h"
#include "platform/core/json_nesting.h"

namespace tarnix {

namespace {

// The value of one os-release assignment: shell-style quotes and backslash escapes removed.
std::string unquoted(std::string_view value) {
    // A lone quote is both the first and the last character, so the length test keeps it as text
    // instead of taking it for a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        // Skips the backslash and takes the next character literally: a\"b becomes a"b. A
        // backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        result += value[i];
    }
    return result;
}

std::optional<std::string> readText(const char* path) {
    std::ifstream stream(path);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

DiagnosticApplicationInfo DiagnosticApplicationInfo::fromBundle(const platform::Bundle& bundle) {
    return {bundle.infoValue(platform::Bundle::kShortVersionKey).value_or("0.0.0"),
            bundle.infoValue(platform::Bundle::kVersionKey).value_or("0")};
}

std::optional<std::string> DiagnosticSystemInfo::prettyNameFromOSRelease(std::string_view text) {
    std::optional<std::string> prettyName, name, version;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // The split is at the first equals sign, so a value may hold more of them: NAME="a=b"
        // gives a=b.
        if (equals == std::string::npos || line.starts_with('#')) continue;
        const std::string key = line.substr(0, equals);
        std::string value = unquoted(std::string_view(line).substr(equals + 1));
        // An empty value counts as missing: PRETTY_NAME="" still falls back to NAME, and it does
        // not erase an earlier value. Of several non-empty assignments to one key the last wins.
        if (value.empty()) continue;
        if (key == "PRETTY_NAME") prettyName = std::move(value);
        if (key == "NAME") name = std::move(value);
        if (key == "VERSION") version = std::move(value);
    }
    if (prettyName) return prettyName;
    // NAME=Debian with VERSION="12" gives "Debian 12". VERSION without a NAME is not used.
    if (name) return version ? *name + " " + *version : *name;
    return std::nullopt;
}

// Decided by the macros of the compiler's target, so a 32-bit build running on a 64-bit kernel
// reports the 32-bit name.
std::string DiagnosticSystemInfo::buildArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7l";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return "ppc64le";
#elif defined(__s390x__)
    return "s390x";
#else
    return "unknown";
#endif
}

std::string DiagnosticSystemInfo::osVersionText(const std::optional<std::string>& distribution,
                                                const std::optional<std::string>& kernel) {
    if (distribution && kernel) return *distribution + ", " + *kernel;
    if (distribution) return *distribution;
    if (kernel) return *kernel;
    return "Linux";
}

DiagnosticSystemInfo DiagnosticSystemInfo::current() {
    std::optional<std::string> distribution;
    // The second path is tried when the first cannot be read and also when its text yields no
    // name.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto text = readText(path)) distribution = prettyNameFromOSRelease(*text);
        if (distribution) break;
    }
    std::optional<std::string> kernel;
    // When uname() fails the kernel stays unset, and osVersionText() leaves it out.
    if (utsname names{}; ::uname(&names) == 0) kernel = std::string(names.sysname) + " " + names.release;
    return {osVersionText(distribution, kernel), buildArchitecture()};
}

std::string DiagnosticBundleManifest::encoded() const {
    // The library's default object type keeps its members sorted by key, so the order of this list
    // has no effect on the output.
    const nlohmann::json json = {
        {"schemaVersion", schemaVersion}, {"generatedAt", diagnostic_json::iso8601Seconds(generatedAt)},
        {"appVersion", appVersion},       {"appBuild", appBuild},
        {"osVersion", osVersion},         {"architecture", architecture},
        {"logFileCount", logFileCount},
    };
    return diagnostic_json::write(json, true).value_or("{}");
}

std::optional<DiagnosticBundleManifest> DiagnosticBundleManifest::decode(std::string_view text) {
    // Must come before the parse, so that deeply nested text is turned away without being built
    // into a value.
    if (!platform::jsonNestingWithinLimit(text)) return std::nullopt;
    // With exceptions switched off, malformed text gives a discarded value, which is not an
    // object, so the next test refuses it along with arrays and scalars.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto string = [&](const char* key) -> std::optional<std::string> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto integer = [&](const char* key) -> std::optional<int> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<int>();
    };
    const auto version = integer("schemaVersion");
    const auto count = integer("logFileCount");
    const auto generated = string("generatedAt");
    // A missing date and one in another format both end up empty here and are refused together
    // below.
    const auto date = generated ? diagnostic_json::parseIso8601Seconds(*generated) : std::nullopt;
    const auto appVersion = string("appVersion"), appBuild = string("appBuild");
    // Archives written before the key had its present name call it "macOSVersion".
    const auto osVersion = json.contains("osVersion") ? string("osVersion") : string("macOSVersion");
    const auto architecture = string("architecture");
    if (!version || !count || !date || !appVersion || !appBuild || !osVersion || !architecture)
        return std::nullopt;
    return DiagnosticBundleManifest{*version,   *date,         *appVersion, *appBuild,
                                    *osVersion, *architecture, *count};
}

}  // namespace tarnix
