/*
 * Builds log events field by field and compares their JSON lines with literal text, then decodes
 * lines and checks which are accepted. Encoding is pinned to the byte: key order, escapes, a
 * timestamp in whole seconds. Decoding is checked in both directions, by reading back what was
 * written and by refusing lines with a single defect. The string and timestamp helpers that the
 * lines are built from are also called directly for their edge cases.
 */
#include "diagnostics/diagnostic_log_event.h"

#include <gtest/gtest.h>

#include <chrono>

#include "diagnostics/diagnostic_json.h"

namespace tarnix {
namespace {

using namespace std::chrono;

// Gives a UTC time, as calendar days counted this way know no time zone; the machine's own zone
// cannot shift the expected texts.
platform::Date date(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

platform::Uuid sampleUuid() {
    return *platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
}

TEST(DiagnosticLogEvent, WritesTheLineByteForByte) {
    DiagnosticLogEvent event;
    // The 999 milliseconds have to vanish from the text and must not round the second up from 07
    // to 08.
    event.timestamp = date(2025, 3, 4, 9, 5, 7) + milliseconds(999);
    event.category = DiagnosticLogCategory::scrollCapture;
    event.level = DiagnosticLogLevel::warning;
    event.event = "scroll_session_started";
    event.sessionID = sampleUuid();
    // Given out of order on purpose: the line has app_version before mode, while the top-level
    // keys keep a fixed order that is not alphabetical.
    event.metadata = {{"mode", "a/b"}, {"app_version", "1.0"}};
    EXPECT_EQ(event.jsonLine(),
              R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"scroll_capture",)"
              R"("level":"warning","event":"scroll_session_started",)"
              R"("sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("metadata":{"app_version":"1.0","mode":"a\/b"}})");
}

TEST(DiagnosticLogEvent, LeavesOutAbsentSessionAndWritesEmptyMetadataAsObject) {
    // The level is left unset and comes out as "info". The session key is omitted altogether;
    // writing it as null would produce a line that the decoder refuses, as a later test shows.
    DiagnosticLogEvent event;
    event.timestamp = date(1999, 12, 31, 23, 59, 59);
    event.category = DiagnosticLogCategory::export_;
    event.event = "diagnostic_export_started";
    EXPECT_EQ(event.jsonLine(),
              R"({"schemaVersion":1,"timestamp":"1999-12-31T23:59:59Z","category":"export","level":"info",)"
              R"("event":"diagnostic_export_started","metadata":{}})");
}

TEST(DiagnosticLogEvent, EscapesStringsOnOneLine) {
    // Literals are split where a hexadecimal escape is followed by a letter such as b, which it
    // would take as another digit. The entry with a zero byte passes its length, 7, because the
    // text would otherwise end at that byte. For invalid UTF-8 each bad byte gives one replacement
    // character: two for FF C3, three for ED A0 80, an encoded surrogate.
    const std::pair<std::string, std::string> table[] = {
        {"plain", R"("plain")"},
        {"a/b", R"("a\/b")"},
        {"quote\" back\\", R"("quote\" back\\")"},
        {"tab\tnl\ncr\rbs\bff\f", R"("tab\tnl\ncr\rbs\bff\f")"},
        {std::string("nul\0x\x1f\x7f", 7), "\"nul\\u0000x\\u001f\x7f\""},
        {"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9", "\"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9\""},
        // Unicode line breaks are escaped so no line splitter cuts the record.
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9",
         R"("a\u0085b\u2028c\u2029")"},
        // Invalid UTF-8 becomes U+FFFD, so the file stays valid UTF-8.
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [input, expected] : table) {
        std::string out;
        diagnostic_json::appendString(out, input);
        EXPECT_EQ(out, expected) << input;
    }
}

TEST(DiagnosticLogEvent, DecodesWhatItWrites) {
    DiagnosticLogEvent event;
    // A whole second, since the fraction is lost in the text and the events would then differ.
    event.timestamp = date(2026, 1, 2, 3, 4, 5);
    event.category = DiagnosticLogCategory::textRecognition;
    event.level = DiagnosticLogLevel::error;
    event.event = "ocr_failed";
    event.sessionID = sampleUuid();
    event.metadata = {{"error_type", "x/y \"z\"\n"}};
    EXPECT_EQ(DiagnosticLogEvent::fromJSONLine(event.jsonLine()), event);
    // Repeated without a session, so that an omitted key is read back as an absent value.
    event.sessionID.reset();
    EXPECT_EQ(DiagnosticLogEvent::fromJSONLine(event.jsonLine()), event);
}

TEST(DiagnosticLogEvent, DecodingRejectsMissingOrWrongMembers) {
    // Each object differs from a valid line in one point: a missing member, a fraction in the
    // time, an unknown category or level, a number as a metadata value, or a null session. The
    // last two entries are not objects at all.
    const char* lines[] = {
        R"({"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"info","event":"e","metadata":{}})",
        R"({"schemaVersion":1,"category":"pin","level":"info","event":"e","metadata":{}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07.5Z","category":"pin","level":"info","event":"e","metadata":{}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pins","level":"info","event":"e","metadata":{}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"fatal","event":"e","metadata":{}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"info","metadata":{}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"info","event":"e"})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"info","event":"e","metadata":{"n":1}})",
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"pin","level":"info","event":"e","metadata":{},"sessionID":null})",
        R"([1,2])",
        "not json",
    };
    for (const char* line : lines) EXPECT_FALSE(DiagnosticLogEvent::fromJSONLine(line)) << line;
    // The same members in another order are accepted, so the refusals above are not caused by key
    // order.
    EXPECT_TRUE(DiagnosticLogEvent::fromJSONLine(
        R"({"metadata":{},"event":"e","level":"debug","category":"pin","timestamp":"2025-03-04T09:05:07Z","schemaVersion":1})"));
}

TEST(DiagnosticLogEvent, TimestampsDropTheFractionTowardsThePast) {
    // One millisecond before 1970 is a negative time. Cutting it towards zero would give
    // 1970-01-01T00:00:00Z; rounding down gives the second it belongs to.
    EXPECT_EQ(diagnostic_json::iso8601Seconds(date(1970, 1, 1, 0, 0, 0) - milliseconds(1)),
              "1969-12-31T23:59:59Z");
    EXPECT_EQ(diagnostic_json::iso8601Seconds(date(2024, 2, 29, 12, 0, 0) + microseconds(999999)),
              "2024-02-29T12:00:00Z");
    // Refused in turn: 29 February in a year that is not a leap year, hour 24, and a space in
    // place of the T.
    EXPECT_FALSE(diagnostic_json::parseIso8601Seconds("2023-02-29T12:00:00Z"));
    EXPECT_FALSE(diagnostic_json::parseIso8601Seconds("2023-02-28T24:00:00Z"));
    EXPECT_FALSE(diagnostic_json::parseIso8601Seconds("2023-02-28 12:00:00Z"));
    // Years a Date cannot hold (a damaged log line, a doctored archive manifest).
    EXPECT_FALSE(diagnostic_json::parseIso8601Seconds("4050-03-04T09:05:07Z"));
    EXPECT_FALSE(diagnostic_json::parseIso8601Seconds("1200-03-04T09:05:07Z"));
    // The last whole second that a signed 64-bit count of nanoseconds since 1970 can hold, so the
    // range check must not refuse it.
    EXPECT_TRUE(diagnostic_json::parseIso8601Seconds("2262-04-11T23:47:16Z"));
}

}  // namespace
}  // namespace tarnix
