/*
 * Converts the two log enums to their written forms and back. Each enum has one constant table of
 * value and text pairs, and both directions search that same table, so the two cannot drift apart.
 */
#include "diagnostics/diagnostic_logging.h"

#include <array>
#include <utility>

namespace tarnix {

namespace {

// A new enumerator needs a row here and a larger array size; without the row toRaw gives empty
// text for it. The views point at string literals, so a returned view never dangles.
constexpr std::array<std::pair<DiagnosticLogCategory, std::string_view>, 7> kCategories{{
    {DiagnosticLogCategory::application, "application"},
    {DiagnosticLogCategory::capture, "capture"},
    {DiagnosticLogCategory::scrollCapture, "scroll_capture"},
    {DiagnosticLogCategory::textRecognition, "text_recognition"},
    {DiagnosticLogCategory::teachingPen, "teaching_pen"},
    {DiagnosticLogCategory::pin, "pin"},
    {DiagnosticLogCategory::export_, "export"},
}};

constexpr std::array<std::pair<DiagnosticLogLevel, std::string_view>, 4> kLevels{{
    {DiagnosticLogLevel::debug, "debug"},
    {DiagnosticLogLevel::info, "info"},
    {DiagnosticLogLevel::warning, "warning"},
    {DiagnosticLogLevel::error, "error"},
}};

template <typename Enum, size_t N>
std::string_view rawOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) return raw;
    }
    // Reached for a value without a row, such as an integer cast to the enum: the result is an
    // empty view, not an error.
    return {};
}

template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, std::string_view>, N>& table,
                            std::string_view raw) {
    for (const auto& [candidate, text] : table) {
        // The match is exact, so "Capture" with a capital gives nothing.
        if (text == raw) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::string_view toRaw(DiagnosticLogCategory category) {
    return rawOf(kCategories, category);
}
std::string_view toRaw(DiagnosticLogLevel level) {
    return rawOf(kLevels, level);
}

std::optional<DiagnosticLogCategory> diagnosticLogCategoryFromRaw(std::string_view raw) {
    return valueOf(kCategories, raw);
}

std::optional<DiagnosticLogLevel> diagnosticLogLevelFromRaw(std::string_view raw) {
    return valueOf(kLevels, raw);
}

}  // namespace tarnix
