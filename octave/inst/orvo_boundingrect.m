## R = orvo_boundingrect (BW)
## R = orvo_boundingrect (P, "points")
##
## Up-right bounding rectangle [x y width height] (x, y the 1-based column and row of the
## top-left pixel) of the nonzero pixels of the uint8 or logical image BW, or with
## orvo_boundingrect (P, "points") of the N x 2 [x y] points P (1-based).
##
## Example:
##   R = orvo_boundingrect (bw); box = bw(R(2):R(2)+R(4)-1, R(1):R(1)+R(3)-1);
##
## See also: orvo_findcontours.
function R = orvo_boundingrect (A, form)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  points = nargin == 2 && strcmpi (form, "points");
  if (nargin == 2 && ! points)
    error ("orvo:boundingrect", "orvo_boundingrect: the second argument must be \"points\"");
  endif
  if (islogical (A))
    A = uint8 (A);
  endif
  if (points)
    ## the library takes points as a one-column, two-plane single image, 0-based
    A = reshape (single (A - 1), [], 1, 2);
  endif
  R = __orvo_contours__ ("orvo_boundingrect", A);
endfunction

%!test
%! bw = false (10, 12); bw(3:6, 4:9) = true; bw(8, 2) = true;
%! assert (orvo_boundingrect (bw), [2 3 8 6]);
%! assert (orvo_boundingrect ([4 3; 9 6; 2 8], "points"), [2 3 8 6]);
