## M = orvo_match_knn (D1, D2, K)
## M = orvo_match_knn (D1, D2, K, NAME, VALUE, ...)
##
## The K nearest rows of D2 for every descriptor (row) of D1 by brute force, nearest first
## (fewer when D2 has fewer rows; ties in D2's order), optionally thinned by Lowe's ratio test
## and a cross-check. M is N x 3, one match per row: [query train distance], query and train
## the 1-based rows of D1 and D2, in query order. Options:
##
## "Method"      "l2" (the default for float descriptors), "l1", "hamming" (the default for
##               uint8 descriptors) or "hamming2", as in orvo_match_features.
## "Ratio"       0 (the default) keeps all K neighbours; 0 < r <= 1 (K >= 2) keeps only the
##               nearest neighbour of a query row, when its distance is below r times the
##               second nearest (a query row with one neighbour is dropped).
## "CrossCheck"  true keeps a match (q, t) only when q is also the nearest row of D1 for t
##               (default false).
##
## Example:
##   M = orvo_match_knn (D1, D2, 2, "Ratio", 0.75);
##   pairs = [kp1(M(:, 1), 1:2), kp2(M(:, 2), 1:2)];
##
## See also: orvo_match_features, orvo_extract_features, orvo_estimate_homography.
function M = orvo_match_knn (D1, D2, k, varargin)
  if (nargin < 3 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  method = "l2";
  if (isa (D1, "uint8"))
    method = "hamming";
  endif
  ratio = 0;
  cross = false;
  for i = 1:2:numel (varargin)
    switch (lower (varargin{i}))
      case "method"
        method = varargin{i + 1};
      case "ratio"
        ratio = varargin{i + 1};
      case "crosscheck"
        cross = varargin{i + 1};
      otherwise
        error ("orvo:match_knn", "orvo_match_knn: unknown option %s", varargin{i});
    endswitch
  endfor
  norm = find (strcmpi (method, {"l1", "l2", "hamming", "hamming2"}));
  if (! ischar (method) || isempty (norm))
    error ("orvo:match_knn", "orvo_match_knn: Method must be \"l1\", \"l2\", \"hamming\" or \"hamming2\"");
  endif
  M = __orvo_features__ ("orvo_match_knn", D1, D2, norm, k, ratio, double (logical (cross)));
endfunction

%!test
%! D1 = rand (15, 8);
%! D2 = rand (30, 8);
%! M = orvo_match_knn (D1, D2, 3);
%! d = sqrt (sumsq (permute (D1, [1 3 2]) - permute (D2, [3 1 2]), 3));   # 15 x 30 distances
%! [sorted, order] = sort (d, 2);
%! assert (M(:, 1), kron ((1:15)', [1; 1; 1]));
%! assert (M(:, 2), reshape (order(:, 1:3)', [], 1));
%! assert (M(:, 3), reshape (sorted(:, 1:3)', [], 1), 1e-5);
%! ## ratio test and cross-check against the same distances
%! R = orvo_match_knn (D1, D2, 2, "Ratio", 0.8);
%! keep = find (sorted(:, 1) < 0.8 * sorted(:, 2));
%! assert (R(:, 1:2), [keep, order(keep, 1)]);
%! C = orvo_match_knn (D1, D2, 1, "CrossCheck", true);
%! [~, back] = min (d, [], 1);
%! mutual = find (back(order(:, 1))' == (1:15)');
%! assert (C(:, 1:2), [mutual, order(mutual, 1)]);
%!test
%! D = uint8 (randi (255, 12, 32));
%! M = orvo_match_knn (D, D, 1);
%! assert (M, [(1:12)', (1:12)', zeros(12, 1)]);
%! assert (size (orvo_match_knn (D, D(1:2, :), 5)), [24 3]);
%!error <the ratio test needs k of at least 2> orvo_match_knn (rand (3, 4), rand (3, 4), 1, "Ratio", 0.5)
%!error <k must be at least 1> orvo_match_knn (rand (3, 4), rand (3, 4), 0)
%!error <ratio must be between 0 and 1> orvo_match_knn (rand (3, 4), rand (3, 4), 2, "Ratio", NaN)
%!error <unknown option> orvo_match_knn (rand (3, 4), rand (3, 4), 2, "Ratios", 1)
