/*
 * Splits URLs into components and decides from them which addresses the update may use. The
 * origin, redirect and download checks all go through splitURL and then isOnService, and each adds
 * its own conditions on path, query, fragment or status code. policyRequestURL builds the policy
 * address from the scheme, host and port of the origin. Malformed input gives an empty optional or
 * false.
 */
#include "update/service_urls.h"

#include <charconv>

namespace tarnix {

namespace {

constexpr std::string_view kDownloadsPrefix = "/api/v1/downloads/";
constexpr std::string_view kPolicyPath = "/api/v1/releases/update-policy";

bool hasControlOrSpace(std::string_view text) {
    for (char c : text) {
        // The cast matters where char is signed: bytes of non-ASCII text would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters, so "%4" at the end fails the whole text, while
        // "%41" becomes "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The rule the origin, redirects and downloads share: https, the service host exactly, no
// user information, no port or the endpoint's port.
bool isOnService(const URLComponents& url, const ServiceEndpoint& endpoint) {
    if (url.scheme != "https" || url.host != endpoint.host || url.userInfo) return false;
    if (!url.port) return true;
    uint16_t port = 0;
    const auto& text = *url.port;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The number must fill the whole text: "443x" stops early, "70000" overflows 16 bits, and the
    // empty port of "host:" has no digits. All three are refused.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port == endpoint.port;
}

}  // namespace

std::optional<URLComponents> splitURL(std::string_view url) {
    if (url.empty() || hasControlOrSpace(url)) return std::nullopt;
    URLComponents parts;
    const size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    parts.scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    // The fragment is cut off before the query, because a "?" after "#" belongs to the fragment.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // The last "@" separates the host, so "a@b@host" has the user information "a@b" and the
        // host "host".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            parts.userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        // The colons of a bracketed IPv6 address without a port aren't port separators: "[::1]"
        // stays whole, while "[::1]:443" splits at its last colon.
        if (auto portColon = authority.rfind(':');
            portColon != std::string_view::npos && !authority.ends_with(']')) {
            parts.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        parts.host = std::string(authority);
    }
    parts.path = std::string(rest);
    return parts;
}

bool isValidServiceOrigin(std::string_view url, const ServiceEndpoint& endpoint) {
    auto parts = splitURL(url);
    if (!parts || !isOnService(*parts, endpoint)) return false;
    return (parts->path.empty() || parts->path == "/") && !parts->query && !parts->fragment;
}

std::optional<std::string> serviceRedirectRequest(std::string_view target, int statusCode,
                                                  const ServiceEndpoint& endpoint) {
    if (statusCode < 300 || statusCode > 399) return std::nullopt;
    auto parts = splitURL(target);
    if (!parts || !isOnService(*parts, endpoint)) return std::nullopt;
    // The target is returned exactly as received, not rebuilt from its parts.
    return std::string(target);
}

bool isValidUpdateDownloadURL(std::string_view url, const ServiceEndpoint& endpoint) {
    auto parts = splitURL(url);
    if (!parts || !isOnService(*parts, endpoint) || parts->query || parts->fragment) return false;
    // The prefix is compared after decoding, so "/api/v1/%64ownloads/x" matches. The size test
    // refuses the bare prefix with nothing behind it.
    auto path = percentDecoded(parts->path);
    return path && path->starts_with(kDownloadsPrefix) && path->size() > kDownloadsPrefix.size();
}

std::optional<std::string> policyRequestURL(std::string_view origin, bool english) {
    auto parts = splitURL(origin);
    if (!parts || parts->host.empty()) return std::nullopt;
    // Path, query, fragment and user information of the origin are left out; an explicit port is
    // kept.
    std::string url = parts->scheme + "://" + parts->host;
    if (parts->port) url += ":" + *parts->port;
    return url + std::string(kPolicyPath) + (english ? "?locale=en" : "?locale=zh-CN");
}

}  // namespace tarnix
