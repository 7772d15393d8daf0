## [RVEC, TVEC] = orvo_solvepnp (OBJECT_POINTS, IMAGE_POINTS, K)
## [RVEC, TVEC] = orvo_solvepnp (OBJECT_POINTS, IMAGE_POINTS, K, DIST)
##
## Camera pose from N >= 4 correspondences (iterative PnP; 6 or more for non-planar points):
## OBJECT_POINTS N x 3, IMAGE_POINTS N x 2 [x y] pixels, K the 3 x 3 intrinsics in the same
## pixel coordinates (a 1-based principal point for 1-based image points), DIST distortion
## coefficients (4, 5, 8, 12 or 14; default none). RVEC (3 x 1) is the Rodrigues rotation
## vector and TVEC (3 x 1) the translation mapping object coordinates into the camera frame.
##
## Example:
##   [r, t] = orvo_solvepnp (board3d, corners, K);
##
## See also: orvo_triangulate.
function [rvec, tvec] = orvo_solvepnp (object_points, image_points, K, dist)
  if (nargin < 3 || nargin > 4)
    print_usage ();
  endif
  if (nargin < 4)
    dist = [];
  endif
  [rvec, tvec] = __orvo_vision__ ("orvo_solvepnp", double (object_points), double (image_points), double (K), double (dist));
endfunction

%!test
%! X = [0 0 0; 1 0 0; 0 1 0; 1 1 0; 0.5 0.5 0.3; 0.2 0.8 0.5; 0.9 0.1 0.4];
%! K = [600 0 321; 0 600 241; 0 0 1];
%! t = [0.1; -0.2; 5];
%! x = (K * (X' + t))'; x = x(:, 1:2) ./ x(:, 3);
%! [rvec, tvec] = orvo_solvepnp (X, x, K);
%! assert (rvec, zeros (3, 1), 1e-6);
%! assert (tvec, t, 1e-6);
%!error <at least four point correspondences are required> orvo_solvepnp (ones (3, 3), ones (3, 2), eye (3))
