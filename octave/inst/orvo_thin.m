## BW2 = orvo_thin (BW)
## BW2 = orvo_thin (BW, METHOD)
##
## Skeleton of the one-plane image BW (elements above 0 are foreground) as a logical array.
## METHOD: "zhang-suen" (the default) or "guo-hall".
##
## Example:
##   skeleton = orvo_thin (bw);
##
## See also: orvo_morph.
function BW2 = orvo_thin (BW, method)
  if (nargin < 1 || nargin > 2)
    print_usage ();
  endif
  if (nargin < 2)
    method = "zhang-suen";
  endif
  code = find (strcmpi (method, {"zhang-suen", "guo-hall"})) - 1;
  if (isempty (code))
    error ("orvo:thin", "orvo_thin: METHOD must be \"zhang-suen\" or \"guo-hall\"");
  endif
  BW2 = __orvo_image__ ("orvo_thin", BW, code);
endfunction

%!test
%! bw = false (11, 30); bw(4:8, 3:27) = true;
%! sk = orvo_thin (bw);
%! assert (islogical (sk));
%! assert (all (sum (sk(:, 6:24)) == 1));   # a thick bar thins to a one-pixel line
%! assert (! any (sk(! bw)));
%!error <thinning expects a single channel image> orvo_thin (ones (5, 5, 2))
