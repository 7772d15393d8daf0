## B = orvo_morphvol (V, OPERATION)
## B = orvo_morphvol (V, OPERATION, ITERATIONS, CONNECTIVITY)
##
## Binary morphology of the set voxels of V with the 6-, 18- or 26-neighbourhood
## (CONNECTIVITY, default 26) plus the voxel as structuring element. OPERATION: "erode",
## "dilate", "open" (ITERATIONS erosions, then as many dilations) or "close"; ITERATIONS
## defaults to 1. Voxels outside V count as unset, so erosion clears set voxels on V's faces
## (octave-image's imerode pads with set voxels instead). B is logical.
##
## Example:
##   core = orvo_morphvol (mask, "erode", 2, 6);
##
## See also: orvo_morph, orvo_areaopenvol.
function B = orvo_morphvol (V, operation, iterations, connectivity)
  if (nargin != 2 && nargin != 4)
    print_usage ();
  endif
  if (nargin == 2)
    iterations = 1; connectivity = 26;
  endif
  code = find (strcmpi (operation, {"erode", "dilate", "open", "close"})) - 1;
  if (isempty (code))
    error ("orvo:morphvol", "orvo_morphvol: OPERATION must be \"erode\", \"dilate\", \"open\" or \"close\"");
  endif
  B = __orvo_volume__ ("orvo_morphvol", V, code, iterations, connectivity);
endfunction

%!test
%! pkg load image
%! V = rand (10, 12, 9) > 0.6;
%! assert (orvo_morphvol (V, "dilate"), imdilate (V, true (3, 3, 3)));
%! se6 = false (3, 3, 3); se6([5 11 13 14 15 17 23]) = true;
%! assert (orvo_morphvol (V, "dilate", 1, 6), imdilate (V, se6));
%! inner = orvo_morphvol (V, "erode", 1, 26);
%! ref = imerode (V, true (3, 3, 3));
%! assert (inner(2:end-1, 2:end-1, 2:end-1), ref(2:end-1, 2:end-1, 2:end-1));
%!error <OPERATION must be> orvo_morphvol (true (3, 3, 3), "thin")
