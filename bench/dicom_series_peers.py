"""Times orvo_read_dicom_series through the C interface beside pydicom on the same series.

Usage: /usr/bin/python3 bench/dicom_series_peers.py [path/to/liborvo_core.so] [slices]

The series: 200 files (by default) of one 512 x 512 16-bit CT slice each, written by pydicom
under shuffled names with oblique positions. The library reads the folder (sorting along the
slice normal, per-slice rescale) into a float64 volume; the peer reads every file with pydicom,
sorts by the position along the normal and stacks the rescaled pixel arrays into the same
column-major (Fortran-order) float64 array, and the two volumes are compared. Each figure is
the best of a few runs, alternating; the ratio is peer time / library time (above 1 means the
library is faster).
"""
import ctypes
import os
import random
import shutil
import sys
import tempfile
import time

import numpy as np
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

here = os.path.dirname(os.path.abspath(__file__))
library_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "liborvo_core.so")
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
lib = ctypes.CDLL(library_path)


class Volume(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32), ("slices", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("byte_count", ctypes.c_uint64), ("data", ctypes.c_void_p),
                ("owns_data", ctypes.c_int32), ("message", ctypes.c_char * 1024)]


lib.orvo_read_dicom_series.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                                       ctypes.c_int32, ctypes.POINTER(Volume), ctypes.c_void_p]
lib.orvo_free_volume.argtypes = [ctypes.POINTER(Volume)]
RESCALE = 1

row_dir = np.array([np.cos(0.2), np.sin(0.2), 0.0])
col_dir = np.array([-np.sin(0.2) * np.cos(0.1), np.cos(0.2) * np.cos(0.1), np.sin(0.1)])
normal = np.cross(row_dir, col_dir)


def write_series(folder):
    series = generate_uid()
    rng = np.random.default_rng(5)
    yy, xx = np.mgrid[0:512, 0:512]
    names = list(range(count))
    random.Random(3).shuffle(names)
    for k in range(count):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.Modality = "CT"
        ds.SeriesInstanceUID = series
        ds.InstanceNumber = count - k
        position = np.array([-200.0, -180.0, 40.0]) + 1.25 * k * normal
        ds.ImagePositionPatient = [f"{v:.6f}" for v in position]
        ds.ImageOrientationPatient = [f"{v:.8f}" for v in np.concatenate([row_dir, col_dir])]
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.Rows = 512
        ds.Columns = 512
        ds.PixelSpacing = ["0.7", "0.7"]
        ds.BitsAllocated = 16
        ds.BitsStored = 12
        ds.HighBit = 11
        ds.PixelRepresentation = 0
        ds.RescaleIntercept = "-1024"
        ds.RescaleSlope = "1"
        disc = np.hypot(yy - 256, xx - 256 - 0.3 * k) < 200
        pixels = np.where(disc, 1000 + yy, 24) + rng.integers(0, 20, (512, 512))
        ds.PixelData = pixels.astype(np.uint16).tobytes()
        ds.save_as(os.path.join(folder, f"IM{names[k]:04d}"), write_like_original=False)


def ours(folder, keep=False):
    volume = Volume()
    info = ctypes.create_string_buffer(16384)
    if lib.orvo_read_dicom_series(folder.encode(), None, 0, None, RESCALE, ctypes.byref(volume), info) != 0:
        raise SystemExit("orvo_read_dicom_series failed: " + volume.message.decode())
    result = None
    if keep:  # a copy for the comparison; the timed runs hand the block back at once
        shape = (volume.rows, volume.cols, volume.slices)
        data = np.ctypeslib.as_array(ctypes.cast(volume.data, ctypes.POINTER(ctypes.c_double)),
                                     shape=(volume.byte_count // 8,))
        result = data.reshape(shape, order="F").copy(order="F")
    lib.orvo_free_volume(ctypes.byref(volume))
    return result


def peer(folder):
    datasets = [pydicom.dcmread(os.path.join(folder, name)) for name in os.listdir(folder)]
    key = lambda ds: float(np.dot(np.array(ds.ImagePositionPatient, dtype=float), normal))
    datasets.sort(key=key)
    first = datasets[0]
    volume = np.empty((first.Rows, first.Columns, len(datasets)), dtype=np.float64, order="F")
    for k, ds in enumerate(datasets):
        volume[:, :, k] = ds.pixel_array * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
    return volume


def best(work, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        work()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000


def main():
    folder = tempfile.mkdtemp(prefix="orvo_series_bench_")
    try:
        write_series(folder)
        a, b = ours(folder, keep=True), peer(folder)  # warm-up, and the two must agree
        if a.shape != b.shape or not np.array_equal(a, b):
            raise SystemExit("the library's volume differs from pydicom's")
        t_ours, t_peer = [], []
        for _ in range(5):
            t_ours.append(best(lambda: ours(folder), 1))
            t_peer.append(best(lambda: peer(folder), 1))
        mine, theirs = min(t_ours), min(t_peer)
        print(f"DICOM series, {count} files of 512 x 512 16-bit into one float64 volume (sort, rescale, stack)")
        print(f"  pydicom {pydicom.__version__} + numpy  {theirs:8.1f} ms")
        print(f"  orvo_read_dicom_series     {mine:8.1f} ms  {theirs / mine:5.2f}x faster (target: at least 2x)")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
