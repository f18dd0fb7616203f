/* Measures the time from a synthetic Ctrl+` key press (XTest) to the first change of the
 * screen's pixels and to the screen showing the dimmed desktop, several times, and beside it
 * the time of one bare get-image of the whole root window in the same run (the floor any
 * capture must pay). Between rounds it presses Escape and waits until the screen is back as
 * before. Prints one line per round and a summary. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static xcb_get_image_reply_t* grab(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h) {
    return xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, w, h, ~0u), NULL);
}

/* A sparse probe: 16 small patches spread over the screen. */
static int probe(xcb_connection_t* c, xcb_window_t root, int sw, int sh, unsigned char* out) {
    int n = 0;
    for (int i = 0; i < 16; ++i) {
        int x = (i % 4) * sw / 4 + sw / 8, y = (i / 4) * sh / 4 + sh / 8;
        xcb_get_image_reply_t* r = grab(c, root, x, y, 8, 8);
        if (!r) return -1;
        memcpy(out + n, xcb_get_image_data(r), 256);
        n += 256;
        free(r);
    }
    return n;
}

static void key(xcb_connection_t* c, xcb_window_t root, uint8_t code, int press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
}

static int cmp(const void* a, const void* b) {
    double d = *(const double*)a - *(const double*)b;
    return d < 0 ? -1 : d > 0;
}

/* Whether the probe shows the desktop dimmed: most clearly lit pixels darker than before, yet
 * not blacked out (a window mapped before its first frame shows black or nothing). */
static int dimmed(const unsigned char* before, const unsigned char* current, int bytes) {
    int lit = 0, darker = 0;
    for (int i = 0; i < bytes; i += 4) {
        const int b = before[i] + before[i + 1] + before[i + 2];
        const int c = current[i] + current[i + 1] + current[i + 2];
        if (b < 90) continue;
        ++lit;
        if (c * 10 < b * 9 && c * 10 > b * 3) ++darker;
    }
    return lit > 0 && darker * 4 >= lit * 3;
}

/* How long a round waits for the overlay, and then for the screen to be back as before: on a
 * machine loaded several times over, a capture has taken more than 6 s to show. */
static const double kRoundLimitMs = 30000;

static void report(const char* what, double* values, int rounds) {
    qsort(values, rounds, sizeof(double), cmp);
    printf("%s median %.1f ms, worst %.1f ms; ", what, values[rounds / 2], values[rounds - 1]);
}

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    /* Seconds between rounds: past 4, the shortcut bubble of the last press has faded out. */
    const double pauseSeconds = argc > 2 ? atof(argv[2]) : 1;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int sw = s->width_in_pixels, sh = s->height_in_pixels;
    const uint8_t control = 37, grave = 49, escape = 9;
    static unsigned char before[4096], current[4096];
    double latencies[64], dims[64], grabs[64];
    if (rounds > 64) rounds = 64;
    for (int r = 0; r < rounds; ++r) {
        double t = now_ms();
        free(grab(c, s->root, 0, 0, sw, sh));
        grabs[r] = now_ms() - t;
        if (probe(c, s->root, sw, sh, before) < 0) return 1;
        key(c, s->root, control, 1);
        key(c, s->root, grave, 1);
        xcb_flush(c);
        const double start = now_ms();
        key(c, s->root, grave, 0);
        key(c, s->root, control, 0);
        xcb_flush(c);
        double seen = -1, dim = -1;
        const struct timespec breath = {0, 1000 * 1000};
        while (now_ms() - start < kRoundLimitMs) {
            /* A millisecond between probes, so that polling does not starve the server. */
            nanosleep(&breath, NULL);
            if (probe(c, s->root, sw, sh, current) < 0) return 1;
            const double at = now_ms() - start;
            if (seen < 0 && memcmp(before, current, sizeof before) != 0) seen = at;
            if (dimmed(before, current, sizeof before)) {
                dim = at;
                break;
            }
        }
        if (seen < 0 || dim < 0) {
            fprintf(stderr, "round %d: the screen did not %s\n", r,
                    seen < 0 ? "change" : "show the dimmed desktop");
            return 1;
        }
        latencies[r] = seen;
        dims[r] = dim;
        /* The press's time on the monotonic clock, to line up with tarnix's TARNIX_LATENCY_TRACE. */
        printf(
            "round %d: hot key to changed screen %.1f ms, to dimmed desktop %.1f ms, root get-image %.1f ms "
            "(key at %.2f)\n",
            r, seen, dim, grabs[r], start);
        fflush(stdout);
        /* Escape until the screen is back as before: a press that comes before the overlay holds
         * the keyboard goes elsewhere. */
        const double back = now_ms();
        double lastEscape = -1000;
        while (now_ms() - back < kRoundLimitMs) {
            if (now_ms() - lastEscape > 300) {
                key(c, s->root, escape, 1);
                key(c, s->root, escape, 0);
                xcb_flush(c);
                lastEscape = now_ms();
            }
            nanosleep(&breath, NULL);
            if (probe(c, s->root, sw, sh, current) < 0) return 1;
            if (memcmp(before, current, sizeof before) == 0) break;
        }
        struct timespec pause = {(time_t)pauseSeconds, (long)((pauseSeconds - (time_t)pauseSeconds) * 1e9)};
        nanosleep(&pause, NULL);
    }
    printf("summary: ");
    report("hot key to changed screen", latencies, rounds);
    report("to dimmed desktop", dims, rounds);
    report("bare root get-image", grabs, rounds);
    printf("(%dx%d)\n", sw, sh);
    xcb_disconnect(c);
    return 0;
}
