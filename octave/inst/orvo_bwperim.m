## P = orvo_bwperim (BW)
## P = orvo_bwperim (BW, CONN)
##
## The perimeter of the foreground of BW (one plane, nonzero is foreground): a foreground
## pixel is on it when one of its neighbours under CONN (4, the default: the four edge
## neighbours; 8: all eight) is background or lies outside the image, so foreground on the
## image border is always on it and 8 gives the thicker perimeter. This is octave-image's
## bwperim (BW, CONN). P is logical.
##
## Example:
##   outline = orvo_bwperim (mask);
##
## See also: orvo_perimvol, orvo_imfill, orvo_findcontours.
function P = orvo_bwperim (BW, conn)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    conn = 4;
  endif
  P = __orvo_image__ ("orvo_bwperim", BW, conn);
endfunction

%!test
%! pkg load image
%! for conn = [4 8]
%!   bw = rand (33, 41) > 0.4;
%!   assert (orvo_bwperim (bw, conn), bwperim (bw, conn));
%!   assert (orvo_bwperim (uint8 (bw) * 200, conn), bwperim (bw, conn));
%! endfor
%! bw = false (7); bw(2:6, 2:6) = true;
%! assert (orvo_bwperim (bw), bwperim (bw));
%! assert (nnz (orvo_bwperim (bw)), 16);
%! assert (orvo_bwperim (true (4)), bwperim (true (4)));
%!error <binary analysis requires a single-channel image> orvo_bwperim (true (3, 3, 2))
%!error <connectivity must be 4 or 8> orvo_bwperim (true (3), 6)
