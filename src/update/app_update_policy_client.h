#pragma once
// The policy client: one HTTPS GET of the signed release policy from the update service,
// every redirect checked against the service rules, the envelope decoded strictly and the
// server's Date header kept. Main thread.

#include <QByteArray>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/task.h"
#include "settings/app_language.h"
#include "update/service_urls.h"
#include "update/update_policy.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarnix {

struct AppUpdateFetchResponse {
    SignedEnvelope envelope;
    std::optional<platform::Date> serverDate;
};

struct ServiceClientError {
    enum class Kind { unexpectedStatus, invalidOrigin, malformedResponse, transport };
    Kind kind = Kind::transport;
    int statusCode = 0;

    friend bool operator==(const ServiceClientError&, const ServiceClientError&) = default;
};

using FetchResult = std::expected<AppUpdateFetchResponse, ServiceClientError>;

class AppUpdatePolicyFetching {
  public:
    virtual ~AppUpdatePolicyFetching() = default;
    virtual platform::Task<FetchResult> fetchPolicy(AppLanguage language) = 0;
};

// How requests reach the service: the endpoint rules and, in test programs only, extra
// certificate authorities (PEM) for a local server.
struct UpdateTransport {
    ServiceEndpoint endpoint;
    std::vector<QByteArray> extraCertificateAuthorities;

    // Applies the TLS settings and the manual redirect policy to a request.
    void prepare(QNetworkRequest& request) const;
};

// "Sun, 06 Nov 1994 08:49:37 GMT", or nothing.
std::optional<platform::Date> parseHTTPDate(const std::optional<std::string>& text);

class AppUpdatePolicyClient final : public AppUpdatePolicyFetching {
  public:
    static std::expected<std::unique_ptr<AppUpdatePolicyClient>, ServiceClientError> create(
        std::string origin, UpdateTransport transport);
    ~AppUpdatePolicyClient() override;

    platform::Task<FetchResult> fetchPolicy(AppLanguage language) override;

    // Bodies above this size are refused as malformed without being decoded.
    static constexpr qint64 kMaxBodyBytes = 512 * 1024;

  private:
    AppUpdatePolicyClient(std::string origin, UpdateTransport transport);
    std::string origin_;
    UpdateTransport transport_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace tarnix
