/*
 * Fetches the signed policy document and turns the HTTP outcome into either a decoded envelope
 * with the server's date or a typed error. fetchPolicy builds the address and suspends while
 * getFollowingRedirects issues one request per hop; resultFrom then classifies the final reply.
 * The signature is not checked here, so the envelope it returns is decoded but unverified.
 * UpdateTransport::prepare has to be applied to each request, because it turns off Qt's own
 * redirect handling.
 */
#include "update/app_update_policy_client.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimeZone>

namespace tarnix {

namespace {

constexpr int kPolicyTimeoutMs = 15'000;
constexpr int kMaxRedirects = 10;

// Outcome of the last hop, copied out of the QNetworkReply so that it outlives the reply's
// deletion.
struct PolicyReply {
    int status = 0;
    QByteArray body;
    std::optional<std::string> dateHeader;
    bool transportFailed = false;
    bool tooLarge = false;
};

// Runs one GET, following only the redirects the service rules allow; a refused redirect
// ends with its own 3xx status.
void getFollowingRedirects(QNetworkAccessManager& network, const UpdateTransport& transport, QUrl url,
                           int redirectsLeft, std::function<void(PolicyReply)> done) {
    // The network and transport references are captured by the finished handler, so both must
    // outlive the request.
    QNetworkRequest request(url);
    transport.prepare(request);
    // Bypasses Qt's local cache; the Cache-Control header below asks caches along the way to
    // revalidate as well.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kPolicyTimeoutMs);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing reads the body before finished, so the available bytes are the whole body so
        // far. The limit is 524,288 bytes, and a body of exactly that size is accepted.
        if (reply->bytesAvailable() > AppUpdatePolicyClient::kMaxBodyBytes) {
            // The mark travels on the reply and must be set before abort, because the finished
            // handler reads it to tell this abort from a network failure.
            reply->setProperty("tarnixTooLarge", true);
            reply->abort();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [&network, &transport, reply, redirectsLeft, done] {
            reply->deleteLater();
            PolicyReply result;
            result.tooLarge = reply->property("tarnixTooLarge").toBool();
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Ten redirects are followed at most. An eleventh arrives with redirectsLeft at 0,
            // skips this block and keeps its 3xx status, which resultFrom reports as
            // unexpectedStatus.
            if (result.status >= 300 && result.status <= 399 && redirectsLeft > 0) {
                const QUrl target =
                    reply->url().resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
                if (serviceRedirectRequest(target.toString(QUrl::FullyEncoded).toStdString(), result.status,
                                           transport.endpoint)) {
                    // The next hop takes over done, so this one must return without calling it.
                    getFollowingRedirects(network, transport, target, redirectsLeft - 1, done);
                    return;
                }
                done(result);
                return;
            }
            // Without an HTTP status nothing came back over HTTP: no connection, TLS, time-out.
            result.transportFailed = result.status == 0;
            result.body = reply->readAll();
            if (reply->hasRawHeader("Date")) result.dateHeader = reply->rawHeader("Date").toStdString();
            done(result);
        });
}

FetchResult resultFrom(const PolicyReply& reply) {
    using Kind = ServiceClientError::Kind;
    // Size comes first: an aborted reply can still carry status 200, and its partial body must not
    // reach the decoder.
    if (reply.tooLarge) return std::unexpected(ServiceClientError{Kind::malformedResponse});
    if (reply.transportFailed) return std::unexpected(ServiceClientError{Kind::transport});
    if (reply.status != 200) return std::unexpected(ServiceClientError{Kind::unexpectedStatus, reply.status});
    auto envelope = decodeSignedEnvelope(std::string_view(reply.body.constData(), size_t(reply.body.size())));
    if (!envelope) return std::unexpected(ServiceClientError{Kind::malformedResponse});
    // A missing or unreadable Date header does not fail the fetch; serverDate is just left empty.
    return AppUpdateFetchResponse{std::move(*envelope), parseHTTPDate(reply.dateHeader)};
}

}  // namespace

void UpdateTransport::prepare(QNetworkRequest& request) const {
    // Qt would otherwise follow redirects itself, before serviceRedirectRequest could judge the
    // target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (extraCertificateAuthorities.empty()) return;
    // The extra authorities are added to the default ones rather than replacing them. Without
    // extras, the request keeps Qt's own TLS settings.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    for (const auto& pem : extraCertificateAuthorities) tls.addCaCertificates(QSslCertificate::fromData(pem));
    request.setSslConfiguration(tls);
}

std::optional<platform::Date> parseHTTPDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The C locale fixes the English day and month names; the user's locale could expect others.
    const QDateTime date =
        QLocale::c().toDateTime(QString::fromStdString(*text), "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    if (!date.isValid()) return std::nullopt;
    QDateTime utc = date;
    // The quoted GMT is matched as plain text and sets no zone, so the parsed value counts as
    // local time. Setting the zone keeps the clock reading: 08:49:37 becomes 08:49:37 UTC without
    // a shift.
    utc.setTimeZone(QTimeZone::utc());
    return platform::Date(std::chrono::milliseconds(utc.toMSecsSinceEpoch()));
}

// The only way to obtain a client, so each one holds an origin that passed the endpoint's rules.
std::expected<std::unique_ptr<AppUpdatePolicyClient>, ServiceClientError> AppUpdatePolicyClient::create(
    std::string origin, UpdateTransport transport) {
    if (!isValidServiceOrigin(origin, transport.endpoint))
        return std::unexpected(ServiceClientError{ServiceClientError::Kind::invalidOrigin});
    return std::unique_ptr<AppUpdatePolicyClient>(
        new AppUpdatePolicyClient(std::move(origin), std::move(transport)));
}

AppUpdatePolicyClient::AppUpdatePolicyClient(std::string origin, UpdateTransport transport)
    : origin_(std::move(origin)),
      transport_(std::move(transport)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

AppUpdatePolicyClient::~AppUpdatePolicyClient() = default;

platform::Task<FetchResult> AppUpdatePolicyClient::fetchPolicy(AppLanguage language) {
    auto address = policyRequestURL(origin_, language == AppLanguage::english);
    if (!address) co_return std::unexpected(ServiceClientError{ServiceClientError::Kind::invalidOrigin});
    const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
    if (!url.isValid())
        co_return std::unexpected(ServiceClientError{ServiceClientError::Kind::invalidOrigin});
    // Capturing url by reference works because it lives in the coroutine frame, which persists
    // across the co_await.
    auto start = [this, &url](std::function<void(PolicyReply)> done) {
        getFollowingRedirects(*network_, transport_, url, kMaxRedirects, std::move(done));
    };
    const PolicyReply reply = co_await platform::withCompletion<PolicyReply>(start);
    co_return resultFrom(reply);
}

}  // namespace tarnix
