## M = orvo_match_features (D1, D2)
## M = orvo_match_features (D1, D2, METHOD)
##
## For every descriptor (row) of D1 its best match in D2. M is N x 3, one match per row:
## [query train distance], query and train the 1-based rows of D1 and D2. METHOD:
## "l2" (brute force, the default for double descriptors), "l1", "hamming" (the default for
## uint8 descriptors), "hamming2", or "flann" (approximate, four k-d trees).
##
## Example:
##   M = orvo_match_features (D1, D2);
##   pairs = [kp1(M(:, 1), 1:2), kp2(M(:, 2), 1:2)];
##
## See also: orvo_extract_features, orvo_draw_matches.
function M = orvo_match_features (D1, D2, method)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    method = "l2";
    if (isa (D1, "uint8"))
      method = "hamming";
    endif
  endif
  if (strcmpi (method, "flann"))
    M = __orvo_features__ ("orvo_match_features__flann", D1, D2);
    return;
  endif
  norm = find (strcmpi (method, {"l1", "l2", "hamming", "hamming2"}));
  if (isempty (norm))
    error ("orvo:match_features", "orvo_match_features: METHOD must be \"l1\", \"l2\", \"hamming\", \"hamming2\" or \"flann\"");
  endif
  M = __orvo_features__ ("orvo_match_features__bruteforce", D1, D2, norm);
endfunction

%!test
%! D2 = rand (20, 16);
%! order = randperm (20);
%! D1 = D2(order, :) + 1e-3;
%! M = orvo_match_features (D1, D2);
%! assert (M(:, 1:2), [(1:20)', order']);
%! assert (M(:, 3), repmat (sqrt (16) * 1e-3, 20, 1), 1e-6);
%! F = orvo_match_features (D1, D2, "flann");
%! assert (F(:, 1:2), [(1:20)', order']);
%!error <descriptor matrices must have the same number of columns> orvo_match_features (ones (3, 4), ones (3, 5))
