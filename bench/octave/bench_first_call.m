% First-call cost: pkg load orvo and the first call of a gateway (which loads the MEX file,
% liborvo_core and OpenCV) against the second call, in a fresh Octave process.
1;
start = tic;
pkg ("local_list", getenv ("ORVO_PKG_LIST"));
pkg load orvo
load_ms = 1e3 * toc (start);
A = uint8 (magic (16));
start = tic; orvo_gaussblur (A, 3, 3); first_ms = 1e3 * toc (start);
start = tic; orvo_gaussblur (A, 3, 3); second_ms = 1e3 * toc (start);
start = tic; orvo_labelvol (true (4, 4, 4)); other_first_ms = 1e3 * toc (start);
printf ("first call: pkg load %.1f ms; first orvo_gaussblur %.1f ms, second %.2f ms; first call of a second gateway (orvo_labelvol) %.1f ms\n", ...
        load_ms, first_ms, second_ms, other_first_ms);
