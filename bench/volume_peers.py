"""Times the volume operations through the C interface beside scipy.ndimage / skimage.morphology
(labelling has its own comparison, labelling_peers.py).

Usage: python3 bench/volume_peers.py [path/to/liborvo_core.so] [edge]

Both sides run single-threaded in this one process on the same 256^3 volume (random blobs for
the binary operations, random values for the filters), passed to the library as a Fortran-order
numpy array. Each figure is the best of a few runs; the ratio is peer time / library time
(above 1 means the library is faster).
"""
import ctypes
import os
import sys
import time

import numpy as np
from scipy import ndimage as ndi
from skimage import morphology

here = os.path.dirname(os.path.abspath(__file__))
library_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "liborvo_core.so")
edge = int(sys.argv[2]) if len(sys.argv) > 2 else 256
lib = ctypes.CDLL(library_path)


class Volume(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("slices", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("byte_count", ctypes.c_uint64), ("data", ctypes.c_void_p),
                ("owns_data", ctypes.c_int32), ("message", ctypes.c_char * 1024)]


DEPTHS = {np.dtype(np.uint8): 0, np.dtype(np.int16): 3, np.dtype(np.float64): 6}
VP = ctypes.POINTER(Volume)
Window = ctypes.c_int * 3
for name, args in {
    "orvo_label_volume": [VP, ctypes.c_int, VP, ctypes.POINTER(ctypes.c_int)],
    "orvo_fill_volume": [VP, ctypes.c_int, VP],
    "orvo_perimeter_volume": [VP, ctypes.c_int, VP],
    "orvo_box_filter_volume": [VP, Window, VP],
    "orvo_gaussian_filter_volume": [VP, ctypes.c_double, VP],
    "orvo_median_filter_volume": [VP, Window, VP],
    "orvo_binary_morphology_volume": [VP, ctypes.c_int, ctypes.c_int, ctypes.c_int, VP],
    "orvo_area_open_volume": [VP, ctypes.c_int, ctypes.c_int, VP],
    "orvo_regional_max_volume": [VP, ctypes.c_int, VP],
    "orvo_anisotropic_gaussian_filter_volume": [VP, ctypes.POINTER(ctypes.c_double), VP],
    "orvo_distance_transform_volume": [VP, ctypes.POINTER(ctypes.c_double), VP, VP],
    "orvo_resize_volume": [VP, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double), ctypes.c_int, VP],
    "orvo_free_volume": [VP],
}.items():
    getattr(lib, name).argtypes = args
    getattr(lib, name).restype = None if name == "orvo_free_volume" else ctypes.c_int


def as_volume(array):
    a = np.asfortranarray(array)
    v = Volume(a.shape[0], a.shape[1], a.shape[2], DEPTHS[a.dtype], a.nbytes, a.ctypes.data, 0, b"")
    return v, a


def ours(function, volume, *params):
    def run():
        out = Volume()
        extra = []
        if function == "orvo_label_volume":
            count = ctypes.c_int()
            extra = [ctypes.byref(count)]
        if function == "orvo_distance_transform_volume":
            extra = [None]  # distances only, as distance_transform_edt gives by default
        status = getattr(lib, function)(ctypes.byref(volume), *params, ctypes.byref(out), *extra)
        if status != 0:
            raise RuntimeError(out.message.decode())
        lib.orvo_free_volume(ctypes.byref(out))
    return run


def mask_of(function, volume, *params):
    """The library's 0/1 result as a boolean array, for comparing with the peer's."""
    out = Volume()
    if getattr(lib, function)(ctypes.byref(volume), *params, ctypes.byref(out)) != 0:
        raise RuntimeError(out.message.decode())
    count = out.rows * out.cols * out.slices
    mask = np.ctypeslib.as_array(ctypes.cast(out.data, ctypes.POINTER(ctypes.c_uint8)), (count,))
    result = mask.reshape((out.rows, out.cols, out.slices), order="F").astype(bool)
    lib.orvo_free_volume(ctypes.byref(out))
    return result


def best(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


rng = np.random.default_rng(7)
shape = (edge, edge, edge)
noise = ndi.gaussian_filter(rng.random(shape), 2.0)
blobs = np.asfortranarray(noise > np.median(noise))
values = np.asfortranarray(rng.random(shape))
blob_volume, _keep_blobs = as_volume(blobs.astype(np.uint8))
value_volume, _keep_values = as_volume(values)
# Integer scans: small integers with plateaus everywhere, and a smooth volume (a cumulative sum of
# sparse steps, quantised to 0..1000) with long plateaus.
int_noise = np.asfortranarray(rng.integers(0, 51, shape).astype(np.int16))
steps = rng.choice(np.array([-1, 0, 1], dtype=np.int64), size=shape, p=[0.05, 0.9, 0.05])
smooth = steps.cumsum(0).cumsum(1).cumsum(2)
smooth = np.asfortranarray(((smooth - smooth.min()) * 1000 // (smooth.max() - smooth.min())).astype(np.int16))
int_noise_volume, _keep_int_noise = as_volume(int_noise)
smooth_volume, _keep_smooth = as_volume(smooth)
for label, volume, array in (("int16 0..50", int_noise_volume, int_noise), ("smooth int16", smooth_volume, smooth),
                             ("float64 noise", value_volume, values)):
    same = np.array_equal(mask_of("orvo_regional_max_volume", volume, 26), morphology.local_maxima(array, connectivity=3))
    print("regional max, 26, %s: %s as local_maxima" % (label, "same result" if same else "DIFFERENT result"))
    if not same:
        sys.exit("regional maxima differ from the peer")
s6, s18, s26 = (ndi.generate_binary_structure(3, c) for c in (1, 2, 3))
Doubles3 = ctypes.c_double * 3
scan_sigmas = (2.0, 1.4, 0.8)  # 1 mm on 0.5 x 0.7 x 1.25 mm voxels
scan_spacing = (0.5, 0.7, 1.25)
background = np.asfortranarray(~blobs)  # our transform measures to set voxels, edt to zeros
resized = tuple(int(round(n * 1.5)) for n in shape)

rows = [
    ("fill, 6", ours("orvo_fill_volume", blob_volume, 6), lambda: ndi.binary_fill_holes(blobs, s6),
     "binary_fill_holes", 2.0),
    ("fill, 26", ours("orvo_fill_volume", blob_volume, 26), lambda: ndi.binary_fill_holes(blobs, s26),
     "binary_fill_holes", 2.0),
    ("erosion, 26", ours("orvo_binary_morphology_volume", blob_volume, 0, 1, 26),
     lambda: ndi.binary_erosion(blobs, s26), "binary_erosion", 2.0),
    ("dilation, 6", ours("orvo_binary_morphology_volume", blob_volume, 1, 1, 6),
     lambda: ndi.binary_dilation(blobs, s6), "binary_dilation", 2.0),
    ("dilation x3, 18", ours("orvo_binary_morphology_volume", blob_volume, 1, 3, 18),
     lambda: ndi.binary_dilation(blobs, s18, iterations=3), "binary_dilation", 2.0),
    ("opening, 26", ours("orvo_binary_morphology_volume", blob_volume, 2, 1, 26),
     lambda: ndi.binary_opening(blobs, s26), "binary_opening", 2.0),
    ("perimeter, 26", ours("orvo_perimeter_volume", blob_volume, 26),
     lambda: blobs & ~ndi.binary_erosion(blobs, s26), "mask & ~binary_erosion", None),
    ("area open 64, 26", ours("orvo_area_open_volume", blob_volume, 64, 26),
     lambda: morphology.remove_small_objects(blobs, 64, connectivity=3), "remove_small_objects", 2.0),
    ("regmax 26 int16 0..50", ours("orvo_regional_max_volume", int_noise_volume, 26),
     lambda: morphology.local_maxima(int_noise, connectivity=3), "local_maxima", 2.0),
    ("regmax 26 smooth", ours("orvo_regional_max_volume", smooth_volume, 26),
     lambda: morphology.local_maxima(smooth, connectivity=3), "local_maxima", 2.0),
    ("regmax 26 float64", ours("orvo_regional_max_volume", value_volume, 26),
     lambda: morphology.local_maxima(values, connectivity=3), "local_maxima", 2.0),
    ("Gaussian sigma 2", ours("orvo_gaussian_filter_volume", value_volume, 2.0),
     lambda: ndi.gaussian_filter(values, 2.0, mode="nearest", truncate=3.0), "gaussian_filter", 1.0),
    ("Gaussian sigmas", ours("orvo_anisotropic_gaussian_filter_volume", value_volume, Doubles3(*scan_sigmas)),
     lambda: ndi.gaussian_filter(values, scan_sigmas, mode="nearest", truncate=3.0), "gaussian_filter tuple", 1.0),
    ("distance, spacing", ours("orvo_distance_transform_volume", blob_volume, Doubles3(*scan_spacing)),
     lambda: ndi.distance_transform_edt(background, sampling=scan_spacing), "distance_transform_edt", 2.0),
    ("resize x1.5 linear", ours("orvo_resize_volume", value_volume, (ctypes.c_int * 3)(*resized), None, 1),
     lambda: ndi.zoom(values, 1.5, order=1, mode="nearest", grid_mode=True), "zoom order 1", 2.0),
    ("resize x1.5 cubic", ours("orvo_resize_volume", value_volume, (ctypes.c_int * 3)(*resized), None, 2),
     lambda: ndi.zoom(values, 1.5, order=3, mode="nearest", grid_mode=True), "zoom order 3", None),
    ("box 3", ours("orvo_box_filter_volume", value_volume, Window(3, 3, 3)),
     lambda: ndi.uniform_filter(values, 3), "uniform_filter", None),
    ("box 31", ours("orvo_box_filter_volume", value_volume, Window(31, 31, 31)),
     lambda: ndi.uniform_filter(values, 31), "uniform_filter", None),
    ("median 3", ours("orvo_median_filter_volume", value_volume, Window(3, 3, 3)),
     lambda: ndi.median_filter(values, 3), "median_filter", 2.0),
]

print("volume %d x %d x %d, best of runs, ratio = peer / liborvo_core" % shape)
print("%-22s %10s %10s %8s %7s  %s" % ("operation", "ours s", "peer s", "ratio", "target", "peer"))
failed = []
box_times = {}
only = os.environ.get("ORVO_BENCH_ONLY")  # a name prefix, to time some rows while iterating
for name, mine, peer, peer_name, target in rows:
    if only and not name.startswith(only):
        continue
    slow = name.startswith("median")
    t_ours = best(mine, 1 if slow else 3)
    t_peer = best(peer, 1 if slow else 2)
    ratio = t_peer / t_ours
    if name.startswith("box"):
        box_times[name] = t_ours
    mark = "" if target is None else ("%.1fx" % target)
    if target is not None and ratio < target:
        failed.append(name)
    print("%-22s %10.4f %10.4f %8.2f %7s  %s" % (name, t_ours, t_peer, ratio, mark, peer_name), flush=True)
if len(box_times) == 2:
    spread = box_times["box 31"] / box_times["box 3"]
    print("box filter, window 31 / window 3 time: %.2f (target within 1.5)" % spread)
    if not 1 / 1.5 <= spread <= 1.5:
        failed.append("box window independence")


def result_array(function, volume, *params):
    out = Volume()
    extra = [None] if function == "orvo_distance_transform_volume" else []
    if getattr(lib, function)(ctypes.byref(volume), *params, ctypes.byref(out), *extra) != 0:
        raise RuntimeError(out.message.decode())
    extents = (out.rows, out.cols, out.slices)
    count = out.rows * out.cols * out.slices
    array = np.ctypeslib.as_array(ctypes.cast(out.data, ctypes.POINTER(ctypes.c_double)), shape=(count,)).copy()
    lib.orvo_free_volume(ctypes.byref(out))
    return array.reshape(extents, order="F")


# The same results as the peers, on a corner of the volumes (the Gaussians differ by their
# kernel radius: ceil(3 sigma) taps here, int(3 sigma + 0.5) in scipy).
small_blobs = np.asfortranarray(blobs[:48, :40, :32])
small_values = np.asfortranarray(values[:48, :40, :32])
small_blob_volume, _keep_small_blobs = as_volume(small_blobs.astype(np.uint8))
small_value_volume, _keep_small_values = as_volume(small_values)
edt = result_array("orvo_distance_transform_volume", small_blob_volume, Doubles3(*scan_spacing))
edt_peer = ndi.distance_transform_edt(~small_blobs, sampling=scan_spacing)
zoomed = result_array("orvo_resize_volume", small_value_volume, (ctypes.c_int * 3)(72, 60, 48), None, 1)
zoomed_peer = ndi.zoom(small_values, 1.5, order=1, mode="nearest", grid_mode=True)
smoothed = result_array("orvo_anisotropic_gaussian_filter_volume", small_value_volume, Doubles3(*scan_sigmas))
smoothed_peer = ndi.gaussian_filter(small_values, scan_sigmas, mode="nearest", truncate=3.0)
print("largest difference from the peer: distance %.2e, resize linear %.2e, Gaussian sigmas %.2e" % (
    np.abs(edt - edt_peer).max(), np.abs(zoomed - zoomed_peer).max(), np.abs(smoothed - smoothed_peer).max()))
print("targets missed: " + (", ".join(failed) if failed else "none"))
