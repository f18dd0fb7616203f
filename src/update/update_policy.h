#pragma once
// The release policy the update service publishes: the latest release and the minimum-version
// requirements with the instant from which each is enforced, decoded strictly (every key
// required, unknown keys refused, timestamps in one fixed UTC form); the signed envelope it
// travels in; release versions and their order; and the evaluation of a verified policy
// against the running version. Pure data and functions: no network, clock or interface.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "settings/neighbours/update_checking.h"

namespace tarnix {

struct AppUpdateRequirement {
    std::string minimumVersion;
    int64_t minimumBuildNumber = 0;
    platform::Date enforceAfter;

    friend bool operator==(const AppUpdateRequirement&, const AppUpdateRequirement&) = default;
};

struct AppUpdatePolicy {
    int64_t schemaVersion = 0;
    platform::Date generatedAt;
    platform::Date expiresAt;
    AppUpdateRelease latest;
    std::vector<AppUpdateRequirement> requirements;

    friend bool operator==(const AppUpdatePolicy&, const AppUpdatePolicy&) = default;

    // Never `unavailable`. Enforcement is decided against the signed generation time.
    UpdateCheckResult evaluate(std::string_view currentVersion, int64_t currentBuild) const;
};

struct SignedEnvelope {
    std::string keyId;
    std::string payload;    // the policy's UTF-8 JSON bytes in standard base64
    std::string signature;  // Ed25519 over the decoded payload, standard base64

    friend bool operator==(const SignedEnvelope&, const SignedEnvelope&) = default;
};

// Why a strict document was refused. `unexpectedKeys` carries "Unexpected keys: [...]";
// `invalidDate` carries the JSON key of the rejected timestamp.
struct UpdateDecodingError {
    enum class Kind { notJSON, unexpectedKeys, missingKey, typeMismatch, invalidValue, invalidDate };
    Kind kind = Kind::notJSON;
    std::string detail;

    friend bool operator==(const UpdateDecodingError&, const UpdateDecodingError&) = default;
};

template <typename T>
using Decoded = std::expected<T, UpdateDecodingError>;

Decoded<AppUpdatePolicy> decodeUpdatePolicy(std::string_view json);
Decoded<SignedEnvelope> decodeSignedEnvelope(std::string_view json);
Decoded<AppUpdateRelease> decodeUpdateRelease(std::string_view json);

// Keys in table order, timestamps with exactly three fraction digits and Z.
std::string encodeUpdatePolicy(const AppUpdatePolicy& policy);
std::string encodeSignedEnvelope(const SignedEnvelope& envelope);

// "2026-03-01T08:00:00Z" with zero to six fraction digits; nothing for any other form.
std::optional<platform::Date> parseStrictUTCTimestamp(std::string_view text);

struct ParsedReleaseVersion {
    std::vector<int64_t> components;  // major, minor, patch
    std::optional<std::vector<std::string>> prereleaseIdentifiers;

    friend bool operator==(const ParsedReleaseVersion&, const ParsedReleaseVersion&) = default;
};

std::optional<ParsedReleaseVersion> parseReleaseVersion(std::string_view text);
// True when a precedes b.
bool compareReleaseVersions(const ParsedReleaseVersion& a, const ParsedReleaseVersion& b);
bool isSameReleaseVersion(const ParsedReleaseVersion& a, const ParsedReleaseVersion& b);

// True when the version and build fail the requirement (both versions must parse).
bool failsRequirement(std::string_view version, int64_t build, const AppUpdateRequirement& requirement);

// A build number text as an integer ("+12", "-3" accepted), the one way builds are compared.
std::optional<int64_t> parseBuildNumber(std::string_view text);

}  // namespace tarnix
