#!/usr/bin/python3
"""Times orvo_radon_transform beside skimage.transform.radon in one run, on the same images.

Usage (after a release build, for example the one scripts/bench.sh makes in build-bench/):
    /usr/bin/python3 bench/radon_vs_skimage.py build-bench/liborvo_core.so [repeats]

Two 512 x 512 images, 180 angles (0, 1, ..., 179 degrees):
  - an edge map (Canny edges of a sample photograph, about 5 % non-zero);
  - a dense image (every pixel non-zero).
skimage is timed with circle=False (the whole image projected, as ours does) and with its
default circle=True (only the inscribed circle; cheaper). Each figure is the best of `repeats`
runs; the ratios are skimage time / our time. Needs Debian's python3-skimage (listed in
scripts/packages.txt); the edge map is made with skimage's own Canny filter.
"""
import ctypes
import sys
import time
import warnings

import numpy as np
from skimage import data, feature, transform


class RadonResult(ctypes.Structure):
    _fields_ = [
        ("rows", ctypes.c_int32),
        ("cols", ctypes.c_int32),
        ("projections", ctypes.POINTER(ctypes.c_double)),
        ("offset_count", ctypes.c_int32),
        ("offsets", ctypes.POINTER(ctypes.c_double)),
        ("message", ctypes.c_char * 1024),
    ]


def load(path):
    lib = ctypes.CDLL(path)
    lib.orvo_radon_transform.argtypes = [
        ctypes.POINTER(ctypes.c_double), ctypes.c_int, ctypes.c_int,
        ctypes.POINTER(ctypes.c_double), ctypes.c_int, ctypes.POINTER(RadonResult)]
    lib.orvo_radon_transform.restype = ctypes.c_int
    lib.orvo_free_radon_result.argtypes = [ctypes.POINTER(RadonResult)]
    lib.orvo_free_radon_result.restype = None
    return lib


def ours(lib, image, angles):
    column_major = np.asfortranarray(image, dtype=np.float64)
    theta = np.ascontiguousarray(angles, dtype=np.float64)
    result = RadonResult()
    status = lib.orvo_radon_transform(
        column_major.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), image.shape[0], image.shape[1],
        theta.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), len(theta), ctypes.byref(result))
    if status != 0:
        raise RuntimeError(result.message.decode())
    sinogram = np.ctypeslib.as_array(result.projections, shape=(result.cols, result.rows)).T.copy()
    lib.orvo_free_radon_result(ctypes.byref(result))
    return sinogram


def best_time(function, repeats):
    best = float("inf")
    value = None
    for _ in range(repeats):
        start = time.perf_counter()
        value = function()
        best = min(best, time.perf_counter() - start)
    return best, value


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    lib = load(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3

    photo = transform.resize(data.camera(), (512, 512), anti_aliasing=True)
    edges = feature.canny(photo, sigma=1.5).astype(np.float64)
    dense = np.random.default_rng(1).uniform(0.5, 1.5, size=(512, 512))
    angles = np.arange(180, dtype=np.float64)

    print(f"{'image':<10} {'non-zero':>9} {'ours (s)':>10} {'skimage full (s)':>17} {'ratio':>7}"
          f" {'skimage circle (s)':>19} {'ratio':>7}")
    for name, image in (("edge map", edges), ("dense", dense)):
        t_ours, sinogram = best_time(lambda: ours(lib, image, angles), repeats)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            t_full, reference = best_time(lambda: transform.radon(image, angles, circle=False), repeats)
            t_circle, _ = best_time(lambda: transform.radon(image, angles, circle=True), repeats)
        # Same transform up to interpolation: both conserve the image's sum per projection.
        assert np.allclose(sinogram.sum(axis=0), image.sum(), rtol=1e-9)
        assert np.allclose(reference.sum(axis=0), image.sum(), rtol=1e-2)
        print(f"{name:<10} {np.count_nonzero(image) / image.size:>8.1%} {t_ours:>10.4f} {t_full:>17.4f}"
              f" {t_full / t_ours:>6.1f}x {t_circle:>19.4f} {t_circle / t_ours:>6.1f}x")


if __name__ == "__main__":
    main()
