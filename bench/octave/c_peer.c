/*
 * The library called from C on the data the Octave benchmark wrote: a rows x cols x 3 uint8
 * image and an n x n x n uint8 mask, both raw in the interface layout (column-major, planar).
 * Prints the median time of each call in milliseconds over RUNS runs.
 *
 *   c_peer IMAGE_FILE ROWS COLS VOLUME_FILE N RUNS
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "orvo_core.h"

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static void* read_file(const char* name, size_t bytes)
{
    FILE* f = fopen(name, "rb");
    void* data = malloc(bytes);
    if (!f || !data || fread(data, 1, bytes, f) != bytes) {
        fprintf(stderr, "cannot read %s\n", name);
        exit(1);
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv)
{
    int rows, cols, n, runs, i, count = 0;
    double times[64];
    orvo_image image, blurred;
    orvo_volume volume, labels;

    if (argc != 7) {
        fprintf(stderr, "usage: c_peer IMAGE_FILE ROWS COLS VOLUME_FILE N RUNS\n");
        return 2;
    }
    rows = atoi(argv[2]);
    cols = atoi(argv[3]);
    n = atoi(argv[5]);
    runs = atoi(argv[6]);
    if (runs < 1 || runs > 64) {
        return 2;
    }
    memset(&image, 0, sizeof image);
    image.rows = rows;
    image.cols = cols;
    image.channels = 3;
    image.depth = ORVO_DEPTH_UINT8;
    image.byte_count = (uint64_t)rows * (uint64_t)cols * 3u;
    image.data = read_file(argv[1], (size_t)image.byte_count);
    memset(&volume, 0, sizeof volume);
    volume.rows = volume.cols = volume.slices = n;
    volume.depth = ORVO_DEPTH_UINT8;
    volume.byte_count = (uint64_t)n * (uint64_t)n * (uint64_t)n;
    volume.data = read_file(argv[4], (size_t)volume.byte_count);

    for (i = 0; i < runs; ++i) {
        double start = now_ms();
        if (orvo_gaussian_blur_image(&image, 5, 5, 1.5, 1.5, &blurred) != 0) {
            fprintf(stderr, "%s\n", blurred.message);
            return 1;
        }
        times[i] = now_ms() - start;
        orvo_free_decoded_image(&blurred);
    }
    printf("c gaussian_ms %.3f\n", median(times, runs));
    for (i = 0; i < runs; ++i) {
        double start = now_ms();
        if (orvo_label_volume(&volume, 26, &labels, &count) != 0) {
            fprintf(stderr, "%s\n", labels.message);
            return 1;
        }
        times[i] = now_ms() - start;
        orvo_free_volume(&labels);
    }
    printf("c label_ms %.3f components %d\n", median(times, runs), count);
    free(image.data);
    free(volume.data);
    return 0;
}
