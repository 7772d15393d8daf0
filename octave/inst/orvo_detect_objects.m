## R = orvo_detect_objects (A, CASCADE)
## R = orvo_detect_objects (A, CASCADE, SCALE_FACTOR, MIN_NEIGHBORS, MIN_SIZE, MAX_SIZE)
##
## Objects found in A (reduced to uint8 grey) by the cascade classifier in the file CASCADE
## (loaded on every call). R is N x 4, one object per row: [x y width height], the top-left
## pixel 1-based. SCALE_FACTOR [1.1], MIN_NEIGHBORS [3]; MIN_SIZE and MAX_SIZE are
## [width height] ([] or 0: no limit).
##
## Example:
##   faces = orvo_detect_objects (img, "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
##
## See also: orvo_detect_features.
function R = orvo_detect_objects (A, cascade, scale_factor, min_neighbors, min_size, max_size)
  if (nargin != 2 && nargin != 6)
    print_usage ();
  endif
  if (nargin == 2)
    scale_factor = 1.1; min_neighbors = 3; min_size = []; max_size = [];
  endif
  R = __orvo_features__ ("orvo_detect_objects", A, cascade, scale_factor, min_neighbors, min_size, max_size);
endfunction

%!test
%! img = orvo_imread (__orvo_sample__ ("messi5.jpg"));
%! R = orvo_detect_objects (img, "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
%! assert (rows (R) >= 1);
%! assert (all (R(:, 1) >= 1 & R(:, 1) + R(:, 3) - 1 <= columns (img)));
%!error <could not load cascade classifier> orvo_detect_objects (ones (20), [tempname(), ".xml"])
