#pragma once
// The interface language. Every bilingual choice shows English for `english` and Simplified
// Chinese for any other value.

#include <optional>
#include <string_view>

namespace tarnix {

enum class AppLanguage { zhHans, english };

constexpr std::string_view toRaw(AppLanguage language) {
    return language == AppLanguage::english ? "english" : "zhHans";
}

constexpr std::optional<AppLanguage> appLanguageFromRaw(std::string_view raw) {
    if (raw == "zhHans") return AppLanguage::zhHans;
    if (raw == "english") return AppLanguage::english;
    return std::nullopt;
}

// Picks the English or the Chinese text of a pair.
constexpr std::string_view pick(AppLanguage language, std::string_view english, std::string_view chinese) {
    return language == AppLanguage::english ? english : chinese;
}

}  // namespace tarnix
