## L = orvo_bwlabel (BW)
##
## Label the 4-connected foreground regions of BW (one plane, nonzero is foreground):
## background 0, regions 1, 2, ... numbered in the order a row-by-row scan from the top meets
## them (octave-image's bwlabel numbers them column by column: the same regions, possibly
## in another order). L is double.
##
## Example:
##   L = orvo_bwlabel (bw); n = max (L(:));
##
## See also: orvo_conncomp, orvo_labelvol.
function L = orvo_bwlabel (BW)
  if (nargin != 1)
    print_usage ();
  endif
  L = __orvo_image__ ("orvo_bwlabel", BW);
endfunction

%!test
%! pkg load image
%! bw = rand (40, 50) > 0.6;
%! L = orvo_bwlabel (bw);
%! ref = bwlabel (bw, 4);
%! assert (max (L(:)), max (ref(:)));
%! ## the same partition: each region of one is exactly one region of the other
%! pairs = unique ([L(bw), ref(bw)], "rows");
%! assert (rows (pairs), max (ref(:)));
%! ## scanning order: the first pixel of region k in row-major order precedes region k + 1's
%! first = arrayfun (@(k) min (find ((L == k)')), 1:max (L(:)));
%! assert (issorted (first));
