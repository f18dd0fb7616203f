/*
 * Translates between virtual key codes, X11 key codes, modifier bits and the text a key types. One
 * key table serves both directions of key translation, and one modifier table serves masks, flags
 * and labels, so each pair stays consistent. For text, a key is looked up in an xkbcommon state:
 * the server's own keyboard if it can be reached, else a US layout, or a layout named by the
 * caller. The text functions share one context and hold one mutex throughout, because the cached
 * keymaps and connection are used from there.
 */
#include "platform/x11/key_codes.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace tarnix::platform {

namespace {

// evdev codes (linux/input-event-codes.h) of the physical keys; X11 key codes are these + 8.
// The keypad Clear key has no PC counterpart; it is the key in its place, Num Lock.
struct KeyPair {
    // Both columns must stay free of duplicates: the lookups return the first match, and a
    // repeated code would not translate back to itself.
    uint16_t virtualKey;
    uint16_t evdev;
};

// Modifier keys are left out, so Ctrl (evdev 29, X11 37) has no virtual key. The order matters
// only to allVirtualKeys().
constexpr std::array kKeyTable = {
    KeyPair{vk::A, 30},
    KeyPair{vk::S, 31},
    KeyPair{vk::D, 32},
    KeyPair{vk::F, 33},
    KeyPair{vk::H, 35},
    KeyPair{vk::G, 34},
    KeyPair{vk::Z, 44},
    KeyPair{vk::X, 45},
    KeyPair{vk::C, 46},
    KeyPair{vk::V, 47},
    KeyPair{vk::B, 48},
    KeyPair{vk::Q, 16},
    KeyPair{vk::W, 17},
    KeyPair{vk::E, 18},
    KeyPair{vk::R, 19},
    KeyPair{vk::Y, 21},
    KeyPair{vk::T, 20},
    KeyPair{vk::One, 2},
    KeyPair{vk::Two, 3},
    KeyPair{vk::Three, 4},
    KeyPair{vk::Four, 5},
    KeyPair{vk::Six, 7},
    KeyPair{vk::Five, 6},
    KeyPair{vk::Equal, 13},
    KeyPair{vk::Nine, 10},
    KeyPair{vk::Seven, 8},
    KeyPair{vk::Minus, 12},
    KeyPair{vk::Eight, 9},
    KeyPair{vk::Zero, 11},
    KeyPair{vk::RightBracket, 27},
    KeyPair{vk::O, 24},
    KeyPair{vk::U, 22},
    KeyPair{vk::LeftBracket, 26},
    KeyPair{vk::I, 23},
    KeyPair{vk::P, 25},
    KeyPair{vk::Return, 28},
    KeyPair{vk::L, 38},
    KeyPair{vk::J, 36},
    KeyPair{vk::Quote, 40},
    KeyPair{vk::K, 37},
    KeyPair{vk::Semicolon, 39},
    KeyPair{vk::Backslash, 43},
    KeyPair{vk::Comma, 51},
    KeyPair{vk::Slash, 53},
    KeyPair{vk::N, 49},
    KeyPair{vk::M, 50},
    KeyPair{vk::Period, 52},
    KeyPair{vk::Tab, 15},
    KeyPair{vk::Space, 57},
    KeyPair{vk::Grave, 41},
    KeyPair{vk::Delete, 14},
    KeyPair{vk::Escape, 1},
    KeyPair{vk::KeypadDecimal, 83},
    KeyPair{vk::KeypadMultiply, 55},
    KeyPair{vk::KeypadPlus, 78},
    KeyPair{vk::KeypadClear, 69},
    KeyPair{vk::KeypadDivide, 98},
    KeyPair{vk::KeypadEnter, 96},
    KeyPair{vk::KeypadMinus, 74},
    KeyPair{vk::KeypadEquals, 117},
    KeyPair{vk::Keypad0, 82},
    KeyPair{vk::Keypad1, 79},
    KeyPair{vk::Keypad2, 80},
    KeyPair{vk::Keypad3, 81},
    KeyPair{vk::Keypad4, 75},
    KeyPair{vk::Keypad5, 76},
    KeyPair{vk::Keypad6, 77},
    KeyPair{vk::Keypad7, 71},
    KeyPair{vk::Keypad8, 72},
    KeyPair{vk::Keypad9, 73},
    KeyPair{vk::F1, 59},
    KeyPair{vk::F2, 60},
    KeyPair{vk::F3, 61},
    KeyPair{vk::F4, 62},
    KeyPair{vk::F5, 63},
    KeyPair{vk::F6, 64},
    KeyPair{vk::F7, 65},
    KeyPair{vk::F8, 66},
    KeyPair{vk::F9, 67},
    KeyPair{vk::F10, 68},
    KeyPair{vk::F11, 87},
    KeyPair{vk::F12, 88},
    KeyPair{vk::Home, 102},
    KeyPair{vk::PageUp, 104},
    KeyPair{vk::ForwardDelete, 111},
    KeyPair{vk::End, 107},
    KeyPair{vk::PageDown, 109},
    KeyPair{vk::LeftArrow, 105},
    KeyPair{vk::RightArrow, 106},
    KeyPair{vk::DownArrow, 108},
    KeyPair{vk::UpArrow, 103},
};

// Added on the way to X11 and expected on the way back: A is evdev 30 and X11 38.
constexpr uint32_t kEvdevOffset = 8;

// Hot-key mask bit and event flag of each modifier, in the order of the labels.
struct ModifierPair {
    uint32_t mask;
    uint64_t flag;
    const char* label;
};
// Command is shown as Ctrl and control as Super, in step with modifierFlagsFromX11State(). Caps
// Lock is absent, so it never becomes part of a hot key.
constexpr std::array kModifiers = {
    ModifierPair{hotkey_mask::command, modifier_flag::command, "Ctrl"},
    ModifierPair{hotkey_mask::option, modifier_flag::option, "Alt"},
    ModifierPair{hotkey_mask::shift, modifier_flag::shift, "Shift"},
    ModifierPair{hotkey_mask::control, modifier_flag::control, "Super"},
};

}  // namespace

std::optional<uint16_t> virtualKeyFromX11(uint32_t x11KeyCode) {
    for (const auto& pair : kKeyTable) {
        // The offset is added to the table side, so codes below 8 simply match nothing, where a
        // subtraction would wrap around.
        if (pair.evdev + kEvdevOffset == x11KeyCode) return pair.virtualKey;
    }
    return std::nullopt;
}

// The highest code in the table is 117, so results are at most 125 and fit the protocol's one-byte
// key codes.
std::optional<uint32_t> x11FromVirtualKey(uint16_t virtualKey) {
    for (const auto& pair : kKeyTable) {
        if (pair.virtualKey == virtualKey) return pair.evdev + kEvdevOffset;
    }
    return std::nullopt;
}

std::vector<uint16_t> allVirtualKeys() {
    std::vector<uint16_t> keys;
    keys.reserve(kKeyTable.size());
    for (const auto& pair : kKeyTable) keys.push_back(pair.virtualKey);
    return keys;
}

// Flags without an entry in the modifier table, such as Caps Lock, are dropped, so two presses
// differing only in those give the same mask.
uint32_t hotKeyMaskFromFlags(uint64_t modifierFlags) {
    uint32_t mask = 0;
    for (const auto& m : kModifiers) {
        if (modifierFlags & m.flag) mask |= m.mask;
    }
    return mask;
}

uint64_t flagsFromHotKeyMask(uint32_t hotKeyMask) {
    uint64_t flags = 0;
    for (const auto& m : kModifiers) {
        if (hotKeyMask & m.mask) flags |= m.flag;
    }
    return flags;
}

// Labels come in table order whatever the bits' values.
std::vector<std::string> modifierLabels(uint32_t hotKeyMask) {
    std::vector<std::string> labels;
    for (const auto& m : kModifiers) {
        if (hotKeyMask & m.mask) labels.emplace_back(m.label);
    }
    return labels;
}

// Each label is followed by a plus sign, ready for the key's name: command and shift give
// "Ctrl+Shift+", and a mask of 0 gives an empty string.
std::string modifierPrefix(uint32_t hotKeyMask) {
    std::string prefix;
    for (const auto& label : modifierLabels(hotKeyMask)) prefix += label + "+";
    return prefix;
}

namespace {

// These deleters let the early returns below release the C objects without cleanup code of their
// own.
struct XkbContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct XkbKeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct XkbStateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using ContextPtr = std::unique_ptr<xkb_context, XkbContextDeleter>;
using KeymapPtr = std::unique_ptr<xkb_keymap, XkbKeymapDeleter>;
using StatePtr = std::unique_ptr<xkb_state, XkbStateDeleter>;
using ConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDeleter>;

// Compiles a keymap without an X server. The rules are evdev, so its key codes are the same evdev
// + 8 values that the key table yields. Null when the names cannot be compiled.
KeymapPtr keymapFromNames(xkb_context* context, const char* layout, const char* variant) {
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout;
    names.variant = variant;
    return KeymapPtr(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// The layout of the X server's core keyboard, with the group that is active now.
struct ServerKeyboard {
    // Declared first so that it is destroyed last, after the keymap.
    ConnectionPtr connection;
    KeymapPtr keymap;
    int32_t device = -1;
};

// Any failed step returns nothing, and the connection opened so far is closed with the local
// object.
std::optional<ServerKeyboard> connectToServerKeyboard(xkb_context* context) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return std::nullopt;
    ServerKeyboard keyboard;
    keyboard.connection.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(keyboard.connection.get())) return std::nullopt;
    // The extension has to be set up on this connection before the device and keymap calls can use
    // it.
    if (!xkb_x11_setup_xkb_extension(keyboard.connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     nullptr, nullptr, nullptr, nullptr)) {
        return std::nullopt;
    }
    keyboard.device = xkb_x11_get_core_keyboard_device_id(keyboard.connection.get());
    if (keyboard.device < 0) return std::nullopt;
    keyboard.keymap.reset(xkb_x11_keymap_new_from_device(context, keyboard.connection.get(), keyboard.device,
                                                         XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keyboard.keymap) return std::nullopt;
    return keyboard;
}

// Shift and Caps Lock choose the character; Command, Option and Control do not change the
// characters of a shortcut key. Num Lock is always on, so keypad keys type their digits.
void applyModifiers(xkb_state* state, xkb_keymap* keymap, uint64_t modifierFlags) {
    xkb_mod_mask_t depressed = 0, locked = 0;
    auto bit = [&](const char* name) -> xkb_mod_mask_t {
        // The index depends on the keymap, so it is looked up by name; index 1 gives the mask 1 <<
        // 1 = 2. A modifier the keymap lacks adds no bit.
        xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        return index == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t{1} << index);
    };
    if (modifierFlags & modifier_flag::shift) depressed |= bit(XKB_MOD_NAME_SHIFT);
    if (modifierFlags & modifier_flag::capsLock) locked |= bit(XKB_MOD_NAME_CAPS);
    locked |= bit(XKB_MOD_NAME_NUM);
    // The update below replaces the whole state, so the active group is read first and put back as
    // the locked group. With the other two group arguments at 0 the effective group stays the
    // same. Modifiers physically held at the moment are replaced as well, and only the caller's
    // flags count.
    const xkb_layout_index_t group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, group);
}

bool isDeadKey(xkb_keysym_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

// Changes the state it is given, so callers pass one made for this call. An empty result covers an
// unknown key, a dead key and a key that types nothing.
std::string charactersInState(xkb_state* state, xkb_keymap* keymap, uint16_t virtualKey, uint64_t flags) {
    auto x11 = x11FromVirtualKey(virtualKey);
    if (!x11) return {};
    applyModifiers(state, keymap, flags);
    // A dead key types nothing by itself, as it waits for the next key.
    if (isDeadKey(xkb_state_key_get_one_sym(state, *x11))) return {};
    char buffer[64];
    int length = xkb_state_key_get_utf8(state, *x11, buffer, sizeof buffer);
    // The length returned is what the text needs without its terminating zero, so 64 or more means
    // that it was cut off; up to 63 bytes are accepted.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

// Not recursive: the two public text functions take it and must not call each other.
std::mutex& keymapMutex() {
    static std::mutex mutex;
    return mutex;
}

// Created on first use and kept for the process; call it with keymapMutex() held. A failed
// creation is kept as null, and the callers then return an empty string.
xkb_context* sharedContext() {
    static ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    return context.get();
}

}  // namespace

std::string charactersForKey(uint16_t virtualKey, uint64_t modifierFlags) {
    std::lock_guard lock(keymapMutex());
    xkb_context* context = sharedContext();
    if (context == nullptr) return {};
    // The server's keyboard is kept for the process; the state (and so the active layout
    // group) is read fresh on every call, so a layout switch is seen at once.
    static std::optional<ServerKeyboard> server = connectToServerKeyboard(context);
    // The attempt to connect is made once, and its outcome is kept. Without a server keyboard, or
    // when its state cannot be read, the US layout below answers.
    if (server) {
        StatePtr state(
            xkb_x11_state_new_from_device(server->keymap.get(), server->connection.get(), server->device));
        if (state) return charactersInState(state.get(), server->keymap.get(), virtualKey, modifierFlags);
    }
    // Compiled the first time it is needed and then reused, since compiling a keymap is costly.
    static KeymapPtr us = keymapFromNames(context, "us", "");
    if (!us) return {};
    StatePtr state(xkb_state_new(us.get()));
    if (!state) return {};
    return charactersInState(state.get(), us.get(), virtualKey, modifierFlags);
}

// Ignores the X server, so the result depends on the arguments alone. The keymap is compiled on
// every call, and a layout that cannot be compiled gives an empty string.
std::string charactersForKeyInLayout(uint16_t virtualKey, uint64_t modifierFlags, const std::string& layout,
                                     const std::string& variant) {
    std::lock_guard lock(keymapMutex());
    xkb_context* context = sharedContext();
    if (context == nullptr) return {};
    KeymapPtr keymap = keymapFromNames(context, layout.c_str(), variant.c_str());
    if (!keymap) return {};
    StatePtr state(xkb_state_new(keymap.get()));
    if (!state) return {};
    return charactersInState(state.get(), keymap.get(), virtualKey, modifierFlags);
}

uint64_t modifierFlagsFromX11State(uint32_t x11State) {
    // The core protocol's modifier bits (X.h): ShiftMask, LockMask, ControlMask, Mod1Mask, Mod4Mask.
    constexpr uint32_t shiftMask = 1u << 0, lockMask = 1u << 1, controlMask = 1u << 2, mod1Mask = 1u << 3,
                       mod4Mask = 1u << 6;
    uint64_t flags = 0;
    // Ctrl becomes the command flag and Mod4 the control flag. For example, 0x5 (Shift and
    // Control) gives shift and command; bits not tested here, such as Mod2 in 0x14, are dropped,
    // leaving command.
    if (x11State & controlMask) flags |= modifier_flag::command;
    if (x11State & mod1Mask) flags |= modifier_flag::option;
    if (x11State & mod4Mask) flags |= modifier_flag::control;
    if (x11State & shiftMask) flags |= modifier_flag::shift;
    if (x11State & lockMask) flags |= modifier_flag::capsLock;
    return flags;
}

}  // namespace tarnix::platform
