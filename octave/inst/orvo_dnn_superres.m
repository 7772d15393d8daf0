## B = orvo_dnn_superres (H, A)
##
## Enlarge A (uint8 or single, 1 or 3 planes R, G, B) with the super-resolution model H. B
## has SCALE times A's rows and columns and the class the network produces (uint8 for
## espcn, fsrcnn and lapsrn).
##
## Example:
##   big = orvo_dnn_superres (h, img);
##
## See also: orvo_dnn_superres_load, orvo_superres_btv, orvo_imresize.
function B = orvo_dnn_superres (h, A)
  if (nargin != 2)
    print_usage ();
  endif
  B = __orvo_dnn__ ("orvo_dnn_superres", h, A);
endfunction

%!test
%! orvo_dnn_unload ();
%! h = orvo_dnn_superres_load (__orvo_model__ ("ESPCN_x2.pb"), 2, "espcn");
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"))(1:30, 1:40, :);
%! B = orvo_dnn_superres (h, img);
%! assert (size (B), [60 80 3]);
%! assert (class (B), "uint8");
%! ref = orvo_imresize (img, 2, "bicubic");
%! assert (mean (abs (double (B(:)) - double (ref(:)))) < 20);
%! orvo_dnn_unload (h);
%!error <invalid DNN superres handle> orvo_dnn_superres (2, uint8 (ones (4)))
