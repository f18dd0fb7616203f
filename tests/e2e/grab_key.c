/* A second X client for the end-to-end tests: tries to grab a key combination on the root
 * window (for every combination of Caps Lock and Num Lock, as a hot-key program does) and
 * prints "grabbed" or "refused". With a hold time it keeps the grab that long.
 *
 * usage: tarnix_e2e_grab_key KEYCODE MODIFIERS [HOLD_SECONDS]
 *   KEYCODE    the X key code (49 is the grave key on a PC keyboard)
 *   MODIFIERS  the X modifier mask (4 is Control)
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s KEYCODE MODIFIERS [HOLD_SECONDS]\n", argv[0]);
        return 2;
    }
    const int keycode = atoi(argv[1]);
    const int modifiers = atoi(argv[2]);
    const int hold = argc > 3 ? atoi(argv[3]) : 0;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    int refused = 0;
    for (int i = 0; i < 4; ++i) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, (uint16_t)(modifiers | locks[i]), (xcb_keycode_t)keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        if (error) {
            refused = 1;
            free(error);
        }
    }
    printf("%s\n", refused ? "refused" : "grabbed");
    fflush(stdout);
    if (!refused && hold > 0) sleep((unsigned)hold);
    xcb_disconnect(c);
    return refused ? 1 : 0;
}
