/* A C program of another project: encodes a 2x1 picture with a team colour
 * through the installed C interface, decodes it and checks what came back.
 * Prints the file's description; exits 0 when everything matches. */
#include <stdio.h>
#include <string.h>

#include "vantrel.h"

int main(void) {
    static const uint8_t pixels[8] = {200, 100, 50, 255, 0, 0, 0, 0};
    static const uint8_t mask[2] = {77, 0};
    vantrel_view view;
    vantrel_encode_options options;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    uint8_t* file = NULL;
    size_t size = 0;
    int same;
    memset(&view, 0, sizeof view);
    memset(&options, 0, sizeof options);
    view.width = 2;
    view.height = 1;
    view.layout = VANTREL_RGBA8;
    view.pixels = pixels;
    view.stride = 8;
    view.mask = mask;
    view.mask_stride = 2;
    options.store_type = 9;
    if (vantrel_encode(&view, &options, &file, &size, &error) != VANTREL_OK ||
        vantrel_decode(file, size, "consumer", VANTREL_RGBA8, NULL, &image, &error) != VANTREL_OK) {
        fprintf(stderr, "%s\n", vantrel_error_text(error));
        vantrel_error_free(error);
        return 1;
    }
    same = memcmp(image->pixels, pixels, 8) == 0 && image->mask && image->mask[0] == 77;
    printf("%s\n", image->info.description);
    vantrel_image_free(image);
    vantrel_free(file);
    return same ? 0 : 1;
}
