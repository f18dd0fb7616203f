#pragma once
// Every check between the bytes of a signed envelope and a release policy that may be
// evaluated: the envelope's sizes and encodings, the Ed25519 signature by a key of the
// build's own key table, the strict decoding of the document and its limits (schema, time
// window, release data, requirements). Immutable after construction; any thread.

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "update/service_urls.h"
#include "update/update_crypto.h"
#include "update/update_policy.h"

namespace tarnix {

struct SignedDocumentVerificationError {
    enum class Kind {
        emptyField,
        fieldTooLong,
        unknownKey,
        noncanonicalBase64,
        unsupportedSchema,
        invalidDate,
        invalidSignatureLength,
        invalidSignature,
        invalidPayload,
    };
    Kind kind = Kind::invalidPayload;
    std::string detail;  // field name, key identifier or timestamp key
    int64_t schemaVersion = 0;

    friend bool operator==(const SignedDocumentVerificationError&,
                           const SignedDocumentVerificationError&) = default;
};

template <typename T>
using Verified = std::expected<T, SignedDocumentVerificationError>;

// How far the server's unsigned Date header may stray from the local clock before the
// local clock bounds it: one document window.
inline constexpr std::chrono::seconds kServerClockTolerance{900};

// The time a fetched policy is judged against: the server's date when it sent one, kept
// within kServerClockTolerance of the local clock, so that neither a replayed old response
// with its old Date header nor a header far ahead decides alone; the local clock otherwise.
platform::Date policyReferenceTime(std::optional<platform::Date> serverDate, platform::Date localNow);

class SignedDocumentVerifier {
  public:
    // From the build's key table: key identifier to the base64 text of a raw 32-byte key.
    static Verified<SignedDocumentVerifier> fromKeyTable(const std::map<std::string, std::string>& table,
                                                         ServiceEndpoint endpoint);

    // The decoded payload after the envelope checks and the signature check.
    Verified<std::string> verifiedPayload(const SignedEnvelope& envelope) const;
    // Detached signature over arbitrary bytes, by a key of the table.
    Verified<void> verifyDetached(std::string_view keyId, std::string_view message,
                                  std::string_view signatureBase64) const;
    Verified<AppUpdatePolicy> verifyUpdatePolicy(const SignedEnvelope& envelope, platform::Date now) const;

    const ServiceEndpoint& endpoint() const { return endpoint_; }

  private:
    SignedDocumentVerifier(std::map<std::string, Ed25519PublicKey> keys, ServiceEndpoint endpoint)
        : publicKeys_(std::move(keys)), endpoint_(std::move(endpoint)) {}
    Verified<void> checkLimits(const AppUpdatePolicy& policy, platform::Date now) const;

    std::map<std::string, Ed25519PublicKey> publicKeys_;
    ServiceEndpoint endpoint_;
};

}  // namespace tarnix
