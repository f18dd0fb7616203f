/* Sets the desktop background of the X server to a binary PPM (P6) picture: the root window's
 * background pixmap, published as _XROOTPMAP_ID and _XSETROOT_ID so that a compositing
 * manager paints it too. The pixmap outlives this client (RetainPermanent). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

/* Passing 0 for only-if-exists makes the server create a name it does not know yet, so
   XCB_ATOM_NONE comes back only when the request itself got no reply. */
static xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s picture.ppm\n", argv[0]);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    int w, h, max;
    /* A maximum of 255 means one byte per sample, which the reading below relies on. A header with
       a # comment line stops the number scan and is refused. */
    if (!f || fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255 || w <= 0 || h <= 0) {
        fprintf(stderr, "not a P6 picture: %s\n", argv[1]);
        return 1;
    }
    /* One whitespace byte ends the header; left unread, it would shift every colour sample by one. */
    fgetc(f);
    unsigned char* rgb = malloc((size_t)w * h * 3);
    if (!rgb || fread(rgb, 3, (size_t)w * h, f) != (size_t)w * h) return 1;
    fclose(f);

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, (uint16_t)w, (uint16_t)h);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, NULL);
    /* The picture goes over in strips, so no request grows with its height: 1080 rows make 16
       strips of 64 and a last one of 56. */
    const int rowsPerRequest = 64;
    unsigned char* chunk = malloc((size_t)w * rowsPerRequest * 4);
    for (int y = 0; y < h; y += rowsPerRequest) {
        int rows = h - y < rowsPerRequest ? h - y : rowsPerRequest;
        for (int i = 0; i < w * rows; ++i) {
            const unsigned char* p = rgb + ((size_t)y * w + i) * 3;
            /* Blue comes first and the fourth byte is padding: RGB 10 20 30 is stored as 30 20 10
               0. */
            chunk[4 * i] = p[2];
            chunk[4 * i + 1] = p[1];
            chunk[4 * i + 2] = p[0];
            chunk[4 * i + 3] = 0;
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, (uint16_t)w, (uint16_t)rows, 0, (int16_t)y, 0,
                      screen->root_depth, (uint32_t)(w * rows * 4), chunk);
    }
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    /* A new background pixmap shows only where the window is next cleared; zero width and height
       reach to the far edges. */
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, intern(c, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP,
                        32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, intern(c, "_XSETROOT_ID"), XCB_ATOM_PIXMAP,
                        32, 1, &pixmap);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    xcb_flush(c);
    /* The reply arrives only after the server has handled the requests before it, so the
       background is set by the time the program exits. */
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL);
    free(sync);
    xcb_disconnect(c);
    free(chunk);
    free(rgb);
    return 0;
}
