## F = orvo_fundamental (P1, P2)
##
## Fundamental matrix of N >= 8 matching points by the normalised 8-point algorithm, so that
## [P2(i, :) 1] * F * [P1(i, :) 1]' is close to 0 for every pair. P1, P2: N x 2 [x y]
## points, used in the coordinates given (1-based pixel coordinates from the other
## functions of the package give F for those coordinates).
##
## Example:
##   F = orvo_fundamental (kp1(M(:, 1), 1:2), kp2(M(:, 2), 1:2));
##
## See also: orvo_solvepnp, orvo_triangulate.
function F = orvo_fundamental (P1, P2)
  if (nargin != 2)
    print_usage ();
  endif
  F = __orvo_vision__ ("orvo_fundamental", double (P1), double (P2));
endfunction

%!test
%! X = [rand(12, 2) * 4 - 2, 4 + rand(12, 1) * 3];        # points in front of both cameras
%! K = [500 0 320; 0 500 240; 0 0 1];
%! R = [cosd(10) 0 sind(10); 0 1 0; -sind(10) 0 cosd(10)];
%! x1 = (K * X')'; x1 = x1(:, 1:2) ./ x1(:, 3);
%! x2 = (K * (R * X' + [1; 0; 0]))'; x2 = x2(:, 1:2) ./ x2(:, 3);
%! F = orvo_fundamental (x1, x2);
%! r = sum (([x2, ones(12, 1)] * F) .* [x1, ones(12, 1)], 2);
%! assert (abs (r) < 1e-6 * norm (F(:)) * 1e3);
%!error <point inputs must be matching N-by-2 matrices with at least eight rows> orvo_fundamental (ones (5, 2), ones (5, 2))
