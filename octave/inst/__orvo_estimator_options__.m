## [CODE, THRESHOLD, ITERATIONS, CONFIDENCE] = __orvo_estimator_options__ (NAME, METHOD, OPTIONS)
##
## Internal: the method code and options of the robust estimators (orvo_estimate_homography,
## orvo_estimate_affine), with their defaults; errors carry orvo:NAME.
function [code, threshold, iterations, confidence] = __orvo_estimator_options__ (name, method, options)
  code = find (strcmpi (method, {"all", "ransac", "lmeds"})) - 1;
  if (! ischar (method) || isempty (code))
    error (["orvo:" name], "orvo_%s: METHOD must be \"ransac\", \"lmeds\" or \"all\"", name);
  endif
  if (mod (numel (options), 2) != 0)
    error (["orvo:" name], "orvo_%s: options must come in NAME, VALUE pairs", name);
  endif
  threshold = 3;
  iterations = 2000;
  confidence = 0.995;
  for i = 1:2:numel (options)
    switch (lower (options{i}))
      case "threshold"
        threshold = options{i + 1};
      case "maxiterations"
        iterations = options{i + 1};
      case "confidence"
        confidence = options{i + 1};
      otherwise
        error (["orvo:" name], "orvo_%s: unknown option %s", name, options{i});
    endswitch
  endfor
endfunction
