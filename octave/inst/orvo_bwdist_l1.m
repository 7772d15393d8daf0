## D = orvo_bwdist_l1 (BW)
##
## City-block (L1) distance of every foreground pixel of BW (one plane; nonzero is
## foreground) to the nearest background pixel; 0 on the background. D is double. This is
## the distance octave-image's bwdist (!BW, "cityblock") gives.
##
## Example:
##   D = orvo_bwdist_l1 (bw);
##
## See also: orvo_distance_transform.
function D = orvo_bwdist_l1 (BW)
  if (nargin != 1)
    print_usage ();
  endif
  D = __orvo_image__ ("orvo_bwdist_l1", BW);
endfunction

%!test
%! pkg load image
%! bw = rand (20, 25) > 0.3;
%! assert (orvo_bwdist_l1 (bw), double (bwdist (! bw, "cityblock")));
%!error <binary analysis requires a single-channel image> orvo_bwdist_l1 (ones (3, 3, 2))
