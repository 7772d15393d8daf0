## B = orvo_imresize3 (V, SCALE)
## B = orvo_imresize3 (V, [ROWS COLS SLICES])
## B = orvo_imresize3 (V, "Scale", [SCALE_ROWS SCALE_COLS SCALE_SLICES])
## B = orvo_imresize3 (..., METHOD)
##
## Resize the volume V by interpolation: by one scale factor along every axis, to a target
## size, or by one factor per axis (a result has ceil (extent * factor) voxels along each
## axis). Voxel centres are aligned: along an axis of n voxels resized with scale s, result
## voxel o (1-based) samples V at (o - 0.5) / s + 0.5, positions beyond the volume taking the
## edge voxels. METHOD: "nearest" (the voxel at floor (x + 0.5)), "linear" or "cubic" (the
## default; Keys' kernel with a = -0.5, which can overshoot at edges). No smoothing is applied
## before shrinking (imresize3's Antialiasing is off). B is double.
##
## Example:
##   iso = orvo_imresize3 (vol, "Scale", [0.7 0.7 2.5] / 0.7, "linear");  # isotropic voxels
##
## See also: orvo_imresize, orvo_gaussfilt3.
function B = orvo_imresize3 (V, varargin)
  if (nargin < 2 || nargin > 4)
    print_usage ();
  endif
  by_factors = ischar (varargin{1});
  if (by_factors)
    if (! strcmpi (varargin{1}, "Scale") || numel (varargin) < 2)
      print_usage ();
    endif
    target = varargin{2};
    rest = varargin(3:end);
  else
    target = varargin{1};
    rest = varargin(2:end);
    by_factors = isscalar (target);
  endif
  method = "cubic";
  if (numel (rest) > 1)
    print_usage ();
  elseif (numel (rest) == 1)
    method = rest{1};
  endif
  methods = {"nearest", "linear", "cubic"};
  code = find (strcmpi (method, methods)) - 1;
  if (! ischar (method) || isempty (code))
    error ("orvo:imresize3", "orvo_imresize3: METHOD must be \"nearest\", \"linear\" or \"cubic\"");
  endif
  if (! isnumeric (target) || ! any (numel (target) == [1 3]) || (! by_factors && numel (target) != 3))
    error ("orvo:imresize3", "orvo_imresize3: the target must be a scale, [ROWS COLS SLICES] or \"Scale\" with one or three factors");
  endif
  if (by_factors)
    B = __orvo_volume__ ("orvo_imresize3__scale", V, double (target) .* [1 1 1], code);
  else
    B = __orvo_volume__ ("orvo_imresize3__size", V, target, code);
  endif
endfunction

%!function W = sampling (n, m, s, method)
%!  ## the m x n matrix taking n voxels to m along one axis
%!  W = zeros (m, n);
%!  for o = 1:m
%!    x = (o - 0.5) / s - 0.5;                  # 0-based position
%!    switch (method)
%!      case "nearest"
%!        W(o, min (max (floor (x + 0.5), 0), n - 1) + 1) = 1;
%!      case "linear"
%!        i0 = floor (x); t = x - i0;
%!        W(o, min (max (i0, 0), n - 1) + 1) += 1 - t;
%!        W(o, min (max (i0 + 1, 0), n - 1) + 1) += t;
%!      otherwise
%!        i0 = floor (x);
%!        for i = i0 - 1:i0 + 2
%!          d = abs (x - i);
%!          if (d < 1)
%!            w = 1.5 * d ^ 3 - 2.5 * d ^ 2 + 1;
%!          elseif (d < 2)
%!            w = -0.5 * d ^ 3 + 2.5 * d ^ 2 - 4 * d + 2;
%!          else
%!            w = 0;
%!          endif
%!          W(o, min (max (i, 0), n - 1) + 1) += w;
%!        endfor
%!    endswitch
%!  endfor
%!endfunction
%!function B = resized (V, m, s, method)
%!  B = V;
%!  for axis = 1:3
%!    n = size (B, axis);
%!    order = [axis, setdiff(1:3, axis)];
%!    P = reshape (permute (B, order), n, []);
%!    P = sampling (n, m(axis), s(axis), method) * P;
%!    sz = size (B); sz(axis) = m(axis);
%!    B = ipermute (reshape (P, sz(order)), order);
%!  endfor
%!endfunction
%!test
%! V = rand (6, 7, 5);
%! for method = {"nearest", "linear", "cubic"}
%!   B = orvo_imresize3 (V, [9 4 8], method{1});
%!   assert (B, resized (V, [9 4 8], [9 4 8] ./ [6 7 5], method{1}), 1e-12);
%!   B = orvo_imresize3 (V, "Scale", [1.5 0.5 2], method{1});
%!   assert (size (B), [9 4 10]);
%!   assert (B, resized (V, [9 4 10], [1.5 0.5 2], method{1}), 1e-12);
%! endfor
%! assert (orvo_imresize3 (V, 2), resized (V, [12 14 10], [2 2 2], "cubic"), 1e-12);
%! assert (orvo_imresize3 (uint8 (V * 255), 1, "nearest"), double (uint8 (V * 255)));
%!error <METHOD must be> orvo_imresize3 (ones (3, 3, 3), 2, "box")
%!error <target size must be positive> orvo_imresize3 (ones (3, 3, 3), [0 3 3])
%!error <scale factors must be positive and finite> orvo_imresize3 (ones (3, 3, 3), -1)
%!error id=orvo:imresize3 orvo_imresize3 (ones (3, 3, 3), [2 2])
