// Prints the size of a PNG and the colours of one of its pixel columns, read row by row, so
// that images taller than the image tools allow (a super-long capture) can be checked:
//   tarnix_e2e_png_column FILE X   ->  "WIDTH HEIGHT", then "R G B" for each row, top down.
// Exits 1 when the file cannot be read or X is outside the image.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE X\n", argv[0]);
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!png || !info) return 1;
    png_bytep row = NULL;
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "%s: not a readable PNG\n", argv[1]);
        return 1;
    }
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const long x = strtol(argv[2], NULL, 10);
    if (x < 0 || (png_uint_32)x >= width || png_get_rowbytes(png, info) < 3 * (size_t)width) return 1;
    row = malloc(png_get_rowbytes(png, info));
    if (!row) return 1;
    printf("%u %u\n", width, height);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, NULL);
        printf("%d %d %d\n", row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    free(row);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    return 0;
}
