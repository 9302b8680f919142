/* Times the C interface decoding a set of RLE files held in memory, the
 * reference for the Python binding's cost:
 *     decode_timer REPEATS FILE...
 * prints the best time of REPEATS passes over all files, in seconds. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "vantrel.h"

typedef struct {
    unsigned char* data;
    size_t size;
} file_bytes;

static int load(const char* path, file_bytes* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    out->data = malloc(size > 0 ? (size_t)size : 1);
    out->size = out->data ? fread(out->data, 1, (size_t)size, f) : 0;
    fclose(f);
    return out->data != NULL;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int repeats = atoi(argv[1]), count = argc - 2;
    file_bytes* files = calloc((size_t)count, sizeof *files);
    for (int i = 0; i < count; ++i)
        if (!load(argv[i + 2], &files[i])) return 1;
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        double start = now();
        for (int i = 0; i < count; ++i) {
            vantrel_image* image = NULL;
            if (vantrel_decode(files[i].data, files[i].size, NULL, VANTREL_RGBA8, NULL, &image, NULL) != VANTREL_OK)
                return 1;
            vantrel_image_free(image);
        }
        double took = now() - start;
        if (took < best) best = took;
    }
    printf("%.6f\n", best);
    for (int i = 0; i < count; ++i) free(files[i].data);
    free(files);
    return 0;
}
