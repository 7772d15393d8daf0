## B = orvo_imrotate (A, ANGLE)
## B = orvo_imrotate (A, ANGLE, BBOX)
##
## Rotate A by ANGLE degrees counter-clockwise on the screen, bilinear, about the point
## (columns / 2, rows / 2) in 0-based pixel units (for even sizes this is the corner shared
## by the four middle pixels, not a pixel centre as in octave-image's imrotate). BBOX "crop"
## (the default) keeps A's size; "loose" enlarges the frame to the rotated image's integer
## bounding rectangle counting both edge pixels (angle 0 gives (rows + 1) x (cols + 1)).
## Pixels from outside A are 0.
##
## Example:
##   B = orvo_imrotate (img, 30, "loose");
##
## See also: orvo_warpaffine, orvo_imresize.
function B = orvo_imrotate (A, angle, bbox)
  if (nargin < 2 || nargin > 3)
    print_usage ();
  endif
  if (nargin < 3)
    bbox = "crop";
  endif
  if (! any (strcmpi (bbox, {"crop", "loose"})))
    error ("orvo:imrotate", "orvo_imrotate: BBOX must be \"crop\" or \"loose\"");
  endif
  B = __orvo_image__ ("orvo_imrotate", A, angle, double (strcmpi (bbox, "crop")));
endfunction

%!test
%! pkg load image
%! A = rand (8, 8);
%! B = orvo_imrotate (A, 90);
%! ## octave-image turns about the centre of the 8 x 8 grid, the library about the corner
%! ## (4, 4) of 0-based pixels: the library's quarter turn is rot90 moved down one row
%! C = imrotate (A, 90, "bilinear", "crop");
%! assert (B(2:end, 1:end), rot90 (A)(1:end-1, 1:end), 1e-12);
%! assert (C, rot90 (A), 1e-12);
%! assert (B(2:end, :), C(1:end-1, :), 1e-12);
%!assert (size (orvo_imrotate (ones (100, 200), 90, "loose")), [201 101])
%!assert (orvo_imrotate (magic (4), 0), magic (4), 1e-12)
%!error <BBOX must be> orvo_imrotate (ones (3), 10, "full")
