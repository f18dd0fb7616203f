#pragma once
// A modal alert with two buttons, run on the main thread until the user answers.

#include <string>

namespace tarnix::platform {

struct AlertChoiceText {
    std::string message;
    std::string informativeText;
    std::string firstButton;   // the default button
    std::string secondButton;  // also what Escape chooses; none when empty (Escape: the first)
};

// True when the user chose the first button.
bool runAlertChoice(const AlertChoiceText& text);

}  // namespace tarnix::platform
