"""Times orvo_read_dicom beside pydicom reading the same file into the same column-major float64.

Usage: python3 bench/dicom_peers.py [path/to/liborvo_core.so]

The file, 512 x 512 x 200 frames of 16-bit samples (12 stored) in explicit VR little endian, is
written with pydicom. The peer is dcmread, then pixel_array (frames x rows x cols) made into the
library's layout, element (r, c, k) at r + rows * (c + cols * k), as float64. Both sides run in
this one process, alternately; each figure is the best of the runs; ratio = peer / library
(above 1 means the library is faster). The results are compared once.
"""
import ctypes
import os
import sys
import tempfile
import time

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

here = os.path.dirname(os.path.abspath(__file__))
library_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "liborvo_core.so")
lib = ctypes.CDLL(library_path)


class Volume(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("slices", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("byte_count", ctypes.c_uint64), ("data", ctypes.c_void_p),
                ("owns_data", ctypes.c_int32), ("message", ctypes.c_char * 1024)]


lib.orvo_read_dicom.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Volume), ctypes.c_void_p]
lib.orvo_read_dicom.restype = ctypes.c_int
lib.orvo_free_volume.argtypes = [ctypes.POINTER(Volume)]
lib.orvo_free_volume.restype = None
info = ctypes.create_string_buffer(8192)  # larger than orvo_dicom_info

rows, cols, frames = 512, 512, 200
rng = np.random.default_rng(3)
pixels = rng.integers(0, 4096, size=(frames, rows, cols), dtype=np.uint16)

meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = "CT"
ds.Rows, ds.Columns, ds.NumberOfFrames = rows, cols, frames
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
ds.RescaleSlope, ds.RescaleIntercept = 1, 0
ds.PixelData = pixels.tobytes()

folder = tempfile.mkdtemp(prefix="orvo_dicom_bench_")
path = os.path.join(folder, "volume.dcm")
ds.save_as(path, write_like_original=False)


def ours():
    out = Volume()
    if lib.orvo_read_dicom(path.encode(), 0, ctypes.byref(out), info) != 0:
        raise RuntimeError(out.message.decode())
    return out


def ours_run():
    out = ours()
    lib.orvo_free_volume(ctypes.byref(out))


def peer():
    array = pydicom.dcmread(path).pixel_array
    return np.asfortranarray(array.transpose(1, 2, 0), dtype=np.float64)


out = ours()
mine = np.ctypeslib.as_array(ctypes.cast(out.data, ctypes.POINTER(ctypes.c_double)), (out.byte_count // 8,))
same = np.array_equal(mine, peer().ravel(order="F"))
lib.orvo_free_volume(ctypes.byref(out))
print("orvo_read_dicom 512 x 512 x 200 16-bit: %s as pydicom" % ("same volume" if same else "DIFFERENT volume"))

def floor():
    """The least a one-thread reader of this file pays: the file read into a fresh block and a
    fresh float64 block of the result's size written once (numpy advises both for huge pages)."""
    size = os.path.getsize(path)
    block = np.empty(size, dtype=np.uint8)
    with open(path, "rb", buffering=0) as f:
        f.readinto(block)
    result = np.empty(rows * cols * frames, dtype=np.float64)
    result.fill(1.0)
    return block[-1] + result[-1]


best_ours = best_peer = best_floor = float("inf")
for _ in range(5):
    start = time.perf_counter()
    floor()
    best_floor = min(best_floor, time.perf_counter() - start)
    start = time.perf_counter()
    ours_run()
    best_ours = min(best_ours, time.perf_counter() - start)
    start = time.perf_counter()
    peer()
    best_peer = min(best_peer, time.perf_counter() - start)
os.remove(path)
os.rmdir(folder)
ratio = best_peer / best_ours
print("%-40s library %8.2f ms   pydicom %8.2f ms   ratio %5.2f (goal >= 2.5)" %
      ("read_dicom 512 x 512 x 200, float64", best_ours * 1e3, best_peer * 1e3, ratio))
print("%-40s floor   %8.2f ms   (file read + fresh result written once): library %.2fx the floor, "
      "pydicom / floor %.2f is the most any one-thread reader reaches here" %
      ("", best_floor * 1e3, best_ours / best_floor, best_peer / best_floor))
if not same:
    sys.exit("the volumes differ")
