## PANO = orvo_stitch (IMAGES)
## PANO = orvo_stitch (IMAGES, NAME, VALUE, ...)
##
## Stitch the overlapping photographs in the cell array IMAGES (any order; uint8 RGB or grey)
## into one panorama (spherical warping, gain compensation, multi-band blending). Options
## (defaults in brackets): RegistrationResolution [0.6], SeamEstimationResolution [0.1],
## CompositingResolution [-1] (megapixels; negative: full input size),
## ConfidenceThreshold [1], WaveCorrection [true], BlendBands [5]. PANO is uint8, planes
## R, G, B. OpenCV may use several threads inside this call.
##
## Example:
##   pano = orvo_stitch ({left, middle, right});
##
## See also: orvo_register.
function pano = orvo_stitch (images, varargin)
  if (nargin < 1 || mod (numel (varargin), 2) != 0)
    print_usage ();
  endif
  names = {"RegistrationResolution", "SeamEstimationResolution", "CompositingResolution", ...
           "ConfidenceThreshold", "WaveCorrection", "BlendBands"};
  values = {0.6, 0.1, -1, 1, 1, 5};
  for i = 1:2:numel (varargin)
    k = find (strcmpi (varargin{i}, names));
    if (isempty (k))
      error ("orvo:stitch", "orvo_stitch: unknown option %s", varargin{i});
    endif
    values{k} = double (varargin{i + 1});
  endfor
  pano = __orvo_vision__ ("orvo_stitch", images, values{:});
endfunction

%!test
%! img = orvo_imread (__orvo_sample__ ("baboon.jpg"));
%! pano = orvo_stitch ({img(:, 1:330, :), img(:, 180:end, :)});
%! assert (class (pano), "uint8");
%! assert (size (pano, 3), 3);
%! assert (abs (columns (pano) - columns (img)) < 0.2 * columns (img));
%!error <stitching failed: need more images> orvo_stitch ({uint8(randi (255, 60, 60, 3))})
%!error <IMAGES must be a non-empty cell array of images> orvo_stitch ({})
