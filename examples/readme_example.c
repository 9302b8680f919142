/* Reads an RLE file (refusing one beyond 64 megapixels), tells what it holds,
 * paints its top-left pixel red and writes it as a type 9 file:
 *   readme_example_c IN.rle OUT.rle */
#include <stdio.h>

#include "vantrel.h"

int main(int argc, char** argv) {
    vantrel_limits limits = {64u << 20, 0};
    vantrel_options* options = vantrel_options_new(); /* type 9, 32-bit palette, exact */
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    vantrel_view view;
    if (argc != 3 || !options) return 2;
    if (vantrel_read_file(argv[1], VANTREL_RGBA8, &limits, &image, &error) != VANTREL_OK) goto failed;
    printf("%u x %u, %s%s\n", image->info.width, image->info.height, image->info.description,
           image->mask ? ", with a mask" : "");
    if (image->info.width > 0 && image->info.height > 0) {
        image->pixels[0] = 255, image->pixels[1] = 0, image->pixels[2] = 0, image->pixels[3] = 255;
    }
    view.width = image->info.width;
    view.height = image->info.height;
    view.layout = image->layout;
    view.pixels = image->pixels;
    view.stride = image->stride;
    view.mask = image->mask;
    view.mask_stride = image->mask_stride;
    view.palette = NULL;
    view.palette_size = 0;
    if (vantrel_write_file(argv[2], &view, options, NULL, &error) != VANTREL_OK) goto failed;
    vantrel_image_free(image);
    vantrel_options_free(options);
    return 0;
failed:
    fprintf(stderr, "%s\n", vantrel_error_text(error));
    vantrel_error_free(error);
    vantrel_image_free(image);
    vantrel_options_free(options);
    return 1;
}
