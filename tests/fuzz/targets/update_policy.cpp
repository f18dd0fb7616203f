// The release policy as the update service sends it: the signed envelope, the policy inside
// it (signed here with a key of this process, so every check after the signature runs), the
// versions, build numbers and timestamps in it, and its release notes.
#include "update/update_policy.h"

#include <openssl/evp.h>

#include "fuzz/fuzz_target.h"
#include "update/release_notes_renderer.h"
#include "update/signed_document_verifier.h"
#include "update/update_crypto.h"

using namespace tarnix;

namespace {

// A fixed Ed25519 key (the RFC 8032 test key), so a finding replays the same way.
struct Signer {
    EVP_PKEY* key = nullptr;
    std::optional<SignedDocumentVerifier> verifier;
    Signer() {
        static const unsigned char secret[32] = {
            0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
            0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
        key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, sizeof secret);
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &length);
        auto made = SignedDocumentVerifier::fromKeyTable(
            {{"k1", encodeBase64(std::string(reinterpret_cast<char*>(raw), length))}},
            ServiceEndpoint{"updates.tarnix.test", 443});
        fuzz::check(made.has_value(), "update policy: the test key is accepted");
        verifier.emplace(std::move(*made));
    }
    std::string sign(std::string_view message) const {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(context);
        return std::string(reinterpret_cast<char*>(signature), length);
    }
};

}  // namespace

TARNIX_FUZZ_TARGET(update_policy) {
    static const Signer signer;
    const std::string_view text = fuzz::text(input);
    const platform::Date now = *parseStrictUTCTimestamp("2026-03-01T08:00:00Z");

    if (auto envelope = decodeSignedEnvelope(text)) {
        signer.verifier->verifyUpdatePolicy(*envelope, now);
        fuzz::check(decodeSignedEnvelope(encodeSignedEnvelope(*envelope)) == envelope,
                    "envelope: the same after encoding");
    }
    if (auto policy = decodeUpdatePolicy(text)) {
        policy->evaluate("1.2.0", 40);
        // Encoding keeps milliseconds: from the first encoding on, the text is stable.
        const std::string encoded = encodeUpdatePolicy(*policy);
        auto again = decodeUpdatePolicy(encoded);
        fuzz::check(again && encodeUpdatePolicy(*again) == encoded, "policy: the same after encoding");
    }
    if (text.size() <= 4096) {
        const SignedEnvelope signedInput{"k1", encodeBase64(text), encodeBase64(signer.sign(text))};
        if (auto verified = signer.verifier->verifyUpdatePolicy(signedInput, now)) {
            verified->evaluate("1.2.0", 40);
            parseReleaseNotes(verified->latest.releaseNotes);
        }
    }
    decodeUpdateRelease(text);
    parseStrictUTCTimestamp(text);
    parseBuildNumber(text);
    if (auto version = parseReleaseVersion(text)) {
        fuzz::check(!compareReleaseVersions(*version, *version) && isSameReleaseVersion(*version, *version),
                    "version: ordered consistently with itself");
    }
    for (const ReleaseNoteLine& line : parseReleaseNotes(text))
        for (const ReleaseNoteRun& run : line.runs)
            fuzz::check(
                run.link.empty() || run.link.starts_with("http://") || run.link.starts_with("https://"),
                "release notes: web links only");
}
