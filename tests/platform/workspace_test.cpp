/*
 * Checks which strings count as web addresses: http and https with something after the slashes
 * pass in either letter case, while other schemes, a bare scheme and plain text are refused.
 */
#include "platform/ui/workspace.h"

#include <gtest/gtest.h>

namespace tarnix::platform {
namespace {

TEST(Workspace, OnlyWebAddressesAreOpenable) {
    const std::pair<const char*, bool> cases[] = {
        {"https://github.com/tarnix/tarnix/issues/new/choose", true},
        {"http://example.com", true},
        {"HTTPS://example.com/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"x-scheme-handler://run", false},
        {"https://", false},
        {"not a url", false},
        {"", false},
    };
    for (auto [address, openable] : cases) EXPECT_EQ(isOpenableWebAddress(address), openable) << address;
    // Only a refused address is tried here, so no browser starts.
    EXPECT_FALSE(openURL("file:///etc/passwd"));
}

}  // namespace
}  // namespace tarnix::platform
