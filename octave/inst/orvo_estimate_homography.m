## H = orvo_estimate_homography (P1, P2)
## [H, INLIERS] = orvo_estimate_homography (P1, P2, METHOD, NAME, VALUE, ...)
##
## The homography H (3 x 3, H(3, 3) = 1) taking the N >= 4 points P1 onto P2,
## [x2 y2 1]' ~ H * [x1 y1 1]'. P1, P2: N x 2 [x y] points, used in the coordinates given
## (the package's 1-based pixel coordinates give H for those, as orvo_warpperspective takes
## it). METHOD: "ransac" (the default: pairs whose reprojection error exceeds Threshold
## pixels are outliers), "lmeds" (least median of squares) or "all" (least squares over every
## pair). Options: "Threshold" (default 3), "MaxIterations" (1 .. 100000, default 2000),
## "Confidence" (0 < c < 1, default 0.995). INLIERS is an N x 1 logical, all true for "all".
## The robust methods sample the same way on every call, so a call is repeatable.
##
## Example:
##   M = orvo_match_knn (D1, D2, 2, "Ratio", 0.75);
##   [H, ok] = orvo_estimate_homography (kp1(M(:, 1), 1:2), kp2(M(:, 2), 1:2));
##   B = orvo_warpperspective (img1, H, size (img2)(1:2));
##
## See also: orvo_estimate_affine, orvo_fundamental, orvo_warpperspective.
function [H, inliers] = orvo_estimate_homography (P1, P2, method, varargin)
  if (nargin < 2)
    print_usage ();
  endif
  if (nargin < 3)
    method = "ransac";
  endif
  [code, threshold, iterations, confidence] = __orvo_estimator_options__ ("estimate_homography", method, varargin);
  [H, inliers] = __orvo_vision__ ("orvo_estimate_homography", double (P1), double (P2), code, threshold, ...
                                  iterations, confidence);
  inliers = logical (inliers);
endfunction

%!test
%! H0 = [1.1 0.05 12; -0.03 0.95 -7; 2e-4 -1e-4 1];
%! P1 = rand (40, 2) * 300 + 1;
%! q = [P1, ones(40, 1)] * H0'; P2 = q(:, 1:2) ./ q(:, 3);
%! P2(1:5, :) += 40;                                          # five outliers
%! [H, inl] = orvo_estimate_homography (P1, P2);
%! assert (H, H0, 1e-4);
%! assert (inl, [false(5, 1); true(35, 1)]);
%! [H2, inl2] = orvo_estimate_homography (P1(6:end, :), P2(6:end, :), "all");
%! assert (H2, H0, 1e-4);
%! assert (all (inl2));
%! assert (orvo_estimate_homography (P1, P2, "lmeds"), H0, 1e-4);
%!error <point inputs must be matching N-by-2 matrices with at least four rows> orvo_estimate_homography (rand (3, 2), rand (3, 2))
%!error <reprojection threshold must be positive and finite> orvo_estimate_homography (rand (9, 2), rand (9, 2), "ransac", "Threshold", 0)
%!error <METHOD must be> orvo_estimate_homography (rand (9, 2), rand (9, 2), "best")
