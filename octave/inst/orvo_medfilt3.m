## B = orvo_medfilt3 (V, [WI WJ WK])
##
## Median of V over a box of odd sizes WI x WJ x WK centred on each voxel and clipped to V;
## where the clipped box holds an even number of voxels the result is the mean of the two
## middle values.
## B is double.
##
## Example:
##   clean = orvo_medfilt3 (vol, [3 3 3]);
##
## See also: orvo_medfilt2, orvo_boxfilt3.
function B = orvo_medfilt3 (V, window)
  if (nargin != 2)
    print_usage ();
  endif
  B = __orvo_volume__ ("orvo_medfilt3", V, window);
endfunction

%!test
%! V = rand (9, 10, 8);
%! B = orvo_medfilt3 (V, [3 5 3]);
%! for i = 2:8, for j = 3:8, for k = 2:7
%!   assert (B(i, j, k), median (reshape (V(i-1:i+1, j-2:j+2, k-1:k+1), [], 1)), 1e-12);
%! endfor, endfor, endfor
%! B = orvo_medfilt3 (V, [3 3 3]);
%! assert (B(1, 1, 1), median (reshape (V(1:2, 1:2, 1:2), [], 1)), 1e-12);
%!error <window dimensions must be positive odd integers> orvo_medfilt3 (ones (3, 3, 3), [2 3 3])
