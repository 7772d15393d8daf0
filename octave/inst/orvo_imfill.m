## BW2 = orvo_imfill (BW)
##
## Fill every hole of every region of BW (one plane, nonzero is foreground): background
## that cannot be reached from the border through 4-connected background becomes foreground,
## as octave-image's imfill (BW, "holes") does. BW2 is logical.
##
## Example:
##   solid = orvo_imfill (outline);
##
## See also: orvo_fillvol, orvo_bwlabel.
function BW2 = orvo_imfill (BW)
  if (nargin != 1)
    print_usage ();
  endif
  BW2 = __orvo_image__ ("orvo_imfill", BW);
endfunction

%!test
%! pkg load image
%! bw = false (30);
%! bw(5:20, 5) = true; bw(5:20, 20) = true; bw(5, 5:20) = true; bw(20, 5:20) = true;
%! bw(25:28, 25:28) = true; bw(26:27, 26:27) = false;
%! assert (orvo_imfill (bw), imfill (bw, "holes"));
%! assert (orvo_imfill (double (bw)), imfill (bw, "holes"));
%!error <binary analysis requires a single-channel image> orvo_imfill (true (3, 3, 2))
