/*
 * Turns the two strings compiled into the build into a configuration, or into nothing when either
 * is empty.
 */
#include "update/update_build_configuration.h"

namespace tarnix {

std::map<std::string, std::string> UpdateBuildConfiguration::parseKeyTable(const std::string& text) {
    std::map<std::string, std::string> table;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        // Entries without "=" or with an empty identifier are skipped. The first "=" splits, so
        // base64 padding survives: "k=AB==" gives "AB==". A repeated identifier keeps its last
        // value.
        if (const size_t equals = entry.find('='); equals != std::string::npos && equals > 0)
            table[entry.substr(0, equals)] = entry.substr(equals + 1);
        start = end + 1;
    }
    return table;
}

std::optional<UpdateBuildConfiguration> UpdateBuildConfiguration::fromBuild() {
    const std::string origin = TARNIX_UPDATE_ORIGIN;
    const std::string keys = TARNIX_UPDATE_PUBLIC_KEYS;
    if (origin.empty() || keys.empty()) return std::nullopt;
    auto parts = splitURL(origin);
    // An origin that cannot be split still gives a configuration, with an empty host.
    UpdateBuildConfiguration configuration{
        origin, parseKeyTable(keys), {parts ? parts->host : std::string{}, 443}};
    return configuration;
}

}  // namespace tarnix
