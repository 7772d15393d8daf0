## B = orvo_superres_btv (FRAMES, SCALE)
## B = orvo_superres_btv (FRAMES, SCALE, NAME, VALUE, ...)
##
## Fuse the low-resolution frames of one scene in the cell array FRAMES (all of the first
## frame's size; 1, 3 or 4 planes; non-uint8 values are rounded and saturated to 0..255) into
## one image enlarged SCALE times, by bilateral-total-variation super-resolution. Options:
## Iterations [10], Step [1.3], Lambda [0.03], Alpha [0.7]. B is uint8 RGB of
## SCALE * rows x SCALE * columns.
##
## Example:
##   B = orvo_superres_btv ({f1, f2, f3, f4}, 2);
##
## See also: orvo_dnn_superres, orvo_imresize.
function B = orvo_superres_btv (frames, scale, varargin)
  if (nargin < 2 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  names = {"Iterations", "Step", "Lambda", "Alpha"};
  values = {10, 1.3, 0.03, 0.7};
  for i = 1:2:numel (varargin)
    k = find (strcmpi (varargin{i}, names));
    if (isempty (k))
      error ("orvo:superres_btv", "orvo_superres_btv: unknown option %s", varargin{i});
    endif
    values{k} = double (varargin{i + 1});
  endfor
  B = __orvo_vision__ ("orvo_superres_btv", frames, scale, values{:});
endfunction

%!test
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"));
%! small = orvo_imresize (img(101:228, 101:228, :), 0.5, "area");
%! frames = {small, small, small};
%! B = orvo_superres_btv (frames, 2, "Iterations", 3);
%! assert (size (B), [128 128 3]);
%! assert (class (B), "uint8");
%!error <super-resolution scale factor must be positive> orvo_superres_btv ({uint8(ones (8))}, 0)
