#pragma once
// Private to the platform layer's X11 back ends: passive key grabs on the root window that hold
// whatever the state of the lock modifiers (Num Lock, Caps Lock) is, for the global hot keys and
// the keys that end a scrolling capture.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace tarnix::platform::xcb {

// The modifier bit that Num Lock sets (usually Mod2); 0 when the keyboard has no Num Lock.
uint16_t numLockModifierMask(xcb_connection_t* connection);

// The four combinations of Caps Lock and Num Lock a grab is made for.
std::array<uint16_t, 4> lockModifierCombinations(uint16_t numLockMask);

// Grabs the key with exactly these modifiers, under every lock combination. 0 on success;
// otherwise the first X error code (BadAccess 10 when another client holds the key), with the
// combinations that did succeed released again.
int32_t grabKeyUnderLocks(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t key,
                          uint16_t modifiers, uint16_t numLockMask);
void ungrabKeyUnderLocks(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t key,
                         uint16_t modifiers, uint16_t numLockMask);

}  // namespace tarnix::platform::xcb
