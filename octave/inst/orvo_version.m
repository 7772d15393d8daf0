## V = orvo_version ()
## [V, MAJOR, MINOR, PATCH] = orvo_version ()
##
## The version of the liborvo_core library the package's gateways loaded: V is its text
## "major.minor.patch", MAJOR, MINOR and PATCH its three numbers. Within one major version the
## library keeps its records and behaviour; the package needs at least the minor version it
## was built against.
##
## Example:
##   [v, major] = orvo_version ();
##   printf ("liborvo_core %s\n", v);
##
## See also: orvo_have_reader.
function [v, major, minor, patch] = orvo_version ()
  if (nargin != 0)
    print_usage ();
  endif
  [v, major, minor, patch] = __orvo_io__ ("orvo_version");
endfunction

%!test
%! [v, major, minor, patch] = orvo_version ();
%! assert (ischar (v) && rows (v) == 1);
%! assert (v, sprintf ("%d.%d.%d", major, minor, patch));
%! assert (orvo_version (), v);
%! assert (all ([major minor patch] >= 0 & [major minor patch] == fix ([major minor patch])));
%!error <called with too many inputs> orvo_version (1)
