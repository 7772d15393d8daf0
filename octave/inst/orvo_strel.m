## SE = orvo_strel (SHAPE, [ROWS COLS])
##
## A ROWS x COLS structuring element of 0 and 1 (uint8), anchored at its centre. SHAPE:
## "rectangle", "cross", "ellipse" or "diamond".
##
## Example:
##   B = orvo_morph (img, "dilate", orvo_strel ("ellipse", [5 5]));
##
## See also: orvo_morph.
function SE = orvo_strel (shape, sz)
  if (nargin != 2 || numel (sz) != 2)
    print_usage ();
  endif
  code = find (strcmpi (shape, {"rectangle", "cross", "ellipse", "diamond"})) - 1;
  if (isempty (code))
    error ("orvo:strel", "orvo_strel: SHAPE must be \"rectangle\", \"cross\", \"ellipse\" or \"diamond\"");
  endif
  SE = __orvo_image__ ("orvo_strel", code, sz(1), sz(2));
endfunction

%!assert (orvo_strel ("rectangle", [2 3]), uint8 (ones (2, 3)))
%!assert (orvo_strel ("cross", [3 3]), uint8 ([0 1 0; 1 1 1; 0 1 0]))
%!assert (orvo_strel ("diamond", [5 5]), uint8 ([0 0 1 0 0; 0 1 1 1 0; 1 1 1 1 1; 0 1 1 1 0; 0 0 1 0 0]))
%!error <structuring element size must be positive> orvo_strel ("cross", [0 3])
