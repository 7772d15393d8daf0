## H = orvo_dnn_superres_load (MODEL, SCALE, ALGORITHM)
##
## Load a super-resolution network (a TensorFlow graph file) of family ALGORITHM ("edsr",
## "espcn", "fsrcnn" or "lapsrn") enlarging SCALE times (the model's own) into a registry
## slot shared with the networks; returns its handle H (1 to 3) until orvo_dnn_unload.
##
## Example:
##   h = orvo_dnn_superres_load ("FSRCNN_x2.pb", 2, "fsrcnn");
##   big = orvo_dnn_superres (h, img);
##
## See also: orvo_dnn_superres, orvo_dnn_unload.
function h = orvo_dnn_superres_load (model, scale, algorithm)
  if (nargin != 3)
    print_usage ();
  endif
  code = find (strcmpi (algorithm, {"edsr", "espcn", "fsrcnn", "lapsrn"}));
  if (isempty (code))
    error ("orvo:dnn_superres_load", "orvo_dnn_superres_load: ALGORITHM must be \"edsr\", \"espcn\", \"fsrcnn\" or \"lapsrn\"");
  endif
  h = __orvo_dnn__ ("orvo_dnn_superres_load", model, scale, code);
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_superres_load (__orvo_model__ ("FSRCNN_x2.pb"), 2, "fsrcnn");
%! assert (isempty (orvo_dnn_list ()));                  # not listed among the networks
%! fail ("orvo_dnn_info (h)", "invalid DNN handle");
%! orvo_dnn_unload (h);
%!error <ALGORITHM must be> orvo_dnn_superres_load ("a.pb", 2, "srgan")
