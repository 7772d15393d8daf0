## B = orvo_boxfilt3 (V, [WI WJ WK])
##
## Mean of V over a box of WI x WJ x WK voxels (rows, columns, slices; an even size 2m acts
## as 2m + 1) centred on each voxel and clipped to V: near the border the mean is over the
## voxels inside only. B is double.
##
## Example:
##   smooth = orvo_boxfilt3 (vol, [3 3 3]);
##
## See also: orvo_gaussfilt3, orvo_medfilt3.
function B = orvo_boxfilt3 (V, window)
  if (nargin != 2)
    print_usage ();
  endif
  B = __orvo_volume__ ("orvo_boxfilt3", V, window);
endfunction

%!test
%! V = rand (8, 9, 7);
%! B = orvo_boxfilt3 (V, [3 3 3]);
%! counts = convn (ones (size (V)), ones (3, 3, 3), "same");
%! assert (B, convn (V, ones (3, 3, 3), "same") ./ counts, 1e-12);
%!error <window dimensions must be positive> orvo_boxfilt3 (ones (3, 3, 3), [0 1 1])
%!error <WINDOW must be a real vector of 3 elements> orvo_boxfilt3 (ones (3, 3, 3), [1 1])
