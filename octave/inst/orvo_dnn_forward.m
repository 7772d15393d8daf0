## OUT = orvo_dnn_forward (H, A)
## OUT = orvo_dnn_forward (H, A, NAME, VALUE, ...)
##
## Run a forward pass of network H on the image A (1, 3 or 4 planes; double is fed as single)
## turned into a 1 x C x height x width blob: resized to Size = [width height] (default A's
## own), Mean (three values, default 0) subtracted, multiplied by Scale (default 1), divided by
## Std (three values, default 1), with SwapRB (default false) handing the planes to the
## network as R, G, B rather than B, G, R, and Crop (default false) scaling to cover Size and
## cutting the centre. Output names one of orvo_dnn_info (H).outputs (default: the network's
## first output).
##
## OUT holds the output blob d1 x d2 x ... x dn with its axes reversed: a 1 x 1000 output is
## 1000 x 1, a 1 x 896 x 16 output 16 x 896 (permute (OUT, ndims (OUT):-1:1) restores the
## network's own order).
##
## Example:
##   out = orvo_dnn_forward (h, img, "Size", [224 224], "Scale", 1/255, "SwapRB", true);
##
## See also: orvo_dnn_load, orvo_dnn_info.
function out = orvo_dnn_forward (h, A, varargin)
  if (nargin < 2 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  names = {"Size", "Output", "Scale", "Mean", "Std", "SwapRB", "Crop"};
  values = {[columns(A), rows(A)], "", 1, [], [], false, false};
  for i = 1:2:numel (varargin)
    k = find (strcmpi (varargin{i}, names));
    if (isempty (k))
      error ("orvo:dnn_forward", "orvo_dnn_forward: unknown option %s", varargin{i});
    endif
    values{k} = varargin{i + 1};
  endfor
  [sz, output, scale, mu, sigma, swap, crop] = values{:};
  if (numel (sz) != 2)
    error ("orvo:dnn_forward", "orvo_dnn_forward: Size must be [width height]");
  endif
  out = __orvo_dnn__ ("orvo_dnn_forward", h, A, sz(1), sz(2), output, scale, mu, sigma, ...
                      double (logical (swap)), double (logical (crop)));
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! x = 1.3;
%! y = orvo_dnn_forward (h, single (x));
%! assert (size (y), [1 1]);
%! assert (y, sin (x), 0.1);
%! orvo_dnn_unload (h);
%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_load (__orvo_model__ ("hello_world_float.tflite"));
%! name = orvo_dnn_info (h).outputs{1};
%! assert (orvo_dnn_forward (h, single (0.5), "Output", name), sin (0.5), 0.1);
%! assert (orvo_dnn_forward (h, single (3), "Scale", 0.5), sin (1.5), 0.1);
%! assert (orvo_dnn_forward (h, single (2), "Mean", [1 1 1]), sin (1), 0.1);
%! orvo_dnn_unload (h);
%!error <invalid DNN handle> orvo_dnn_forward (3, ones (4))
