% The Octave package against the library called from C (c_peer) on the same data, in the
% same run, side by side with octave-image: a 4K RGB uint8 Gaussian blur (5 x 5, sigma 1.5)
% and a 256^3 26-connected labelling. Prints medians and ratios.
%   octave-cli bench_package.m   (ORVO_PKG_LIST, ORVO_C_PEER, ORVO_BENCH_DIR, ORVO_RUNS set)
1;
function t = median_ms (f, runs)
  times = zeros (1, runs);
  for k = 1:runs
    start = tic;
    f ();
    times(k) = toc (start);
  endfor
  t = 1e3 * median (times);
endfunction

pkg ("local_list", getenv ("ORVO_PKG_LIST"));
pkg load orvo
pkg load image
runs = str2double (getenv ("ORVO_RUNS"));
dir = getenv ("ORVO_BENCH_DIR");
rand ("seed", 3);
A = uint8 (randi ([0 255], 2160, 3840, 3));
V = rand (256, 256, 256) > 0.7;
fid = fopen (fullfile (dir, "image.raw"), "wb"); fwrite (fid, A(:), "uint8"); fclose (fid);
fid = fopen (fullfile (dir, "volume.raw"), "wb"); fwrite (fid, uint8 (V(:)), "uint8"); fclose (fid);

% the same computations give the same results before anything is timed
[L, n] = orvo_labelvol (V, 26);
[ref, nref] = bwlabeln (V, 26);
assert (n, nref);
assert (isequal (L, double (ref)));

octave_blur = median_ms (@() orvo_gaussblur (A, 5, 5, 1.5, 1.5), runs);
octave_label = median_ms (@() orvo_labelvol (V, 26), runs);
image_blur = median_ms (@() imfilter (A, fspecial ("gaussian", 5, 1.5), "symmetric"), max (1, floor (runs / 3)));
image_label = median_ms (@() bwlabeln (V, 26), max (1, floor (runs / 3)));

[status, out] = system (sprintf ("%s %s 2160 3840 %s 256 %d", getenv ("ORVO_C_PEER"), ...
                                 fullfile (dir, "image.raw"), fullfile (dir, "volume.raw"), runs));
if (status != 0)
  error ("c_peer failed: %s", out);
endif
c_blur = sscanf (out(strfind (out, "gaussian_ms") + 11:end), "%f", 1);
c_label = sscanf (out(strfind (out, "label_ms") + 8:end), "%f", 1);

printf ("\n| call (median of %d) | library from C | orvo package | package / C | octave-image | octave-image / package |\n", runs);
printf ("|---|---|---|---|---|---|\n");
printf ("| Gaussian 5 x 5, 2160 x 3840 x 3 uint8 | %.1f ms | %.1f ms | %.3f | %.1f ms (imfilter, fspecial gaussian) | %.2f |\n", ...
        c_blur, octave_blur, octave_blur / c_blur, image_blur, image_blur / octave_blur);
printf ("| labelling, 256^3, 26-connected | %.1f ms | %.1f ms | %.3f | %.1f ms (bwlabeln) | %.2f |\n", ...
        c_label, octave_label, octave_label / c_label, image_label, image_label / octave_label);
