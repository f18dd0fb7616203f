// Root-window grabber for the real-page fixtures: cuts a region out of root screenshots.
//   grab_frames stable OUT.bgra X Y W H   wait until two grabs 60 ms apart agree and the region
//                                          is not one colour, write one frame
//   grab_frames record PREFIX X Y W H MS  grab as fast as possible for MS milliseconds, then write
//                                          every frame that differs from the one before it
// Frames are raw BGRA, top row first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* display;
static int gx, gy, gw, gh;

static void grab(uint8_t* out) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), gx, gy, (unsigned)gw, (unsigned)gh,
                              AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "XGetImage failed\n");
        exit(1);
    }
    int direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                 image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (int y = 0; y < gh; ++y) {
        uint8_t* o = out + (size_t)y * gw * 4;
        if (direct) {
            memcpy(o, image->data + (size_t)y * image->bytes_per_line, (size_t)gw * 4);
            for (int x = 0; x < gw; ++x) o[x * 4 + 3] = 255;
            continue;
        }
        for (int x = 0; x < gw; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            o[x * 4] = p & 0xff, o[x * 4 + 1] = (p >> 8) & 0xff, o[x * 4 + 2] = (p >> 16) & 0xff,
                  o[x * 4 + 3] = 255;
        }
    }
    XDestroyImage(image);
}

static void save(const char* path, const uint8_t* pixels, size_t n) {
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(pixels, 1, n, f) != n || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(1);
    }
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    display = XOpenDisplay(NULL);
    if (!display) return 1;
    gx = atoi(argv[3]), gy = atoi(argv[4]), gw = atoi(argv[5]), gh = atoi(argv[6]);
    size_t n = (size_t)gw * gh * 4;
    uint8_t* a = malloc(n);
    uint8_t* b = malloc(n);
    if (strcmp(argv[1], "stable") == 0) {
        grab(a);
        for (int tries = 0; tries < 100; ++tries) {
            usleep(60000);
            grab(b);
            // Stable, and painted: a window that has not drawn yet is one colour.
            if (memcmp(a, b, n) == 0 && memcmp(b, b + 4, n - 4) != 0) break;
            memcpy(a, b, n);
        }
        save(argv[2], b, n);
        return 0;
    }
    if (argc < 8) return 2;
    // Frames stay in memory while recording, so writing them never slows the grabbing down.
    enum { kMostFrames = 240 };
    uint8_t* frames[kMostFrames];
    int count = 0;
    double end = now_ms() + atof(argv[7]);
    grab(a);
    frames[count] = malloc(n);
    memcpy(frames[count++], a, n);
    while (now_ms() < end && count < kMostFrames) {
        grab(b);
        if (memcmp(a, b, n) != 0) {
            frames[count] = malloc(n);
            memcpy(frames[count++], b, n);
            memcpy(a, b, n);
        }
    }
    char path[4096];
    for (int i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s%03d.bgra", argv[2], i);
        save(path, frames[i], n);
    }
    printf("%d\n", count);
    return 0;
}
