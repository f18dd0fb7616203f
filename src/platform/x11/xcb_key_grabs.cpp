/*
 * Finds the modifier bit of Num Lock and makes passive key grabs that also match while Caps Lock
 * or Num Lock is on. X matches a grab's modifiers exactly, so grabbing and ungrabbing both loop
 * over lockModifierCombinations and need the same numLockMask, or some grabs stay behind.
 */
#include "platform/x11/xcb_key_grabs.h"

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace tarnix::platform::xcb {

namespace {
constexpr uint32_t kNumLockKeysym = 0xff7f;  // XK_Num_Lock
}

uint16_t numLockModifierMask(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) return 0;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, kNumLockKeysym);
    xcb_key_symbols_free(symbols);
    if (!numLockCodes) return 0;
    uint16_t mask = 0;
    auto cookie = xcb_get_modifier_mapping(connection);
    if (auto* reply = xcb_get_modifier_mapping_reply(connection, cookie, nullptr)) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < perModifier && mask == 0; ++i) {
                // The reply lists perModifier codes for each modifier in turn, with 0 for an
                // unused slot. With 4 per modifier, Num Lock at index 16 is modifier 4, giving
                // mask 16.
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (xcb_keycode_t* n = numLockCodes; code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) mask = static_cast<uint16_t>(1u << modifier);
                }
            }
        }
        std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
}

std::array<uint16_t, 4> lockModifierCombinations(uint16_t numLockMask) {
    // With numLockMask 0 the last two repeat the first two; grabbing the same combination again
    // from one client is not an error.
    return {0, XCB_MOD_MASK_LOCK, numLockMask, static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask)};
}

int32_t grabKeyUnderLocks(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t key,
                          uint16_t modifiers, uint16_t numLockMask) {
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t locks : lockModifierCombinations(numLockMask)) {
        cookies.push_back(xcb_grab_key_checked(connection, 1, root, modifiers | locks, key,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    int32_t status = 0;
    // Every cookie is checked even after a failure, so each error is freed.
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            if (status == 0) status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0) {
        // Ungrabbing a combination that was not obtained has no effect, so which ones succeeded
        // need not be tracked.
        ungrabKeyUnderLocks(connection, root, key, modifiers, numLockMask);
        // ungrabKeyUnderLocks merely queues its requests, so they are sent here.
        xcb_flush(connection);
    }
    return status;
}

void ungrabKeyUnderLocks(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t key,
                         uint16_t modifiers, uint16_t numLockMask) {
    for (uint16_t locks : lockModifierCombinations(numLockMask))
        xcb_ungrab_key(connection, key, root, modifiers | locks);
}

}  // namespace tarnix::platform::xcb
