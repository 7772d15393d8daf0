## C = orvo_imarith (A, B, OP)
##
## Saturating pixel arithmetic: OP is "add", "subtract" (A - B), "multiply", "divide"
## (A ./ B) or "absdiff". C has A's size, planes and class (integers saturate, products and
## quotients round to nearest, integer division by 0 gives 0; single gives double).
## B may be: a scalar (applied to every element), a uint8 mask of 0 and 255 of A's rows and
## columns ("multiply" keeps pixels where it is 255, clearing the rest in every colour plane;
## "divide" likewise), or an array of A's size, planes and class.
##
## Example:
##   masked = orvo_imarith (img, uint8 (255 * roi), "multiply");
##
## See also: orvo_threshold.
function C = orvo_imarith (A, B, op)
  if (nargin != 3)
    print_usage ();
  endif
  ops = {"add", "subtract", "multiply", "divide", "absdiff"};
  code = find (strcmpi (op, ops));
  if (isempty (code))
    error ("orvo:imarith", "orvo_imarith: OP must be one of %s", strjoin (ops, ", "));
  endif
  C = __orvo_image__ ("orvo_imarith", A, B, code);
endfunction

%!test
%! A = uint8 ([10 250; 100 3]);
%! B = uint8 ([20 20; 50 5]);
%! assert (orvo_imarith (A, B, "add"), A + B);          # Octave's integers saturate too
%! assert (orvo_imarith (A, B, "subtract"), A - B);
%! assert (orvo_imarith (A, B, "absdiff"), uint8 (abs (double (A) - double (B))));
%! assert (orvo_imarith (A, uint8 (2), "multiply"), A * 2);
%!test
%! A = uint8 (randi (255, 4, 5, 3));
%! mask = uint8 (255 * (rand (4, 5) > 0.5));
%! assert (orvo_imarith (A, mask, "multiply"), A .* uint8 (mask > 0));
%!error <OP must be one of> orvo_imarith (1, 1, "power")
%!error <The two input images do not have same image size.> orvo_imarith (ones (3), ones (4), "add")
