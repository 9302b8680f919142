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
    vantrel_options* options = vantrel_options_new();
    vantrel_encoding* file = NULL;
    vantrel_image* image = NULL;
    vantrel_error* error = NULL;
    int same;
    memset(&view, 0, sizeof view);
    view.width = 2;
    view.height = 1;
    view.layout = VANTREL_RGBA8;
    view.pixels = pixels;
    view.stride = 8;
    view.mask = mask;
    view.mask_stride = 2;
    if (!options || vantrel_options_set_store_type(options, 9) != VANTREL_OK ||
        vantrel_encode(&view, options, &file, &error) != VANTREL_OK ||
        vantrel_decode(vantrel_encoding_data(file), vantrel_encoding_size(file), "consumer", VANTREL_RGBA8, NULL,
                       &image, &error) != VANTREL_OK) {
        fprintf(stderr, "%s\n", vantrel_error_text(error));
        vantrel_error_free(error);
        return 1;
    }
    same = memcmp(image->pixels, pixels, 8) == 0 && image->mask && image->mask[0] == 77;
    printf("%s\n", image->info.description);
    vantrel_image_free(image);
    vantrel_encoding_free(file);
    vantrel_options_free(options);
    return same ? 0 : 1;
}
