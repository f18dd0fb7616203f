#pragma once
// Opening web addresses with the desktop's default browser.

#include <string_view>

namespace tarnix::platform {

// True for an absolute http or https address with a host (the only kind opened).
bool isOpenableWebAddress(std::string_view address);
// Opens the address when it is openable; false otherwise or when the desktop refuses.
bool openURL(std::string_view address);

}  // namespace tarnix::platform
