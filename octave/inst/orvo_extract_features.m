## D = orvo_extract_features (A, KP, EXTRACTOR)
## [D, KEPT] = orvo_extract_features (A, KP, EXTRACTOR)
##
## Descriptors of the keypoints KP (N x 7, as orvo_detect_features gives them, 1-based) in
## image A, one per row of D. EXTRACTOR: "akaze" (61 bytes), "brisk" (64), "orb" (32): uint8;
## "kaze" (64), "sift" (128): double; "surf" is not in this build. OpenCV may drop keypoints
## it cannot describe (near the border) and may set some of their values (BRISK and KAZE the
## angle they measure); the rows follow the keypoints it kept, in their order. KEPT (N x 7,
## 1-based) holds those keypoints as OpenCV left them, row i the keypoint of descriptor row i.
## No descriptor gives a 1 x 0 uint8 D (and a 0 x 7 KEPT).
##
## Example:
##   kp = orvo_detect_features (img, "orb"); D = orvo_extract_features (img, kp, "orb");
##
## See also: orvo_detect_features, orvo_match_features.
function [D, kept] = orvo_extract_features (A, kp, extractor)
  if (nargin != 3)
    print_usage ();
  endif
  if (! any (strcmpi (extractor, {"akaze", "brisk", "kaze", "orb", "sift", "surf"})))
    error ("orvo:extract_features", "orvo_extract_features: unknown EXTRACTOR %s", extractor);
  endif
  if (nargout > 1)
    [D, kept] = __orvo_features__ (["orvo_extract_features__", lower(extractor), "_kept"], A, kp);
  else
    D = __orvo_features__ (["orvo_extract_features__", lower(extractor)], A, kp);
  endif
endfunction

%!test
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"));
%! kp = orvo_detect_features (img, "sift", "NFeatures", 50);
%! D = orvo_extract_features (img, kp, "sift");
%! assert (columns (D), 128);
%! assert (class (D), "double");
%! kp = orvo_detect_features (img, "orb", "NFeatures", 50);
%! D = orvo_extract_features (img, kp, "orb");
%! assert (class (D), "uint8");
%! assert (columns (D), 32);
%!test
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"));
%! kp = orvo_detect_features (img, "orb", "NFeatures", 80);
%! near_border = [3 3 31 -1 0 0 -1; 200 200 31 -1 0 0 -1];    # the first cannot be described
%! [D, kept] = orvo_extract_features (img, near_border, "orb");
%! assert (rows (D), 1);
%! assert (kept(:, 1:2), [200 200], 1e-4);
%! [D, kept] = orvo_extract_features (img, kp, "orb");
%! assert (rows (kept), rows (D));
%! [D2, kept2] = orvo_extract_features (img, kept, "orb");       # the kept keypoints again
%! assert (D2, D);
%! assert (kept2, kept, 1e-4);
%!error <KP must be an N x 7 keypoint matrix> orvo_extract_features (ones (9), ones (3, 2), "orb")
%!error <unknown EXTRACTOR> orvo_extract_features (ones (9), zeros (0, 7), "freak")
