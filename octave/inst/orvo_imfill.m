## BW2 = orvo_imfill (BW)
## BW2 = orvo_imfill (BW, CONN)
##
## Fill every hole of every region of BW (one plane, nonzero is foreground): background
## that cannot be reached from the border through CONN-connected background becomes
## foreground, as octave-image's imfill (BW, CONN, "holes") does. CONN, the connectivity of
## the background, is 4 (the default) or 8: with 4 a hole whose only way out is a diagonal
## step between two foreground pixels is filled, with 8 it drains. Objects lying inside
## holes are covered; an image of one row or column has no hole. BW2 is logical.
##
## Example:
##   solid = orvo_imfill (outline);
##   solid8 = orvo_imfill (outline, 8);
##
## See also: orvo_fillvol, orvo_bwperim, orvo_bwlabel.
function BW2 = orvo_imfill (BW, conn)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    BW2 = __orvo_image__ ("orvo_imfill", BW);
  else
    BW2 = __orvo_image__ ("orvo_imfill__connectivity", BW, conn);
  endif
endfunction

%!test
%! pkg load image
%! bw = false (30);
%! bw(5:20, 5) = true; bw(5:20, 20) = true; bw(5, 5:20) = true; bw(20, 5:20) = true;
%! bw(25:28, 25:28) = true; bw(26:27, 26:27) = false;
%! assert (orvo_imfill (bw), imfill (bw, "holes"));
%! assert (orvo_imfill (double (bw)), imfill (bw, "holes"));
%!test
%! pkg load image
%! ## a ring whose only way out is a diagonal step: filled under 4, drained under 8
%! bw = false (9);
%! bw(3:7, 3) = true; bw(3:7, 7) = true; bw(3, 3:7) = true; bw(7, 3:7) = true;
%! bw(7, 7) = false;
%! assert (orvo_imfill (bw, 4), imfill (bw, 4, "holes"));
%! assert (orvo_imfill (bw, 8), imfill (bw, 8, "holes"));
%! assert (! isequal (orvo_imfill (bw, 4), orvo_imfill (bw, 8)));
%! for conn = [4 8]
%!   R = rand (40, 37) > 0.45;
%!   assert (orvo_imfill (R, conn), imfill (R, conn, "holes"));
%!   assert (orvo_imfill (uint16 (R) * 7, conn), imfill (R, conn, "holes"));
%! endfor
%! assert (orvo_imfill (true (1, 5) & [1 0 1 0 1], 4), logical ([1 0 1 0 1]));
%!error <binary analysis requires a single-channel image> orvo_imfill (true (3, 3, 2))
%!error id=orvo:imfill orvo_imfill (true (3), 6)
%!error <connectivity must be 4 or 8> orvo_imfill (true (3), 6)
%!error <CONN must be a real whole number> orvo_imfill (true (3), 4.5)
