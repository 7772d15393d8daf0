"""Reference results of the volume operations from scipy.ndimage and skimage.morphology.

Usage: peer_reference.py OUTDIR. Writes random input volumes and the peers' results into OUTDIR
as raw float64 blocks in Fortran order (first index fastest), one file per array, and a list of
the files with their shapes in OUTDIR/index.txt.
"""
import os
import sys

import numpy as np
from scipy import ndimage as ndi
from skimage import morphology

out = sys.argv[1]
rng = np.random.default_rng(20261220)
shape = (37, 30, 26)
index = []


def save(name, array):
    a = np.asarray(array, dtype=np.float64)
    a.ravel(order="F").tofile(os.path.join(out, name + ".raw"))
    index.append("%s %d %d %d" % ((name,) + a.shape))


STRUCTURES = {6: ndi.generate_binary_structure(3, 1), 18: ndi.generate_binary_structure(3, 2),
              26: ndi.generate_binary_structure(3, 3)}
SKIMAGE_CONNECTIVITY = {6: 1, 18: 2, 26: 3}

# Blobs: smoothed noise cut at its median, with cavities punched inside by a second threshold.
noise = ndi.gaussian_filter(rng.random(shape), 1.5)
blobs = (noise > np.median(noise)) & ~(noise > np.quantile(noise, 0.97))
sparse = rng.random(shape) < 0.3
# Lines of 150 voxels: runs across the 64-voxel words the library reads a line in.
wide_noise = ndi.gaussian_filter(rng.random((150, 24, 18)), 1.5)
wide = wide_noise > np.median(wide_noise)
save("blobs", blobs)
save("sparse", sparse)
save("wide", wide)
for c, structure in STRUCTURES.items():
    for name, mask in (("blobs", blobs), ("sparse", sparse), ("wide", wide)):
        labels, _ = ndi.label(mask, structure)
        save("label_%s_%d" % (name, c), labels)
        save("fill_%s_%d" % (name, c), ndi.binary_fill_holes(mask, structure))
        save("erode_%s_%d" % (name, c), ndi.binary_erosion(mask, structure, iterations=2))
        save("dilate_%s_%d" % (name, c), ndi.binary_dilation(mask, structure, iterations=2))
        save("open_%s_%d" % (name, c), ndi.binary_opening(mask, structure, iterations=1))
        save("close_%s_%d" % (name, c), ndi.binary_closing(mask, structure, iterations=1))
        save("areaopen_%s_%d" % (name, c),
             morphology.remove_small_objects(mask, min_size=5, connectivity=SKIMAGE_CONNECTIVITY[c]))

levels = rng.integers(0, 5, shape).astype(np.float64)
values = rng.random(shape) * 1000.0
save("levels", levels)
save("values", values)
for c in STRUCTURES:
    save("regmax_levels_%d" % c,
         morphology.local_maxima(levels, connectivity=SKIMAGE_CONNECTIVITY[c], allow_borders=True))
    save("regmax_values_%d" % c,
         morphology.local_maxima(values, connectivity=SKIMAGE_CONNECTIVITY[c], allow_borders=True))
for sigma in (0.7, 1.0, 2.3):
    radius = max(int(np.ceil(3 * sigma)), 1)
    save("gauss_%s" % sigma, ndi.gaussian_filter(values, sigma, mode="nearest", truncate=radius / sigma))
for w in ((3, 3, 3), (5, 3, 7), (1, 9, 3)):
    tag = "%d_%d_%d" % w
    save("box_" + tag, ndi.uniform_filter(values, size=w, mode="reflect"))
    save("median_" + tag, ndi.median_filter(values, size=w, mode="reflect"))

with open(os.path.join(out, "index.txt"), "w") as f:
    f.write("\n".join(index) + "\n")
