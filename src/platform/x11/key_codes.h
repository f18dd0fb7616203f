#pragma once
// Virtual key codes, modifier flags and hot-key masks in the system's own terms.
//
// Key codes name physical keys with the system's virtual key numbering (Escape 53,
// Return 36, ` 50, 1 18 ...), whatever the keyboard layout. The X11 side (evdev code + 8)
// is converted only in the platform layer.
//
// Modifiers: Command is the Ctrl key, Option is Alt, Control is the Super (logo) key and
// Shift is Shift. Event flags use the event-flag encoding, hot keys the hot-key masks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::platform {

namespace vk {
inline constexpr uint16_t A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11,
                          Q = 12, W = 13, E = 14, R = 15, Y = 16, T = 17, One = 18, Two = 19, Three = 20,
                          Four = 21, Six = 22, Five = 23, Equal = 24, Nine = 25, Seven = 26, Minus = 27,
                          Eight = 28, Zero = 29, RightBracket = 30, O = 31, U = 32, LeftBracket = 33, I = 34,
                          P = 35, Return = 36, L = 37, J = 38, Quote = 39, K = 40, Semicolon = 41,
                          Backslash = 42, Comma = 43, Slash = 44, N = 45, M = 46, Period = 47, Tab = 48,
                          Space = 49, Grave = 50, Delete = 51, Escape = 53, KeypadDecimal = 65,
                          KeypadMultiply = 67, KeypadPlus = 69, KeypadClear = 71, KeypadDivide = 75,
                          KeypadEnter = 76, KeypadMinus = 78, KeypadEquals = 81, Keypad0 = 82, Keypad1 = 83,
                          Keypad2 = 84, Keypad3 = 85, Keypad4 = 86, Keypad5 = 87, Keypad6 = 88, Keypad7 = 89,
                          Keypad8 = 91, Keypad9 = 92, F5 = 96, F6 = 97, F7 = 98, F3 = 99, F8 = 100, F9 = 101,
                          F11 = 103, F10 = 109, F12 = 111, Home = 115, PageUp = 116, ForwardDelete = 117,
                          F4 = 118, End = 119, F2 = 120, PageDown = 121, F1 = 122, LeftArrow = 123,
                          RightArrow = 124, DownArrow = 125, UpArrow = 126;
}  // namespace vk

// Event modifier flags.
namespace modifier_flag {
inline constexpr uint64_t capsLock = 0x10000, shift = 0x20000, control = 0x40000, option = 0x80000,
                          command = 0x100000, numericPad = 0x200000, function = 0x800000;
inline constexpr uint64_t deviceIndependentMask = 0xFFFF0000;
}  // namespace modifier_flag

// Hot-key modifier masks.
namespace hotkey_mask {
inline constexpr uint32_t command = 256, shift = 512, option = 2048, control = 4096;
}  // namespace hotkey_mask

// The X11 key code (evdev + 8) of a virtual key and back; absent for keys without one.
std::optional<uint16_t> virtualKeyFromX11(uint32_t x11KeyCode);
std::optional<uint32_t> x11FromVirtualKey(uint16_t virtualKey);
// Every virtual key that has an X11 key code, in table order.
std::vector<uint16_t> allVirtualKeys();

uint32_t hotKeyMaskFromFlags(uint64_t modifierFlags);
uint64_t flagsFromHotKeyMask(uint32_t hotKeyMask);

// "Ctrl", "Alt", "Shift", "Super" in that order, for the modifiers present, e.g. {"Ctrl","Shift"}.
std::vector<std::string> modifierLabels(uint32_t hotKeyMask);
// The labels joined with "+" and followed by "+" when any ("Ctrl+Shift+"); empty otherwise.
std::string modifierPrefix(uint32_t hotKeyMask);

// The characters a key types in the current keyboard layout with the given event flags
// (empty for a dead key or a key that types nothing). Without an X display the US layout
// is used. Only Shift and Caps Lock change the characters; Num Lock counts as on. The X
// server's keymap is read once per process; the active layout group is read on every call.
std::string charactersForKey(uint16_t virtualKey, uint64_t modifierFlags);
// The same in a named XKB layout and variant ("us", "intl"), whatever the display's layout.
std::string charactersForKeyInLayout(uint16_t virtualKey, uint64_t modifierFlags, const std::string& layout,
                                     const std::string& variant = "");

// Event flags of an X11 modifier state (the state field of a key or button event):
// Control = Command, Mod1 (Alt) = Option, Mod4 (Super) = Control, Shift, Lock = Caps Lock.
uint64_t modifierFlagsFromX11State(uint32_t x11State);

}  // namespace tarnix::platform
