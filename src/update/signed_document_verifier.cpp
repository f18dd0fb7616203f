/*
 * Checks Ed25519 signatures against a table of named public keys and validates signed update
 * policies. verifyUpdatePolicy takes an envelope through verifiedPayload, decodes the
 * JSON-independent result with decodeUpdatePolicy, and then applies the schema and checkLimits
 * rules, so policy fields are read after the signature has passed. verifyDetached does the
 * signature step alone for a message that travels separately. Failures are returned as typed
 * errors, and the first failed check decides which one.
 */
#include "update/signed_document_verifier.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

using Kind = SignedDocumentVerificationError::Kind;

constexpr size_t kMaxKeyIdLength = 128;
// Counts base64 characters, so the decoded payload is at most 131072 / 4 * 3 = 98304 bytes.
constexpr size_t kMaxPayloadLength = 131072;
// A 64-byte signature in padded base64: 22 groups of four characters.
constexpr size_t kSignatureTextLength = 88;
constexpr size_t kMaxRequirements = 100;
constexpr std::chrono::seconds kFutureAllowance{300};
constexpr std::chrono::seconds kMaxWindow{900};

std::unexpected<SignedDocumentVerificationError> failure(Kind kind, std::string detail = {}) {
    // The trailing 0 is the schema version, which carries a value just for unsupportedSchema,
    // built separately in verifyUpdatePolicy.
    return std::unexpected(SignedDocumentVerificationError{kind, std::move(detail), 0});
}

bool isTrimmedEmpty(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::strchr(" \t\r\n\v\f", c) != nullptr; });
}

// Counts characters (code points), not bytes.
size_t characterCount(std::string_view text) {
    // Continuation bytes in UTF-8 have the form 10xxxxxx and are left out, so a two-byte letter
    // counts once.
    return size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool requirementIsUsable(const AppUpdateRequirement& requirement) {
    return parseReleaseVersion(requirement.minimumVersion) && requirement.minimumBuildNumber >= 1;
}

}  // namespace

platform::Date policyReferenceTime(std::optional<platform::Date> serverDate, platform::Date localNow) {
    if (!serverDate) return localNow;
    // A server date too far from the local clock is moved to the nearer bound instead of being
    // dropped, so the server can shift the reference time by no more than the tolerance.
    return std::clamp(*serverDate, localNow - kServerClockTolerance, localNow + kServerClockTolerance);
}

// Builds the verifier from base64 texts by key identifier. A blank entry is skipped, but one
// malformed key fails the whole table, and so does a table that leaves no key at all.
Verified<SignedDocumentVerifier> SignedDocumentVerifier::fromKeyTable(
    const std::map<std::string, std::string>& table, ServiceEndpoint endpoint) {
    std::map<std::string, Ed25519PublicKey> keys;
    for (const auto& [identifier, text] : table) {
        if (isTrimmedEmpty(text)) continue;
        auto bytes = decodeCanonicalBase64(text);
        if (!bytes) return failure(Kind::noncanonicalBase64, "publicKey");
        // The length is checked before the copy below, which reads a full key from the decoded
        // bytes.
        if (bytes->size() != 32) return failure(Kind::invalidPayload);
        Ed25519PublicKey key{};
        std::memcpy(key.data(), bytes->data(), key.size());
        keys[identifier] = key;
    }
    if (keys.empty()) return failure(Kind::invalidPayload);
    // The endpoint is used for the download address in checkLimits; the signature checks don't
    // read it.
    return SignedDocumentVerifier(std::move(keys), std::move(endpoint));
}

// Runs the length checks and the key lookup before decoding, so oversized input is turned away
// early. The result is the very bytes the signature covers, which lets the caller decode exactly
// what was verified.
Verified<std::string> SignedDocumentVerifier::verifiedPayload(const SignedEnvelope& envelope) const {
    if (envelope.keyId.empty()) return failure(Kind::emptyField, "keyId");
    if (characterCount(envelope.keyId) > kMaxKeyIdLength) return failure(Kind::fieldTooLong, "keyId");
    if (envelope.payload.empty()) return failure(Kind::emptyField, "payload");
    if (characterCount(envelope.payload) > kMaxPayloadLength) return failure(Kind::fieldTooLong, "payload");
    if (characterCount(envelope.signature) != kSignatureTextLength)
        return failure(Kind::invalidSignatureLength);
    auto key = publicKeys_.find(envelope.keyId);
    if (key == publicKeys_.end()) return failure(Kind::unknownKey, envelope.keyId);
    auto payload = decodeCanonicalBase64(envelope.payload);
    if (!payload) return failure(Kind::noncanonicalBase64, "payload");
    auto signature = decodeCanonicalBase64(envelope.signature);
    if (!signature) return failure(Kind::noncanonicalBase64, "signature");
    // The text length alone doesn't settle this: 88 characters decode to 64, 65 or 66 bytes,
    // depending on the padding.
    if (signature->size() != 64) return failure(Kind::invalidSignatureLength);
    if (!verifyEd25519(key->second, *payload, *signature)) return failure(Kind::invalidSignature);
    return *payload;
}

// Takes the message as raw bytes; unlike an envelope's payload it isn't base64. Just the signature
// is decoded.
Verified<void> SignedDocumentVerifier::verifyDetached(std::string_view keyId, std::string_view message,
                                                      std::string_view signatureBase64) const {
    auto key = publicKeys_.find(std::string(keyId));
    if (key == publicKeys_.end()) return failure(Kind::unknownKey, std::string(keyId));
    auto signature = decodeCanonicalBase64(signatureBase64);
    if (!signature) return failure(Kind::noncanonicalBase64, "signature");
    if (signature->size() != 64) return failure(Kind::invalidSignatureLength);
    if (!verifyEd25519(key->second, message, *signature)) return failure(Kind::invalidSignature);
    return {};
}

Verified<AppUpdatePolicy> SignedDocumentVerifier::verifyUpdatePolicy(const SignedEnvelope& envelope,
                                                                     platform::Date now) const {
    auto payload = verifiedPayload(envelope);
    if (!payload) return std::unexpected(payload.error());
    auto policy = decodeUpdatePolicy(*payload);
    if (!policy) {
        // A bad date keeps its own kind and detail; other decoding errors are merged into
        // invalidPayload.
        if (policy.error().kind == UpdateDecodingError::Kind::invalidDate)
            return failure(Kind::invalidDate, policy.error().detail);
        return failure(Kind::invalidPayload);
    }
    if (policy->schemaVersion != 1)
        return std::unexpected(
            SignedDocumentVerificationError{Kind::unsupportedSchema, {}, policy->schemaVersion});
    if (auto limits = checkLimits(*policy, now); !limits) return std::unexpected(limits.error());
    return std::move(*policy);
}

Verified<void> SignedDocumentVerifier::checkLimits(const AppUpdatePolicy& policy, platform::Date now) const {
    // Generated at 12:00:00 and expiring at 12:15:00, a policy has the longest window allowed. It
    // is accepted from 11:55:00, thanks to the allowance for clock differences, until just before
    // 12:15:00; the expiry moment itself is too late.
    const bool inWindow = policy.generatedAt <= now + kFutureAllowance && now < policy.expiresAt &&
                          policy.generatedAt < policy.expiresAt &&
                          policy.expiresAt - policy.generatedAt <= kMaxWindow;
    if (!inWindow) return failure(Kind::invalidPayload);
    const AppUpdateRelease& latest = policy.latest;
    if (!parseReleaseVersion(latest.version) || latest.buildNumber <= 0) return failure(Kind::invalidPayload);
    if (!isValidUpdateDownloadURL(latest.downloadURL, endpoint_) || !isLowerHexDigest(latest.sha256))
        return failure(Kind::invalidPayload);
    if (policy.requirements.size() > kMaxRequirements) return failure(Kind::invalidPayload);
    // An empty list passes, so a policy may come without requirements. Each entry is checked here
    // before the loop below compares the latest release with it.
    if (!std::all_of(policy.requirements.begin(), policy.requirements.end(), requirementIsUsable))
        return failure(Kind::invalidPayload);
    // A latest release that fails a requirement would force an update that can never
    // satisfy it (a downgrade, or the same required update again after installing it).
    for (const auto& requirement : policy.requirements) {
        if (failsRequirement(latest.version, latest.buildNumber, requirement))
            return failure(Kind::invalidPayload);
    }
    return {};
}

}  // namespace tarnix
