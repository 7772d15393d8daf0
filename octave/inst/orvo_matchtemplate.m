## SCORE = orvo_matchtemplate (A, TEMPLATE)
## SCORE = orvo_matchtemplate (A, TEMPLATE, METHOD)
##
## Score map of TEMPLATE slid over A (same plane count; scores of several planes summed):
## SCORE(r, c) scores the template's top-left corner at row r, column c of A (1-based), so
## SCORE is (rows (A) - rows (TEMPLATE) + 1) x (columns (A) - columns (TEMPLATE) + 1), single.
## METHOD: "ccoeff-normed" (the default; normalised correlation coefficient, the part of
## octave-image's normxcorr2 where the template lies wholly inside A), "ccorr", "ccorr-normed"
## or "ccoeff".
##
## Example:
##   S = orvo_matchtemplate (img, patch); [~, k] = max (S(:)); [r, c] = ind2sub (size (S), k);
##
## See also: orvo_register.
function score = orvo_matchtemplate (A, template, method)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    method = "ccoeff-normed";
  endif
  code = find (strcmpi (method, {"ccorr", "ccorr-normed", "ccoeff", "ccoeff-normed"})) - 1;
  if (isempty (code))
    error ("orvo:matchtemplate", "orvo_matchtemplate: METHOD must be \"ccorr\", \"ccorr-normed\", \"ccoeff\" or \"ccoeff-normed\"");
  endif
  score = __orvo_image__ ("orvo_matchtemplate", A, template, code);
endfunction

%!test
%! pkg load image
%! A = rand (30, 40);
%! T = A(11:18, 21:26);
%! S = orvo_matchtemplate (A, T);
%! [~, k] = max (S(:));
%! [r, c] = ind2sub (size (S), k);
%! assert ([r c], [11 21]);
%! ref = normxcorr2 (T, A);
%! assert (double (S), ref(8:end-7, 6:end-5), 1e-4);
%!error <template must fit inside the source image> orvo_matchtemplate (ones (3), ones (5))
