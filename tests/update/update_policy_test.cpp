/*
 * Checks the strict reading of update documents and the decision drawn from them. The decoding
 * tests feed raw JSON text to the decoders, so that one key or value can be left out or spoiled at
 * a time, while the encoding and evaluation tests start from samplePolicy and change its
 * requirements. The version tests cover parsing and ordering on their own, and the evaluation
 * table then combines version, build and enforcement dates into a result kind and deadline.
 */
#include "update/update_policy.h"

#include <gtest/gtest.h>

#include "update_test_support.h"

namespace tarnix {
namespace {

using testing::at;
using Kind = UpdateCheckResult::Kind;

// This must stay acceptable to the decoder, since policyWith("[]") is expected to decode with it.
// The digest "x" and the empty download notes are enough for that.
const char* kRelease =
    R"({"version":"1.3.0","buildNumber":50,"downloadUrl":"https://updates.tarnix.test/api/v1/downloads/a","sha256":"x","releaseNotes":""})";

// An empty requirements argument drops the key from the document, whereas "null" and "[]" keep the
// key with that value. This lets a test tell an absent list from a null one and from an empty one.
std::string policyWith(const std::string& requirements, const std::string& expires = "2026-03-01T08:10:00Z") {
    return std::string(R"({"schemaVersion":1,"generatedAt":"2026-03-01T08:00:00Z","expiresAt":")") + expires +
           R"(","latest":)" + kRelease + (requirements.empty() ? "" : R"(,"requirements":)" + requirements) +
           "}";
}

TEST(UpdatePolicyDecoding, RefusesUnknownKeysInSortedOrderBeforeReadingFields) {
    // The document also lacks buildNumber, so getting unexpectedKeys shows that the key check
    // comes before the field check. "zeta" is written first but reported last, which pins the
    // sorting.
    auto release = decodeUpdateRelease(R"({"zeta":1,"notes":2,"version":"1.0.0"})");
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error().kind, UpdateDecodingError::Kind::unexpectedKeys);
    EXPECT_EQ(release.error().detail, R"(Unexpected keys: ["notes", "zeta"])");
    auto envelope = decodeSignedEnvelope(R"({"keyId":"a","payload":"b","signature":"c","extra":1})");
    ASSERT_FALSE(envelope);
    EXPECT_EQ(envelope.error().kind, UpdateDecodingError::Kind::unexpectedKeys);
    EXPECT_FALSE(decodeSignedEnvelope(R"({"keyId":"a","payload":"b"})"));
}

TEST(UpdatePolicyDecoding, RequirementsAreRequiredButMayBeEmpty) {
    EXPECT_TRUE(decodeUpdatePolicy(policyWith("[]")));
    EXPECT_FALSE(decodeUpdatePolicy(policyWith("")));
    EXPECT_FALSE(decodeUpdatePolicy(policyWith("null")));
    // +00:00 names the same instant as Z but is still refused, and the error detail carries the
    // name of the field at fault.
    auto badExpiry = decodeUpdatePolicy(policyWith("[]", "2026-03-01T08:10:00+00:00"));
    ASSERT_FALSE(badExpiry);
    EXPECT_EQ(badExpiry.error(), (UpdateDecodingError{UpdateDecodingError::Kind::invalidDate, "expiresAt"}));
}

TEST(UpdatePolicyDecoding, StrictTimestamps) {
    for (const char* good : {"2026-03-01T08:00:00Z", "2026-03-01T08:00:00.5Z", "2026-03-01T08:00:00.123456Z",
                             "2024-02-29T23:59:59Z"})
        EXPECT_TRUE(parseStrictUTCTimestamp(good)) << good;
    // Most entries break one rule: an offset, a space for T, a small z, 30 February, hour 24,
    // seven fraction digits, or a point with no digits. A signed 64-bit count of nanoseconds since
    // 1970 ends at 2262-04-11T23:47:16.854775807Z, so the .854776 entry lies 193 nanoseconds past
    // it.
    for (const char* bad :
         {"2026-03-01T08:00:00+00:00", "2026-03-01 08:00:00Z", "2026-03-01T08:00:00z", "2026-02-30T08:00:00Z",
          "2026-03-01T24:00:00Z", "2026-03-01T08:00:00.1234567Z", "2026-03-01T08:00:00.Z", "",
          // beyond what a Date holds
          "2262-04-11T23:47:16.854776Z", "9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z"})
        EXPECT_FALSE(parseStrictUTCTimestamp(bad)) << bad;
    // The digits after the point are a decimal fraction, so .5 means 500 milliseconds and not 5.
    EXPECT_EQ(*parseStrictUTCTimestamp("2026-03-01T08:00:00.5Z") - at("2026-03-01T08:00:00Z"),
              std::chrono::milliseconds(500));
}

TEST(UpdatePolicyDecoding, EncodesInTableOrderAndDecodesAgain) {
    // The quarter second makes the encoder write a fraction. It must come out as .250 with its
    // trailing zero, and the round trip at the end must lose nothing of it.
    AppUpdatePolicy policy = testing::samplePolicy(at("2026-03-01T08:00:00.250Z"));
    policy.requirements.push_back({"1.2.0", 40, at("2026-03-02T00:00:00Z")});
    const std::string json = encodeUpdatePolicy(policy);
    EXPECT_LT(json.find("schemaVersion"), json.find("generatedAt"));
    EXPECT_LT(json.find("latest"), json.find("requirements"));
    EXPECT_NE(json.find("\"2026-03-01T08:00:00.250Z\""), std::string::npos);
    EXPECT_EQ(*decodeUpdatePolicy(json), policy);
}

// Without components the text must be refused. In prerelease, nullopt means that no prerelease
// part was found, which differs from an empty list: "1.2.3-." has the part but no identifiers in
// it.
struct VersionCase {
    const char* text;
    std::optional<std::vector<int64_t>> components;
    std::optional<std::vector<std::string>> prerelease;
};

TEST(ReleaseVersion, Parses) {
    // The rows pin the lenient spots too: a leading zero or a leading hyphen is ignored, a +suffix
    // is dropped, and "rc-1" stays one identifier because just the hyphen after the numbers
    // splits. The twenty nines are refused because they do not fit in int64_t.
    const VersionCase cases[] = {
        {"1.2.3", std::vector<int64_t>{1, 2, 3}, std::nullopt},
        {"1.2.3+build.5", std::vector<int64_t>{1, 2, 3}, std::nullopt},
        {"1.2.3-beta.2", std::vector<int64_t>{1, 2, 3}, std::vector<std::string>{"beta", "2"}},
        {"1.2.3-rc-1", std::vector<int64_t>{1, 2, 3}, std::vector<std::string>{"rc-1"}},
        {"01.2.3", std::vector<int64_t>{1, 2, 3}, std::nullopt},
        {"-1.2.3", std::vector<int64_t>{1, 2, 3}, std::nullopt},
        {"1.2.3-.", std::vector<int64_t>{1, 2, 3}, std::vector<std::string>{}},
        {"1.2", std::nullopt, std::nullopt},
        {"1.2.3.4", std::nullopt, std::nullopt},
        {"1..3", std::nullopt, std::nullopt},
        {"1.2.x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999999999999.0.0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parseReleaseVersion(c.text);
        // This has to be an ASSERT: the comparisons below dereference both optionals, so they must
        // agree on being present.
        ASSERT_EQ(bool(parsed), bool(c.components)) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->components, *c.components) << c.text;
        EXPECT_EQ(parsed->prereleaseIdentifiers, c.prerelease) << c.text;
    }
}

TEST(ReleaseVersion, Orders) {
    // The rows cover numeric order of components (2 before 10), a prerelease before its release, a
    // shorter identifier list before a longer one, and numeric identifiers before words. In beta.2
    // and beta.11 the identifiers compare as numbers; as text, "11" would come first.
    const std::pair<const char*, const char*> precedes[] = {
        {"1.2.3", "1.10.0"},
        {"1.2.3-alpha", "1.2.3"},
        {"1.2.3-alpha", "1.2.3-alpha.1"},
        {"1.2.3-alpha.1", "1.2.3-alpha.beta"},
        {"1.2.3-beta.2", "1.2.3-beta.11"},
        {"1.2.3-1", "1.2.3-alpha"},
    };
    // Both directions are checked, because a comparison that returned true for any pair would pass
    // the first expectation alone.
    for (auto [a, b] : precedes) {
        EXPECT_TRUE(compareReleaseVersions(*parseReleaseVersion(a), *parseReleaseVersion(b)))
            << a << " < " << b;
        EXPECT_FALSE(compareReleaseVersions(*parseReleaseVersion(b), *parseReleaseVersion(a)))
            << b << " !< " << a;
    }
    // Neither precedes the other, so 01 and 1 rank as equal numbers even though their texts
    // differ.
    EXPECT_FALSE(compareReleaseVersions(*parseReleaseVersion("1.2.3-01"), *parseReleaseVersion("1.2.3-1")));
    EXPECT_FALSE(compareReleaseVersions(*parseReleaseVersion("1.2.3-1"), *parseReleaseVersion("1.2.3-01")));
}

struct EvaluationCase {
    const char* name;
    const char* version;
    int64_t build;
    std::vector<AppUpdateRequirement> requirements;
    Kind kind;
    // The enforcement date of the requirement that decided the result; empty for available and
    // upToDate.
    std::optional<platform::Date> deadline;
};

TEST(UpdatePolicyEvaluation, Table) {
    const auto generated = at("2026-03-01T08:00:00Z");
    // One second past generatedAt is the smallest step used to tell grace from required: a
    // requirement dated exactly at generatedAt already counts as enforced.
    const auto later = generated + std::chrono::seconds(1);
    // The latest release is 1.3.0 build 50. Version outranks build, so 1.4.0 build 1 is up to
    // date, while 1.3.0 build 49 is offered the update. With builds 60 and 70 both enforced
    // against build 40, 70 decides and gives its own date, although 60 was enforced an hour
    // earlier. A running version that cannot be parsed yields upToDate even with a requirement in
    // force.
    const EvaluationCase cases[] = {
        {"older version", "1.2.0", 40, {}, Kind::available, {}},
        {"same version older build", "1.3.0", 49, {}, Kind::available, {}},
        {"same build", "1.3.0", 50, {}, Kind::upToDate, {}},
        {"newer build", "1.3.0", 51, {}, Kind::upToDate, {}},
        {"newer version", "1.4.0", 1, {}, Kind::upToDate, {}},
        {"unparsable running version", "dev", 1, {{"1.3.0", 50, generated}}, Kind::upToDate, {}},
        {"grace before enforcement", "1.2.0", 40, {{"1.3.0", 50, later}}, Kind::grace, later},
        {"required at generation", "1.2.0", 40, {{"1.3.0", 50, generated}}, Kind::required, generated},
        {"largest enforced build decides",
         "1.2.0",
         40,
         {{"1.2.5", 60, generated - std::chrono::hours(2)}, {"1.3.0", 70, generated - std::chrono::hours(1)}},
         Kind::required,
         generated - std::chrono::hours(1)},
        {"first of equal builds",
         "1.2.0",
         40,
         {{"1.3.0", 50, generated - std::chrono::hours(2)}, {"1.3.0", 50, generated - std::chrono::hours(1)}},
         Kind::required,
         generated - std::chrono::hours(2)},
        {"earliest grace deadline",
         "1.2.0",
         40,
         {{"1.3.0", 50, later + std::chrono::hours(2)}, {"1.3.0", 50, later}},
         Kind::grace,
         later},
        {"build compared as integer", "1.3.0", 9, {{"1.3.0", 10, generated}}, Kind::required, generated},
    };
    for (const auto& c : cases) {
        AppUpdatePolicy policy = testing::samplePolicy(generated);
        policy.requirements = c.requirements;
        const UpdateCheckResult result = policy.evaluate(c.version, c.build);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.deadline, c.deadline) << c.name;
        // The release is compared just for results that offer one; what upToDate carries there is
        // left open.
        if (c.kind != Kind::upToDate) {
            EXPECT_EQ(result.release, policy.latest) << c.name;
        }
    }
}

// A sign and leading zeros are accepted, but the whole text must be a number, so "12a" is refused
// and not read as 12.
TEST(BuildNumber, ParsesOneWay) {
    EXPECT_EQ(parseBuildNumber("12"), 12);
    EXPECT_EQ(parseBuildNumber("+12"), 12);
    EXPECT_EQ(parseBuildNumber("-3"), -3);
    EXPECT_EQ(parseBuildNumber("007"), 7);
    EXPECT_FALSE(parseBuildNumber("12a"));
    EXPECT_FALSE(parseBuildNumber(""));
}

}  // namespace
}  // namespace tarnix
