"""Times orvo_label_volume through the C interface beside scipy.ndimage.label.

Usage: python3 bench/labelling_peers.py [path/to/liborvo_core.so] [repeats]

Two masks, each passed to the library as a Fortran-order uint8 array and to scipy as the same
boolean array: a 256^3 random field smoothed with a Gaussian of sigma 2 and cut at its median
(about half the voxels set, a few hundred components), and a 512 x 512 x 256 CT-like mask (a
field smoothed with sigma 4, cut so that 30 % is set). Both sides run single-threaded in this
one process, alternating, best of the runs; the ratio is scipy's time / the library's (above 1
means the library is faster). Every row also checks that both find the same components and that
the library numbers them by their first voxel in memory order.
"""
import ctypes
import os
import sys
import time

import numpy as np
from scipy import ndimage as ndi

here = os.path.dirname(os.path.abspath(__file__))
library_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "liborvo_core.so")
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
lib = ctypes.CDLL(library_path)
TARGET = 3.0


class Volume(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("slices", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("byte_count", ctypes.c_uint64), ("data", ctypes.c_void_p),
                ("owns_data", ctypes.c_int32), ("message", ctypes.c_char * 1024)]


VP = ctypes.POINTER(Volume)
lib.orvo_label_volume.argtypes = [VP, ctypes.c_int, VP, ctypes.POINTER(ctypes.c_int)]
lib.orvo_label_volume.restype = ctypes.c_int
lib.orvo_free_volume.argtypes = [VP]
lib.orvo_free_volume.restype = None
STRUCTURES = {6: ndi.generate_binary_structure(3, 1), 26: ndi.generate_binary_structure(3, 3)}


def label(volume, connectivity, keep=False):
    out = Volume()
    count = ctypes.c_int()
    if lib.orvo_label_volume(ctypes.byref(volume), connectivity, ctypes.byref(out), ctypes.byref(count)) != 0:
        raise RuntimeError(out.message.decode())
    labels = None
    if keep:
        n = out.rows * out.cols * out.slices
        flat = np.ctypeslib.as_array(ctypes.cast(out.data, ctypes.POINTER(ctypes.c_double)), (n,)).copy()
        labels = flat.reshape((out.rows, out.cols, out.slices), order="F")
    lib.orvo_free_volume(ctypes.byref(out))
    return labels, count.value


def same_components(ours, count, theirs, their_count):
    """Same partition as scipy's, and numbered 1, 2, ... by first voxel in memory order."""
    if count != their_count:
        return False
    flat, peer = ours.ravel(order="F"), theirs.ravel(order="F")
    at = np.flatnonzero(flat)
    if not np.array_equal(at, np.flatnonzero(peer)):
        return False
    values = flat[at].astype(np.int64)
    before = np.concatenate([[0], np.maximum.accumulate(values)[:-1]])
    # In memory order every label is at most one above the largest met so far: first voxels
    # come in the order 1, 2, ..., count.
    if np.any(values > before + 1) or (count and values.max() != count):
        return False
    # Each of our components lies in the one of scipy's that holds its first voxel.
    theirs_of = peer[at[values > before]]
    return bool(np.array_equal(theirs_of[values - 1], peer[at]))


def mask_from(field, fraction_set):
    return np.asfortranarray(field > np.quantile(field, 1.0 - fraction_set))


rng = np.random.default_rng(7)
masks = []
field = ndi.gaussian_filter(rng.random((256, 256, 256)), 2.0)
masks.append(("256^3 blobs, median", np.asfortranarray(field > np.median(field))))
del field
field = ndi.gaussian_filter(rng.random((512, 512, 256), dtype=np.float32), 4.0)
masks.append(("512x512x256 CT-like, 30 %", mask_from(field, 0.30)))
del field

print("orvo_label_volume beside scipy.ndimage.label, best of %d, ratio = scipy / ours" % repeats)
print("%-28s %4s %10s %10s %8s %7s  %s" % ("mask", "conn", "ours s", "scipy s", "ratio", "target", "components"))
failed = []
for name, mask in masks:
    as_bytes = np.asfortranarray(mask.astype(np.uint8))
    volume = Volume(*as_bytes.shape, 0, as_bytes.nbytes, as_bytes.ctypes.data, 0, b"")
    for connectivity, structure in STRUCTURES.items():
        ours, count = label(volume, connectivity, keep=True)
        theirs, their_count = ndi.label(mask, structure)
        same = same_components(ours, count, theirs, their_count)
        del ours, theirs
        t_ours, t_peer = [], []
        for _ in range(repeats):
            start = time.perf_counter()
            label(volume, connectivity)
            t_ours.append(time.perf_counter() - start)
            start = time.perf_counter()
            ndi.label(mask, structure)
            t_peer.append(time.perf_counter() - start)
        ratio = min(t_peer) / min(t_ours)
        if ratio < TARGET:
            failed.append("%s %d" % (name, connectivity))
        if not same:
            failed.append("%s %d (components differ)" % (name, connectivity))
        print("%-28s %4d %10.4f %10.4f %8.2f %6.1fx  %d, %s" % (name, connectivity, min(t_ours), min(t_peer), ratio,
                                                                TARGET, count, "same" if same else "DIFFERENT"),
              flush=True)
print("targets missed: " + (", ".join(failed) if failed else "none"))
