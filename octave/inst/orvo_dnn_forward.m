## OUT = orvo_dnn_forward (H, A)
## OUT = orvo_dnn_forward (H, A, NAME, VALUE, ...)
##
## Run a forward pass of network H on the image A (1, 3 or 4 planes; double is fed as single)
## turned into a 1 x C x height x width blob: resized to Size = [width height] (default A's
## own), Mean (three values, default 0) subtracted, multiplied by Scale (default 1), divided by
## Std (three values, default 1), with SwapRB (default false) handing the planes to the
## network as R, G, B rather than B, G, R, and Crop (default false) scaling to cover Size and
## cutting the centre. Output names one of orvo_dnn_info (H).outputs, which lists a TFLite
## file's outputs in the file's order (default: the network's first output).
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
%! if (isempty (model = __orvo_model__ ("hello_world_float.tflite"))) return; endif
%! h = orvo_dnn_load (model);
%! x = 1.3;
%! y = orvo_dnn_forward (h, single (x));
%! assert (size (y), [1 1]);
%! assert (y, sin (x), 0.1);
%! orvo_dnn_unload (h);
%!test
%! orvo_dnn_unload ();
%! if (isempty (model = __orvo_model__ ("hello_world_float.tflite"))) return; endif
%! h = orvo_dnn_load (model);
%! name = orvo_dnn_info (h).outputs{1};
%! assert (orvo_dnn_forward (h, single (0.5), "Output", name), sin (0.5), 0.1);
%! assert (orvo_dnn_forward (h, single (3), "Scale", 0.5), sin (1.5), 0.1);
%! assert (orvo_dnn_forward (h, single (2), "Mean", [1 1 1]), sin (1), 0.1);
%! orvo_dnn_unload (h);
%!test
%! ## a published network of two outputs: listed in the file's order, each reached by name
%! orvo_dnn_unload ();
%! if (isempty (model = __orvo_model__ ("mediapipe/face_detection_short_range.tflite"))) return; endif
%! h = orvo_dnn_load (model);
%! info = orvo_dnn_info (h);
%! assert (info.outputs, {"regressors"; "classificators"});
%! img = single (rand (128, 128, 3));
%! boxes = orvo_dnn_forward (h, img, "Output", "regressors");        # 1 x 896 x 16 in the file
%! scores = orvo_dnn_forward (h, img, "Output", "classificators");   # 1 x 896 x 1
%! assert (size (boxes), [16 896]);
%! assert (size (scores), [1 896]);
%! assert (orvo_dnn_forward (h, img), boxes);                        # the first output is the default
%! assert (all (isfinite ([boxes(:); scores(:)])));
%! assert (orvo_dnn_forward (h, img, "Output", "classificators"), scores);
%! orvo_dnn_unload (h);
%!test
%! orvo_dnn_unload ();
%! if (isempty (model = __orvo_model__ ("mediapipe/hand_landmark_lite.tflite"))) return; endif
%! h = orvo_dnn_load (model);
%! names = orvo_dnn_info (h).outputs;
%! assert (numel (names), 4);
%! img = single (rand (224, 224, 3));
%! sizes = cellfun (@(n) size (orvo_dnn_forward (h, img, "Output", n)), names, "UniformOutput", false);
%! assert (sizes, {[63 1]; [1 1]; [1 1]; [63 1]});                  # 1 x 63, 1 x 1, 1 x 1, 1 x 63
%! assert (orvo_dnn_forward (h, img), orvo_dnn_forward (h, img, "Output", names{1}));
%! try
%!   orvo_dnn_forward (h, img, "Output", "no_such_output");
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "orvo:dnn_forward");
%! end_try_catch
%! orvo_dnn_unload (h);
%!error <invalid DNN handle> orvo_dnn_forward (3, ones (4))
