#pragma once
// The update service this build talks to: its origin and the public keys that verify its
// documents and archives, compiled in from the CMake options TARNIX_UPDATE_ORIGIN and
// TARNIX_UPDATE_PUBLIC_KEYS. They never come from the environment or a file, since they are
// the anchor of trust. A build without them has no update service and sends nothing.

#include <map>
#include <optional>
#include <string>

#include "update/service_urls.h"

namespace tarnix {

struct UpdateBuildConfiguration {
    std::string origin;                             // "https://updates.example.org"
    std::map<std::string, std::string> publicKeys;  // key identifier to base64 raw Ed25519 key
    ServiceEndpoint endpoint;                       // the origin's host, port 443

    // This build's configuration, or nothing when it was built without an update service.
    static std::optional<UpdateBuildConfiguration> fromBuild();
    // "id1=BASE64;id2=BASE64" as the CMake option writes the table.
    static std::map<std::string, std::string> parseKeyTable(const std::string& text);
};

}  // namespace tarnix
