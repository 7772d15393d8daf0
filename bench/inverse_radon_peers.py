"""Times orvo_inverse_radon_transform beside skimage.transform.iradon in one run.

Usage: /usr/bin/python3 bench/inverse_radon_peers.py [path/to/liborvo_core.so] [repeats]

The sinogram is our forward transform of skimage's 512 x 512 Shepp-Logan phantom at 180
angles (0, 1, ..., 179 degrees); both sides reconstruct it to 512 x 512 with the ramp filter
and linear interpolation, skimage with circle=False (the whole square, as ours does). Each
figure is the best of `repeats` runs; the ratio is skimage time / our time (target 5x). Both
reconstructions are compared with the phantom inside the inscribed circle, and with each other.
"""
import ctypes
import os
import sys
import time
import warnings

import numpy as np
from skimage import data, transform

here = os.path.dirname(os.path.abspath(__file__))
library_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "liborvo_core.so")
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
lib = ctypes.CDLL(library_path)
DP = ctypes.POINTER(ctypes.c_double)


class RadonResult(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("projections", DP),
                ("offset_count", ctypes.c_int32), ("offsets", DP), ("message", ctypes.c_char * 1024)]


class Matrix(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("data", DP), ("message", ctypes.c_char * 1024)]


lib.orvo_radon_transform.argtypes = [DP, ctypes.c_int, ctypes.c_int, DP, ctypes.c_int, ctypes.POINTER(RadonResult)]
lib.orvo_free_radon_result.argtypes = [ctypes.POINTER(RadonResult)]
lib.orvo_inverse_radon_transform.argtypes = [DP, ctypes.c_int, ctypes.c_int, DP, ctypes.c_int, ctypes.c_double,
                                             ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.POINTER(Matrix)]
lib.orvo_free_double_matrix.argtypes = [ctypes.POINTER(Matrix)]
lib.orvo_free_double_matrix.restype = None
lib.orvo_free_radon_result.restype = None


def forward(image, angles):
    pixels = np.asfortranarray(image, dtype=np.float64)
    result = RadonResult()
    if lib.orvo_radon_transform(pixels.ctypes.data_as(DP), image.shape[0], image.shape[1], angles.ctypes.data_as(DP),
                                len(angles), ctypes.byref(result)) != 0:
        raise RuntimeError(result.message.decode())
    sinogram = np.ctypeslib.as_array(result.projections, shape=(result.cols, result.rows)).T.copy()
    lib.orvo_free_radon_result(ctypes.byref(result))
    return sinogram


def inverse(sinogram, angles, side):
    column_major = np.asfortranarray(sinogram)
    out = Matrix()
    if lib.orvo_inverse_radon_transform(column_major.ctypes.data_as(DP), sinogram.shape[0], sinogram.shape[1],
                                        angles.ctypes.data_as(DP), 1, 1.0, 1, side, side, ctypes.byref(out)) != 0:
        raise RuntimeError(out.message.decode())
    image = np.ctypeslib.as_array(out.data, shape=(out.cols, out.rows)).T.copy()
    lib.orvo_free_double_matrix(ctypes.byref(out))
    return image


def best(run):
    times, value = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        value = run()
        times.append(time.perf_counter() - start)
    return min(times), value


phantom = transform.resize(data.shepp_logan_phantom(), (512, 512), order=0, anti_aliasing=False)
angles = np.arange(180, dtype=np.float64)
sinogram = forward(phantom, angles)
t_ours, ours = best(lambda: inverse(sinogram, angles, 512))
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    t_peer, peer = best(lambda: transform.iradon(sinogram, angles, output_size=512, circle=False, filter_name="ramp",
                                                 interpolation="linear"))
yy, xx = np.mgrid[:512, :512]
inside = (xx - 255.5) ** 2 + (yy - 255.5) ** 2 <= 250 ** 2
rms = lambda image: np.sqrt(np.mean((image - phantom)[inside] ** 2))
ratio = t_peer / t_ours
print("inverse Radon 512 x 512 from 180 angles (%d bins), ramp filter, linear" % sinogram.shape[0])
print("%-10s %10s %10s %8s %7s" % ("", "ours s", "skimage s", "ratio", "target"))
print("%-10s %10.4f %10.4f %8.2f %7s" % ("iradon", t_ours, t_peer, ratio, "5.0x"))
# skimage puts the rotation centre at side // 2, ours (as our forward transform) at (side - 1) // 2:
# one pixel apart along both axes, so the peer's image is compared one pixel up and left.
aligned = np.roll(np.roll(peer, -1, 0), -1, 1)
inner = (xx - 255.5) ** 2 + (yy - 255.5) ** 2 <= 240 ** 2
print("RMS error against the phantom: ours %.4f, skimage %.4f (its centre one pixel off our projections')" % (
    rms(ours), rms(peer)))
print("RMS difference from skimage's reconstruction aligned by that pixel: %.2e" % (
    np.sqrt(np.mean((ours - aligned)[inner] ** 2))))
print("targets missed: " + ("iradon" if ratio < 5.0 else "none"))
