## A = orvo_estimate_affine (P1, P2)
## [A, INLIERS] = orvo_estimate_affine (P1, P2, METHOD, NAME, VALUE, ...)
##
## The affine map A (2 x 3) taking the points P1 onto P2, [x2; y2] = A * [x1; y1; 1]. P1, P2:
## N x 2 [x y] points, used in the coordinates given (the package's 1-based pixel
## coordinates give A for those, as orvo_warpaffine takes it). With "Partial" true only
## rotation, uniform scale and translation are estimated ([a -b tx; b a ty], N >= 2);
## otherwise the full map (N >= 3). METHOD, "Threshold", "MaxIterations", "Confidence" and
## INLIERS as in orvo_estimate_homography; the robust methods refine the map on the inliers.
##
## Example:
##   [A, ok] = orvo_estimate_affine (moved_points, fixed_points, "ransac", "Threshold", 2);
##   B = orvo_warpaffine (moving, A, size (fixed));
##
## See also: orvo_estimate_homography, orvo_affine_matrix, orvo_warpaffine.
function [A, inliers] = orvo_estimate_affine (P1, P2, method, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  if (nargin < 3)
    method = "ransac";
  endif
  partial = false;
  k = find (strcmpi (varargin(1:2:end), "Partial"));
  if (! isempty (k))
    idx = 2 * k(end) - 1;
    if (idx + 1 > numel (varargin))
      print_usage ();
    endif
    partial = varargin{idx + 1};
    varargin(2 * k - 1 + [0; 1]) = [];
  endif
  [code, threshold, iterations, confidence] = __orvo_estimator_options__ ("estimate_affine", method, varargin);
  [A, inliers] = __orvo_vision__ ("orvo_estimate_affine", double (P1), double (P2), double (logical (partial)), ...
                                  code, threshold, iterations, confidence);
  inliers = logical (inliers);
endfunction

%!test
%! A0 = [0.9 -0.2 15; 0.25 1.05 -4];
%! P1 = rand (30, 2) * 200 + 1;
%! P2 = [P1, ones(30, 1)] * A0';
%! P2(end-3:end, :) -= 25;                                    # four outliers
%! [A, inl] = orvo_estimate_affine (P1, P2);
%! assert (A, A0, 1e-4);
%! assert (inl, [true(26, 1); false(4, 1)]);
%! assert (orvo_estimate_affine (P1(1:26, :), P2(1:26, :), "all"), A0, 1e-8);
%!test
%! t = 20; s = 1.3;
%! S0 = [s * cosd(t), -s * sind(t), 4; s * sind(t), s * cosd(t), -9];
%! P1 = rand (12, 2) * 50;
%! P2 = [P1, ones(12, 1)] * S0' + randn (12, 2) * 1e-3;
%! S = orvo_estimate_affine (P1, P2, "lmeds", "Partial", true);
%! assert (S, S0, 1e-2);
%! assert (S(1, 1), S(2, 2), 1e-12);
%! assert (S(1, 2), -S(2, 1), 1e-12);
%!error <point inputs must be matching N-by-2 matrices with at least three rows> orvo_estimate_affine (rand (2, 2), rand (2, 2))
%!error <point inputs must be matching N-by-2 matrices with at least two rows> orvo_estimate_affine (rand (1, 2), rand (1, 2), "all", "Partial", true)
%!error <confidence must be between 0 and 1> orvo_estimate_affine (rand (5, 2), rand (5, 2), "ransac", "Confidence", 1)
