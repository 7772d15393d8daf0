## [B, T] = orvo_threshold (A, THRESH, MAXVAL, MODE)
##
## Threshold a one-plane uint8 image. MODE: "binary" (MAXVAL where A > THRESH, else 0),
## "binary-inv", "truncate", "tozero", "tozero-inv", "otsu" or "triangle" (binary, with the
## threshold chosen by the method; THRESH is ignored). T is the threshold used. B is uint8.
##
## Example:
##   [bw, level] = orvo_threshold (grey, 0, 255, "otsu");
##
## See also: orvo_imarith.
function [B, T] = orvo_threshold (A, thresh, maxval, mode)
  if (nargin != 4)
    print_usage ();
  endif
  modes = {"binary", "binary-inv", "truncate", "tozero", "tozero-inv", "otsu", "triangle"};
  codes = [0 1 2 3 4 8 16];
  k = find (strcmpi (mode, modes));
  if (isempty (k))
    error ("orvo:threshold", "orvo_threshold: MODE must be one of %s", strjoin (modes, ", "));
  endif
  [B, T] = __orvo_image__ ("orvo_threshold", A, thresh, maxval, codes(k));
endfunction

%!test
%! A = uint8 ([10 100; 200 50]);
%! assert (orvo_threshold (A, 60, 255, "binary"), uint8 ([0 255; 255 0]));
%! assert (orvo_threshold (A, 60, 1, "binary-inv"), uint8 ([1 0; 0 1]));
%! assert (orvo_threshold (A, 60, 255, "truncate"), uint8 ([10 60; 60 50]));
%!test
%! pkg load image
%! A = uint8 ([30 * ones(10, 10), 200 * ones(10, 10)]);
%! [B, T] = orvo_threshold (A, 0, 255, "otsu");
%! assert (T >= 30 && T < 200);
%! assert (B, uint8 (255 * (A > T)));
%!error <thresholding requires a uint8 image> orvo_threshold (ones (3), 1, 255, "binary")
%!error <MODE must be one of> orvo_threshold (uint8 (ones (3)), 1, 255, "adaptive")
