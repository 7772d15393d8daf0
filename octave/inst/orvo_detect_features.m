## KP = orvo_detect_features (A, DETECTOR)
## KP = orvo_detect_features (A, DETECTOR, NAME, VALUE, ...)
##
## Keypoints of the image A (reduced to uint8 grey: RGB(A) by the grey weights, other
## classes rounded and clipped to 0..255 without rescaling) found by DETECTOR.
##
## KP is an N x 7 matrix, one keypoint per row, columns
##   [x y size angle response octave class_id]:
## x the column and y the row of its centre, 1-based and sub-pixel (the centre of the
## top-left pixel is (1, 1)); size its diameter in pixels; angle in degrees (-1 when the
## detector gives none).
##
## DETECTOR and its parameters (NAME, VALUE pairs; defaults in brackets):
##   "akaze", "kaze"   (none)
##   "brisk"   Threshold [30], Octaves [3], PatternScale [1]
##   "fast"    Threshold [10], NonmaxSuppression [1], Type [2] (0 5/8, 1 7/12, 2 9/16)
##   "gftt", "harris"  MaxCorners [1000] (0: no limit), QualityLevel [0.01],
##             MinDistance [1], BlockSize [3], K [0.04]
##   "mser"    Delta [5], MinArea [60], MaxArea [14400], MaxVariation [0.25],
##             MinDiversity [0.2], MaxEvolution [200], AreaThreshold [1.01],
##             MinMargin [0.003], EdgeBlurSize [5]
##   "orb"     NFeatures [500], ScaleFactor [1.2], NLevels [8], EdgeThreshold [31],
##             FirstLevel [0], WTA_K [2], ScoreType [0] (0 Harris, 1 FAST), PatchSize [31]
##   "sift"    NFeatures [0] (all), NOctaveLayers [3], ContrastThreshold [0.04],
##             EdgeThreshold [10], Sigma [1.6]
##   "star"    MaxSize [45], ResponseThreshold [30], LineThresholdProjected [10],
##             LineThresholdBinarized [8], SuppressNonmaxSize [5]
##   "surf"    (not in this build: always an error)
##
## Example:
##   kp = orvo_detect_features (img, "orb", "NFeatures", 200);
##   plot (kp(:, 1), kp(:, 2), "+");
##
## See also: orvo_extract_features, orvo_match_features.
function kp = orvo_detect_features (A, detector, varargin)
  if (nargin < 2 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  params = __detector_parameters__ (detector);
  names = params(1:2:end);
  values = params(2:2:end);
  for i = 1:2:numel (varargin)
    k = find (strcmpi (varargin{i}, names));
    if (isempty (k))
      error ("orvo:detect_features", "orvo_detect_features: %s has no parameter %s", detector, varargin{i});
    endif
    values{k} = varargin{i + 1};
  endfor
  kp = __orvo_features__ (["orvo_detect_features__", lower(detector)], A, values{:});
endfunction

function params = __detector_parameters__ (detector)
  switch (lower (detector))
    case {"akaze", "kaze"}
      params = {};
    case "brisk"
      params = {"Threshold", 30, "Octaves", 3, "PatternScale", 1};
    case "fast"
      params = {"Threshold", 10, "NonmaxSuppression", 1, "Type", 2};
    case {"gftt", "harris"}
      params = {"MaxCorners", 1000, "QualityLevel", 0.01, "MinDistance", 1, "BlockSize", 3, "K", 0.04};
    case "mser"
      params = {"Delta", 5, "MinArea", 60, "MaxArea", 14400, "MaxVariation", 0.25, "MinDiversity", 0.2, ...
                "MaxEvolution", 200, "AreaThreshold", 1.01, "MinMargin", 0.003, "EdgeBlurSize", 5};
    case "orb"
      params = {"NFeatures", 500, "ScaleFactor", 1.2, "NLevels", 8, "EdgeThreshold", 31, "FirstLevel", 0, ...
                "WTA_K", 2, "ScoreType", 0, "PatchSize", 31};
    case "sift"
      params = {"NFeatures", 0, "NOctaveLayers", 3, "ContrastThreshold", 0.04, "EdgeThreshold", 10, "Sigma", 1.6};
    case "star"
      params = {"MaxSize", 45, "ResponseThreshold", 30, "LineThresholdProjected", 10, ...
                "LineThresholdBinarized", 8, "SuppressNonmaxSize", 5};
    case "surf"
      params = {"HessianThreshold", 100, "NOctaves", 4, "NOctaveLayers", 3, "Extended", 0, "Upright", 0};
    otherwise
      error ("orvo:detect_features", "orvo_detect_features: unknown DETECTOR %s", detector);
  endswitch
endfunction

%!test
%! A = zeros (40, 40, "uint8"); A(11:30, 11:30) = 255;   # a square: four corners
%! kp = orvo_detect_features (A, "gftt", "MaxCorners", 10, "MinDistance", 5);
%! assert (columns (kp), 7);
%! corners = [11 11; 11 30; 30 11; 30 30];   # [x y], 1-based
%! assert (sortrows (round (kp(:, 1:2))), corners, 1);
%!test
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"));
%! for d = {"akaze", "brisk", "fast", "harris", "kaze", "mser", "orb", "sift", "star"}
%!   kp = orvo_detect_features (img, d{1});
%!   assert (rows (kp) > 0 && columns (kp) == 7, "%s found nothing", d{1});
%!   assert (all (kp(:, 1) >= 0.5 & kp(:, 1) <= columns (img) + 0.5));
%! endfor
%!error <unknown DETECTOR> orvo_detect_features (ones (9), "harris-laplace")
%!error <orb has no parameter Octaves> orvo_detect_features (ones (9), "orb", "Octaves", 2)
%!error <SURF is a patented algorithm> orvo_detect_features (ones (9), "surf")
%!error <ORB level count must be positive> orvo_detect_features (ones (9), "orb", "NLevels", 0)
