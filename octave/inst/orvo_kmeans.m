## [LABELS, CENTERS] = orvo_kmeans (A, K)
##
## k-means clustering of the pixel values of A (1 to 4 planes, compared as single):
## k-means++ seeding, best of 3 attempts. LABELS (rows x cols, double) holds each pixel's
## cluster 1 .. K; row k of CENTERS is the centre of cluster k, one column per plane of A in
## A's plane order (R, G, B(, A)). Draws from OpenCV's global random generator.
##
## Example:
##   [L, C] = orvo_kmeans (img, 4);
##
## See also: orvo_superpixels.
function [labels, centers] = orvo_kmeans (A, k)
  if (nargin != 2)
    print_usage ();
  endif
  [labels, centers] = __orvo_image__ ("orvo_kmeans", A, k);
  if (columns (centers) >= 3)
    centers(:, 1:3) = centers(:, [3 2 1]);   # the library lists colour centres as B, G, R
  endif
endfunction

%!test
%! A = cat (3, [10 * ones(5, 5), 200 * ones(5, 5)], 50 * ones (5, 10), [ones(5, 5), 90 * ones(5, 5)]);
%! [L, C] = orvo_kmeans (A, 2);
%! assert (numel (unique (L(:, 1:5))) == 1 && numel (unique (L(:, 6:10))) == 1);
%! assert (C(L(1, 1), :), [10 50 1], 1e-4);
%! assert (C(L(1, 10), :), [200 50 90], 1e-4);
%!error <k-means requires an image and at least two clusters> orvo_kmeans (ones (4), 1)
