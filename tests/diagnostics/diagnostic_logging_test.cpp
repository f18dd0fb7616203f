/*
 * Checks that log categories and levels survive the trip to their written form and back, and that
 * the no-op logger still hands out usable capture sessions. Both tables are run in each direction,
 * so a string changed on one side alone fails here.
 */
#include "diagnostics/diagnostic_logging.h"

#include <gtest/gtest.h>

#include "diagnostics/noop_diagnostic_logger.h"

namespace tarnix {
namespace {

TEST(DiagnosticLogCategory, WrittenFormsRoundTrip) {
    const std::pair<DiagnosticLogCategory, std::string_view> table[] = {
        {DiagnosticLogCategory::application, "application"},
        {DiagnosticLogCategory::capture, "capture"},
        {DiagnosticLogCategory::scrollCapture, "scroll_capture"},
        {DiagnosticLogCategory::textRecognition, "text_recognition"},
        {DiagnosticLogCategory::teachingPen, "teaching_pen"},
        {DiagnosticLogCategory::pin, "pin"},
        {DiagnosticLogCategory::export_, "export"},
    };
    for (const auto& [category, raw] : table) {
        EXPECT_EQ(toRaw(category), raw);
        EXPECT_EQ(diagnosticLogCategoryFromRaw(raw), category) << raw;
    }
    // Lookup is exact, with no trimming or case folding. "scrollCapture" is the enumerator's
    // spelling, while the written form is "scroll_capture", so it must be refused.
    for (const std::string_view unknown : {"", "Capture", "scrollCapture", "export "}) {
        EXPECT_FALSE(diagnosticLogCategoryFromRaw(unknown)) << unknown;
    }
}

TEST(DiagnosticLogLevel, WrittenFormsRoundTrip) {
    const std::pair<DiagnosticLogLevel, std::string_view> table[] = {
        {DiagnosticLogLevel::debug, "debug"},
        {DiagnosticLogLevel::info, "info"},
        {DiagnosticLogLevel::warning, "warning"},
        {DiagnosticLogLevel::error, "error"},
    };
    for (const auto& [level, raw] : table) {
        EXPECT_EQ(toRaw(level), raw);
        EXPECT_EQ(diagnosticLogLevelFromRaw(raw), level) << raw;
    }
    EXPECT_FALSE(diagnosticLogLevelFromRaw("fault"));
    EXPECT_FALSE(diagnosticLogLevelFromRaw("INFO"));
}

TEST(NoopDiagnosticLogger, HandsOutFreshDetailedSessions) {
    NoopDiagnosticLogger logger;
    // Read before the first session begins, so it is a lower bound for startedAt. The check below
    // allows equality because two close clock reads can return the same value.
    const auto before = platform::now();
    const auto first = logger.beginCaptureSession();
    const auto second = logger.beginCaptureSession();
    EXPECT_TRUE(first.isDetailed);
    EXPECT_TRUE(second.isDetailed);
    EXPECT_NE(first.id, second.id);
    EXPECT_GE(first.startedAt, before);
    // Nothing is checked after these two calls; they only have to return without throwing.
    logger.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "ignored", {{"k", "v"}}, true);
    logger.endCaptureSession(first);
}

}  // namespace
}  // namespace tarnix
