/*
 * Checks that a signed policy is accepted only with a known key, a valid signature, a readable
 * document and sensible limits. The fixture signs sample policies with a key made for the test and
 * passes them to a verifier that knows two keys. The envelope test goes through verifiedPayload,
 * the step before the document is decoded; the later tests go through verifyUpdatePolicy with a
 * fixed time. The last tests join this with policyReferenceTime, which picks the time a policy is
 * judged by.
 */
#include "update/signed_document_verifier.h"

#include <gtest/gtest.h>

#include "update_test_support.h"

namespace tarnix {
namespace {

using testing::at;
using Kind = SignedDocumentVerificationError::Kind;
using std::chrono::seconds;

struct VerifierFixture : ::testing::Test {
    // Both keys have to be declared above the verifier, because members are initialized in
    // declaration order and its key table reads their public halves.
    testing::TestKey key, otherKey;
    SignedDocumentVerifier verifier = *SignedDocumentVerifier::fromKeyTable(
        {{"k1", key.publicKeyBase64()}, {"k2", otherKey.publicKeyBase64()}}, testing::kEndpoint);
    platform::Date now = at("2026-03-01T08:00:00Z");

    // Signs whatever it is given with the right key, so a refusal comes from the content of the
    // policy and not from the envelope.
    Verified<AppUpdatePolicy> verify(const AppUpdatePolicy& policy) {
        return verifier.verifyUpdatePolicy(testing::envelopeFor(encodeUpdatePolicy(policy), key), now);
    }
};

TEST_F(VerifierFixture, EnvelopeChecksInOrder) {
    const std::string document = encodeUpdatePolicy(testing::samplePolicy(now));
    const SignedEnvelope good = testing::envelopeFor(document, key);
    SignedEnvelope otherKeyNamed = good;
    // The signature was made with the key of k1. Naming k2, which the table also holds, gets past
    // the key lookup and has to fail at the signature itself.
    otherKeyNamed.keyId = "k2";
    SignedEnvelope changed = testing::envelopeFor(document, key);
    // The altered payload is encoded again and stays canonical base64, so the old signature is
    // what no longer fits.
    changed.payload = encodeBase64(document + " ");
    SignedEnvelope unpadded = good;
    // "ab" encodes to "YWI=". Removing two characters leaves "YW", whose length is no longer a
    // multiple of four.
    unpadded.payload = encodeBase64("ab");
    unpadded.payload.pop_back();
    unpadded.payload.pop_back();
    SignedEnvelope lineBreak = good;
    // The break sits between two groups of four characters, where a lenient decoder would skip it.
    lineBreak.payload.insert(4, "\n");
    SignedEnvelope shortSignature = good;
    // 66 bytes fill 88 base64 characters with no padding, the same text length as a 64-byte
    // signature with "==". A check of the text length cannot tell them apart, so the decoded
    // length has to be checked too.
    shortSignature.signature = encodeBase64(std::string(66, 'x')).substr(0, 88);
    // Several envelopes break more than one rule, and the expected error tells which check runs
    // first. With key k9 and the payload "not base64!", unknownKey shows that the key lookup comes
    // before decoding. Keep this order in mind when moving checks in verifiedPayload.
    const struct {
        const char* name;
        SignedEnvelope envelope;
        SignedDocumentVerificationError expected;
    } cases[] = {
        {"empty key id wins", {"", "", ""}, {Kind::emptyField, "keyId", 0}},
        {"long key id", {std::string(129, 'k'), "x", std::string(88, 'A')}, {Kind::fieldTooLong, "keyId", 0}},
        {"empty payload", {"k1", "", ""}, {Kind::emptyField, "payload", 0}},
        {"oversized document",
         {"k1", std::string(131073, 'A'), std::string(88, 'A')},
         {Kind::fieldTooLong, "payload", 0}},
        {"empty signature", {"k1", "AAAA", ""}, {Kind::invalidSignatureLength, "", 0}},
        {"unknown key before base64",
         {"k9", "not base64!", std::string(88, 'A')},
         {Kind::unknownKey, "k9", 0}},
        {"payload without padding", unpadded, {Kind::noncanonicalBase64, "payload", 0}},
        {"payload with a line break", lineBreak, {Kind::noncanonicalBase64, "payload", 0}},
        {"bad signature base64",
         {"k1", good.payload, std::string(87, 'A') + "!"},
         {Kind::noncanonicalBase64, "signature", 0}},
        {"signature of 66 bytes", shortSignature, {Kind::invalidSignatureLength, "", 0}},
        {"wrong key", otherKeyNamed, {Kind::invalidSignature, "", 0}},
        {"payload changed", changed, {Kind::invalidSignature, "", 0}},
    };
    for (const auto& c : cases) {
        auto result = verifier.verifiedPayload(c.envelope);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.expected.kind) << c.name;
        EXPECT_EQ(result.error().detail, c.expected.detail) << c.name;
    }
    EXPECT_EQ(*verifier.verifiedPayload(good), document);
    // Key id and payload are exactly at their limits, one below the 129 and 131073 refused above.
    // Getting as far as unknownKey proves that the length checks let them through.
    SignedEnvelope limit = {std::string(128, 'k'), std::string(131072, 'A'), std::string(88, 'A')};
    EXPECT_EQ(verifier.verifiedPayload(limit).error().kind, Kind::unknownKey);
}

TEST_F(VerifierFixture, DocumentChecks) {
    // The envelope is correctly signed, so the failure comes from decoding the document.
    auto decodeFailure = verifier.verifyUpdatePolicy(testing::envelopeFor("not json", key), now);
    EXPECT_EQ(decodeFailure.error().kind, Kind::invalidPayload);
    std::string badDate = encodeUpdatePolicy(testing::samplePolicy(now));
    // Drops the "Z" of the date that stands just before "latest", which is expiresAt. The changed
    // text is signed afterwards, so the date check is reached, and the error names the field.
    badDate.replace(badDate.find("Z\",\"latest"), 1, "");
    EXPECT_EQ(verifier.verifyUpdatePolicy(testing::envelopeFor(badDate, key), now).error(),
              (SignedDocumentVerificationError{Kind::invalidDate, "expiresAt", 0}));
    AppUpdatePolicy schema2 = testing::samplePolicy(now);
    schema2.schemaVersion = 2;
    // The last value of the error carries the schema version that was found.
    EXPECT_EQ(verify(schema2).error(), (SignedDocumentVerificationError{Kind::unsupportedSchema, "", 2}));
}

TEST_F(VerifierFixture, PolicyLimits) {
    using Change = std::function<void(AppUpdatePolicy&)>;
    // Each change is applied to a fresh sample policy and should touch one rule. When adding a
    // case, keep the other rules satisfied, or it may be refused for a different reason.
    const struct {
        const char* name;
        Change change;
        bool passes;
    } cases[] = {
        {"dated 300 s ahead",
         [&](AppUpdatePolicy& p) {
             p.generatedAt = now + seconds(300);
             // The expiry moves along with the start, which keeps the window at 600 s. Only the
             // distance from now then decides, with 300 s as the last value allowed.
             p.expiresAt = p.generatedAt + seconds(600);
         },
         true},
        {"dated 301 s ahead",
         [&](AppUpdatePolicy& p) {
             p.generatedAt = now + seconds(301);
             p.expiresAt = p.generatedAt + seconds(600);
         },
         false},
        {"expired window",
         [&](AppUpdatePolicy& p) {
             // The window is exactly 900 s long, which is allowed by itself. It is refused because
             // it ends at now: the expiry moment already counts as expired.
             p.generatedAt = now - seconds(900);
             p.expiresAt = now;
         },
         false},
        {"empty window",
         [&](AppUpdatePolicy& p) {
             // Being 10 s ahead is within the 300 s allowed, so the refusal comes from the window
             // having no length.
             p.generatedAt = now + seconds(10);
             p.expiresAt = p.generatedAt;
         },
         false},
        {"window of 900 s", [&](AppUpdatePolicy& p) { p.expiresAt = p.generatedAt + seconds(900); }, true},
        {"window of 901 s", [&](AppUpdatePolicy& p) { p.expiresAt = p.generatedAt + seconds(901); }, false},
        {"latest version malformed", [](AppUpdatePolicy& p) { p.latest.version = "1.3"; }, false},
        {"latest build 0", [](AppUpdatePolicy& p) { p.latest.buildNumber = 0; }, false},
        {"download on another host",
         [](AppUpdatePolicy& p) { p.latest.downloadURL = "https://evil.test/api/v1/downloads/a"; }, false},
        {"download over http",
         [](AppUpdatePolicy& p) { p.latest.downloadURL = "http://updates.tarnix.test/api/v1/downloads/a"; },
         false},
        {"upper-case digest", [](AppUpdatePolicy& p) { p.latest.sha256 = std::string(64, 'A'); }, false},
        {"100 requirements",
         [&](AppUpdatePolicy& p) {
             // The latest release meets this low requirement, so the number of entries is what
             // counts: 100 pass and 101 do not.
             p.requirements.assign(100, {"1.0.0", 1, now});
         },
         true},
        {"101 requirements",
         [&](AppUpdatePolicy& p) {
             p.requirements.assign(101, {"1.0.0", 1, now});
         },
         false},
        {"requirement build 0",
         [&](AppUpdatePolicy& p) {
             p.requirements = {{"1.0.0", 0, now}};
         },
         false},
        {"latest fails a requirement",
         [&](AppUpdatePolicy& p) {
             // The required build 1 is below the latest build, yet the policy is refused: a higher
             // version is not outweighed by a build number.
             p.requirements = {{"1.4.0", 1, now}};
         },
         false},
        {"latest fails a requirement by build",
         [&](AppUpdatePolicy& p) {
             // With equal versions the build decides: the latest has build 50, so 51 is out of
             // reach and 50, in the next case, is met.
             p.requirements = {{"1.3.0", 51, now}};
         },
         false},
        {"latest meets its requirement",
         [&](AppUpdatePolicy& p) {
             p.requirements = {{"1.3.0", 50, now}};
         },
         true},
    };
    for (const auto& c : cases) {
        AppUpdatePolicy policy = testing::samplePolicy(now);
        c.change(policy);
        auto result = verify(policy);
        EXPECT_EQ(bool(result), c.passes) << c.name;
        if (!c.passes && result.error().kind != Kind::invalidPayload) ADD_FAILURE() << c.name;
    }
}

TEST(SignedDocumentVerifierKeys, KeyTableChecks) {
    testing::TestKey key;
    // A blank key counts as a bad table, while a real key with a space in front is reported as
    // noncanonical base64: key text is not trimmed into shape.
    EXPECT_EQ(SignedDocumentVerifier::fromKeyTable({{"k1", "  "}}, testing::kEndpoint).error().kind,
              Kind::invalidPayload);
    EXPECT_EQ(SignedDocumentVerifier::fromKeyTable({{"k1", " " + key.publicKeyBase64()}}, testing::kEndpoint)
                  .error(),
              (SignedDocumentVerificationError{Kind::noncanonicalBase64, "publicKey", 0}));
    // Valid base64, but 33 bytes is not the length of a public key.
    EXPECT_EQ(
        SignedDocumentVerifier::fromKeyTable({{"k1", encodeBase64(std::string(33, 'x'))}}, testing::kEndpoint)
            .error()
            .kind,
        Kind::invalidPayload);
    // An empty table is an error at creation, not a verifier that refuses everything later.
    EXPECT_EQ(SignedDocumentVerifier::fromKeyTable({}, testing::kEndpoint).error().kind,
              Kind::invalidPayload);
}

TEST(PolicyReferenceTime, ServerDateIsBoundedByTheLocalClock) {
    const auto local = at("2026-03-01T08:00:00Z");
    // Without a server date the local clock is used. A server date 60 s off in either direction is
    // taken as it is, and one 48 h off is pulled back to the edge of the tolerance.
    EXPECT_EQ(policyReferenceTime(std::nullopt, local), local);
    EXPECT_EQ(policyReferenceTime(local - seconds(60), local), local - seconds(60));
    EXPECT_EQ(policyReferenceTime(local + seconds(60), local), local + seconds(60));
    // A replayed response keeps its old Date header: the local clock bounds it, so the old
    // document's expired window is seen.
    EXPECT_EQ(policyReferenceTime(local - std::chrono::hours(48), local), local - kServerClockTolerance);
    EXPECT_EQ(policyReferenceTime(local + std::chrono::hours(48), local), local + kServerClockTolerance);
}

TEST_F(VerifierFixture, ReplayedPolicyWithItsOldDateIsRefused) {
    const auto old = now - std::chrono::hours(24);
    AppUpdatePolicy policy = testing::samplePolicy(old);
    const auto envelope = testing::envelopeFor(encodeUpdatePolicy(policy), key);
    // Judged by its own time, 10 s after it was made, the old policy is still good. This shows
    // that the refusal below is due to the reference time alone.
    EXPECT_TRUE(verifier.verifyUpdatePolicy(envelope, old + seconds(10)));
    // The old Date header would again put the check 10 s into the window. policyReferenceTime
    // moves it to within the tolerance of now, long after the expiry.
    EXPECT_FALSE(verifier.verifyUpdatePolicy(envelope, policyReferenceTime(old + seconds(10), now)));
}

}  // namespace
}  // namespace tarnix
