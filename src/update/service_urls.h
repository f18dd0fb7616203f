#pragma once
// The URL rules that keep every request of the self-update on the update service: the
// service's origin, the redirects that may be followed and the download locations. Hosts are
// compared exactly, character for character; URLs are split without resolving them.
//
// The endpoint is fixed at build time (the host of the configured origin, HTTPS port 443);
// test programs build their own endpoint for a local server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

struct ServiceEndpoint {
    std::string host;     // serviceHost
    uint16_t port = 443;  // the only port besides an absent one that the rules accept
};

// The components of a URL (RFC 3986), split without a base. Present-but-empty query and
// fragment count as present.
struct URLComponents {
    std::string scheme;
    std::optional<std::string> userInfo;
    std::string host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

std::optional<URLComponents> splitURL(std::string_view url);

bool isValidServiceOrigin(std::string_view url, const ServiceEndpoint& endpoint);
// The redirect target when it may be followed, nothing otherwise.
std::optional<std::string> serviceRedirectRequest(std::string_view target, int statusCode,
                                                  const ServiceEndpoint& endpoint);
bool isValidUpdateDownloadURL(std::string_view url, const ServiceEndpoint& endpoint);

// The policy request for the interface language: the origin with the policy path and
// "locale=en" or "locale=zh-CN".
std::optional<std::string> policyRequestURL(std::string_view origin, bool english);

}  // namespace tarnix
