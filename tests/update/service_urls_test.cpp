/*
 * Checks which URLs the update code accepts for the test endpoint, as a service origin, a download
 * or a redirect target, and how the policy request URL is built from an origin. Most refused URLs
 * differ from an accepted one in a single part, such as scheme, host, port, path, query or user,
 * so a failure points at the rule that changed. The policy client tests at the end cover the
 * parsing of the HTTP date and show that creating a client applies the origin rule.
 */
#include "update/service_urls.h"

#include <gtest/gtest.h>

#include "update/app_update_policy_client.h"
#include "update_test_support.h"

namespace tarnix {
namespace {

const auto& E = testing::kEndpoint;

TEST(ServiceURLs, Origin) {
    for (const char* good :
         {"https://updates.tarnix.test", "https://updates.tarnix.test/", "https://updates.tarnix.test:443"})
        EXPECT_TRUE(isValidServiceOrigin(good, E)) << good;
    // Even a bare "?" or "#" after the slash is refused, and so is an upper-case host: the origin
    // has to match in its exact form.
    for (const char* bad : {"https://updates.tarnix.test:8443", "https://updates.tarnix.test/api",
                            "https://updates.tarnix.test/?", "https://updates.tarnix.test/#",
                            "https://user@updates.tarnix.test", "http://updates.tarnix.test",
                            "https://UPDATES.tarnix.test", "https://evil.test", "updates.tarnix.test"})
        EXPECT_FALSE(isValidServiceOrigin(bad, E)) << bad;
}

TEST(ServiceURLs, Download) {
    EXPECT_TRUE(isValidUpdateDownloadURL("https://updates.tarnix.test/api/v1/downloads/app.tar.gz", E));
    // An encoded slash counts like a plain one here, so this path still falls under
    // /api/v1/downloads/.
    EXPECT_TRUE(isValidUpdateDownloadURL("https://updates.tarnix.test/api/v1%2Fdownloads/a", E));
    for (const char* bad :
         {"https://updates.tarnix.test/api/v1/downloads/", "https://updates.tarnix.test/api/v1/download/a",
          "https://updates.tarnix.test/api/v1/downloads/a?x=1",
          "https://updates.tarnix.test/api/v1/downloads/a#f",
          "https://updates.tarnix.test:8443/api/v1/downloads/a", "https://evil.test/api/v1/downloads/a",
          "http://updates.tarnix.test/api/v1/downloads/a"})
        EXPECT_FALSE(isValidUpdateDownloadURL(bad, E)) << bad;
}

TEST(ServiceURLs, Redirect) {
    // A redirect may go to another path and carry a query, unlike a download URL, but has to stay
    // on the endpoint's scheme, host and port.
    EXPECT_TRUE(serviceRedirectRequest("https://updates.tarnix.test/any/path?q", 302, E));
    for (const char* bad : {"https://evil.test/api", "http://updates.tarnix.test/api",
                            "https://updates.tarnix.test:8443/api", "https://u:p@updates.tarnix.test/"})
        EXPECT_FALSE(serviceRedirectRequest(bad, 302, E)) << bad;
    // The target would pass with 302, so the status alone decides: 299 and 400 lie just outside
    // the redirect range.
    EXPECT_FALSE(serviceRedirectRequest("https://updates.tarnix.test/", 299, E));
    EXPECT_FALSE(serviceRedirectRequest("https://updates.tarnix.test/", 400, E));
}

TEST(ServiceURLs, PolicyRequest) {
    // The origin is valid with or without its final slash, and both forms have to give one slash
    // before "api". The flag picks the locale: true gives en, false zh-CN.
    EXPECT_EQ(policyRequestURL("https://updates.tarnix.test/", true),
              "https://updates.tarnix.test/api/v1/releases/update-policy?locale=en");
    EXPECT_EQ(policyRequestURL("https://updates.tarnix.test", false),
              "https://updates.tarnix.test/api/v1/releases/update-policy?locale=zh-CN");
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

TEST(PolicyClient, ServerDateAndOrigin) {
    EXPECT_EQ(parseHTTPDate(std::string("Sun, 06 Nov 1994 08:49:37 GMT")),
              testing::at("1994-11-06T08:49:37Z"));
    EXPECT_FALSE(parseHTTPDate(std::string("yesterday")));
    EXPECT_FALSE(parseHTTPDate(std::nullopt));
    // An origin may be a valid URL and still be refused, as with the /api path. The refusal comes
    // from create itself, before a client exists.
    for (const char* origin :
         {"http://updates.tarnix.test", "https://evil.test", "https://updates.tarnix.test/api"})
        EXPECT_EQ(AppUpdatePolicyClient::create(origin, {testing::kEndpoint, {}}).error().kind,
                  ServiceClientError::Kind::invalidOrigin)
            << origin;
}

}  // namespace
}  // namespace tarnix
