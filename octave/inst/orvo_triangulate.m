## X = orvo_triangulate (P1, P2, PROJ1, PROJ2)
##
## Triangulate N matching points P1, P2 (N x 2 [x y] pixels) seen by two cameras with 3 x 4
## projection matrices PROJ1 and PROJ2 (in the same pixel coordinates). X is N x 3, row i the
## Euclidean point of correspondence i.
##
## Example:
##   X = orvo_triangulate (x1, x2, K * [eye(3), zeros(3, 1)], K * [R, t]);
##
## See also: orvo_fundamental, orvo_solvepnp.
function X = orvo_triangulate (P1, P2, proj1, proj2)
  if (nargin != 4)
    print_usage ();
  endif
  X = __orvo_vision__ ("orvo_triangulate", double (P1), double (P2), double (proj1), double (proj2));
endfunction

%!test
%! X = [0 0 5; 1 -1 6; -1 2 7];
%! K = [500 0 320; 0 500 240; 0 0 1];
%! C1 = K * [eye(3), zeros(3, 1)]; C2 = K * [eye(3), [-1; 0; 0]];
%! project = @(C) (C * [X, ones(3, 1)]')'(:, 1:2) ./ (C * [X, ones(3, 1)]')'(:, 3);
%! assert (orvo_triangulate (project (C1), project (C2), C1, C2), X, 1e-6);
%!error <points must be matching N-by-2 matrices and projections must be 3-by-4> orvo_triangulate (ones (3, 2), ones (3, 2), eye (3), eye (3))
