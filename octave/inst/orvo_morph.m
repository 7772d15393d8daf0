## B = orvo_morph (A, OPERATION, SE)
## B = orvo_morph (A, OPERATION, SE, ITERATIONS)
## B = orvo_morph (A, OPERATION, SE, ITERATIONS, BORDER)
##
## Grey-level morphology of every plane of A with the structuring element SE (one plane,
## nonzero elements belong to it, anchored at its centre). OPERATION: "erode", "dilate",
## "open", "close", "gradient", "tophat", "blackhat" or "hitmiss" (one-plane uint8 A; SE
## holds 1 foreground, -1 background, 0 either). ITERATIONS (default 1) repeats it.
## BORDER: "neutral" (the default: the border never wins, as octave-image's imerode and
## imdilate pad), "replicate", "reflect" or a number (a constant border of that value).
## B has A's size and class (single gives double).
##
## Example:
##   B = orvo_morph (bw, "open", orvo_strel ("ellipse", [5 5]));
##
## See also: orvo_strel, orvo_thin, orvo_morphvol.
function B = orvo_morph (A, operation, SE, iterations, border)
  if (nargin < 3 || nargin > 5)
    print_usage ();
  endif
  if (nargin < 4)
    iterations = 1;
  endif
  if (nargin < 5)
    border = "neutral";
  endif
  ops = {"erode", "dilate", "open", "close", "gradient", "tophat", "blackhat", "hitmiss"};
  code = find (strcmpi (operation, ops)) - 1;
  if (isempty (code))
    error ("orvo:morph", "orvo_morph: OPERATION must be one of %s", strjoin (ops, ", "));
  endif
  neutral = 0; value = 0;
  if (isnumeric (border) && isscalar (border))
    border_type = 0; value = border;
  elseif (strcmpi (border, "neutral"))
    border_type = 0; neutral = 1;
  elseif (strcmpi (border, "replicate"))
    border_type = 1;
  elseif (strcmpi (border, "reflect"))
    border_type = 4;
  else
    error ("orvo:morph", "orvo_morph: BORDER must be \"neutral\", \"replicate\", \"reflect\" or a number");
  endif
  B = __orvo_image__ ("orvo_morph", A, SE, code, iterations, -1, -1, border_type, neutral, value);
endfunction

%!test
%! pkg load image
%! A = uint8 (randi (255, 25, 30));
%! SE = [0 1 0; 1 1 1; 0 1 1];
%! ## octave-image reflects a non-symmetric element for dilation; a symmetric one agrees
%! SE = SE & rot90 (SE, 2);
%! assert (orvo_morph (A, "erode", SE), imerode (A, SE));
%! assert (orvo_morph (A, "dilate", SE), imdilate (A, SE));
%!test
%! bw = false (9); bw(3:7, 3:7) = true; bw(5, 5) = false;
%! filled = bw; filled(5, 5) = true;
%! assert (orvo_morph (uint8 (bw), "close", ones (3)), uint8 (filled));   # closing fills the pinhole
%!error <OPERATION must be one of> orvo_morph (ones (3), "thicken", ones (3))
%!error <iterations must be greater than zero> orvo_morph (ones (3), "erode", ones (3), 0)
