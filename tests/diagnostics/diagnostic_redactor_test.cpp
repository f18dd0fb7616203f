/*
 * Pins down what is removed from diagnostic text before it is kept, from single strings up to
 * whole JSON trees. Text rules replace a secret inside a value, while a sensitive key removes its
 * entire entry. Keys are compared in a normalised form, so spelling variants are treated alike.
 * Event names, metadata and JSON build on these two mechanisms, and each adds its own handling of
 * line breaks, length or nesting.
 */
#include "diagnostics/diagnostic_redactor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/text.h"

namespace tarnix {
namespace {

TEST(DiagnosticRedactor, AllRulesCompile) {
    // Adding or removing a rule means changing this count as well.
    EXPECT_EQ(DiagnosticRedactor::rules().size(), 5u);
}

TEST(DiagnosticRedactor, ScrubsText) {
    // Rows come in near pairs that mark where a rule stops: 64 hex digits are a digest but 63 are
    // not, "credential x" is scrubbed but "credentials x" is not, and "error code 42" loses its
    // number while "postcode 12345" keeps it. For key and value pairs the key and separator stay,
    // and the value goes together with its quotes.
    const std::pair<std::string, std::string> table[] = {
        {"mail me at jane.doe+x@example.co.uk today", "mail me at [REDACTED] today"},
        {"Authorization: Bearer abc.DEF-123_~+/=", "Authorization: [REDACTED]"},
        {"token=s3cr3t, rest stays", "token=[REDACTED], rest stays"},
        {"bundle com.example.app here", "bundle [REDACTED] here"},
        {"version 14.5.1", "version 14.5.1"},
        {"error code 42", "error code [REDACTED]"},
        {"digest " + std::string(64, 'a'), "digest [REDACTED]"},
        {"digest " + std::string(63, 'a'), "digest " + std::string(63, 'a')},
        {R"({"signature": "x y z", "n": 1})", R"({"signature": [REDACTED], "n": 1})"},
        {"auth_code:'q w'", "auth_code:[REDACTED]"},
        {"accessToken = abc}", "accessToken = [REDACTED]}"},
        {"DEVICE-HASH=ff", "DEVICE-HASH=[REDACTED]"},
        {"credential x", "credential [REDACTED]"},
        {"credentials x", "credentials x"},
        {"postcode 12345", "postcode 12345"},
        {"nothing here", "nothing here"},
    };
    for (const auto& [input, expected] : table)
        EXPECT_EQ(DiagnosticRedactor::redactText(input), expected) << input;
}

TEST(DiagnosticRedactor, JudgesKeysByTheirNormalisedForm) {
    // Separators and spaces are dropped and letters lowered, including those beyond ASCII: the
    // bytes C3 84 (Ä) become C3 A4 (ä).
    EXPECT_EQ(DiagnosticRedactor::normalizedKey("User-Input.Field_2 \xC3\x84"), "userinputfield2\xC3\xA4");
    for (const char* key : {"window_title", "imagePath", "ErrorCode", "user-input", "EMAIL", "ocr_result",
                            "URL", "screenshot", "signed.payload", "clip_board"}) {
        EXPECT_TRUE(DiagnosticRedactor::isSensitiveKey(key)) << key;
    }
    // "error_type" stays although "ErrorCode" is sensitive, so the word "error" alone must not
    // condemn a key. An empty key is not sensitive either.
    for (const char* key : {"app_version", "error_type", "mode", "width", "duration_ms", ""}) {
        EXPECT_FALSE(DiagnosticRedactor::isSensitiveKey(key)) << key;
    }
}

TEST(DiagnosticRedactor, NormalisesEventNames) {
    const std::pair<std::string, std::string> table[] = {
        {"Export Done!", "export_done_"},
        {"capture_save_completed", "capture_save_completed"},
        {"Sent to bob@example.com", "sent_to__redacted_"},
        {"Caf\xC3\xA9-\xE4\xB8\xAD\xE6\x96\x87 2", "caf\xC3\xA9_\xE4\xB8\xAD\xE6\x96\x87_2"},
        // A letter with a combining accent is one character and stays.
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},
        {"a\nb\tc/d", "a_b_c_d"},
        {"", ""},
    };
    for (const auto& [input, expected] : table) {
        EXPECT_EQ(DiagnosticRedactor::redactEventName(input), expected) << input;
    }
}

TEST(DiagnosticRedactor, FlattensScrubsAndCutsMetadataValues) {
    EXPECT_EQ(DiagnosticRedactor::redactMetadataValue("one\ntwo"), "one two");
    // Each break character becomes its own space, so "\r\n" leaves two and a lone "\r" leaves one.
    EXPECT_EQ(DiagnosticRedactor::redactMetadataValue("one\r\ntwo\rthree"), "one  two three");
    EXPECT_EQ(DiagnosticRedactor::redactMetadataValue(std::string(300, 'x')), std::string(256, 'x'));
    // Counted in user-perceived characters, not bytes.
    std::string wide;
    // Each character takes three bytes, so the value is 900 bytes long and the 256 kept characters
    // take 768.
    for (int i = 0; i < 300; ++i) wide += "\xE4\xB8\xAD";
    EXPECT_EQ(platform::graphemeCount(DiagnosticRedactor::redactMetadataValue(wide)), 256u);
    // A secret split across lines is still found once the value is one line.
    EXPECT_EQ(DiagnosticRedactor::redactMetadataValue("token\nabc"), "token [REDACTED]");
}

TEST(DiagnosticRedactor, DropsSensitiveMetadataKeys) {
    const DiagnosticMetadata input = {{"window_title", "Secret"}, {"imagePath", "/home/a.png"},
                                      {"ErrorCode", "7"},         {"user-input", "hi"},
                                      {"app_version", "1.2"},     {"error_type", "X"},
                                      {"note", "mail a@b.org"}};
    const DiagnosticMetadata expected = {
        {"app_version", "1.2"}, {"error_type", "X"}, {"note", "mail [REDACTED]"}};
    EXPECT_EQ(DiagnosticRedactor::redactMetadata(input), expected);
}

TEST(DiagnosticRedactor, RedactsParsedJSON) {
    const auto input = nlohmann::json::parse(R"({
        "event": "x", "n": 1.5, "flag": true, "nothing": null, "count": 3,
        "nested": {"email": "a@b.org", "kept": "mail a@b.org", "a@b.org": 1, "deeper": [{"title": "t"}, "x"]},
        "list": ["com.example.app", 2, {"path": "/p"}],
        "metadata": {"window_title": "w", "mode": "area"}
    })");
    const auto expected = nlohmann::json::parse(R"({
        "event": "x", "n": 1.5, "flag": true, "nothing": null, "count": 3,
        "nested": {"kept": "mail [REDACTED]", "deeper": [{}, "x"]},
        "list": ["[REDACTED]", 2, {}],
        "metadata": {"mode": "area"}
    })");
    EXPECT_EQ(DiagnosticRedactor::redactJSONValue(input, std::nullopt), expected);
    // The second argument is the key the value sits under. A sensitive one yields no value at all,
    // rather than a scrubbed string.
    EXPECT_FALSE(DiagnosticRedactor::redactJSONValue(nlohmann::json("v"), std::string("imageName")));
    // Unlike metadata values, JSON strings keep their line breaks.
    EXPECT_EQ(DiagnosticRedactor::redactJSONValue(nlohmann::json("a\nb"), std::nullopt),
              nlohmann::json("a\nb"));
}

}  // namespace
}  // namespace tarnix
