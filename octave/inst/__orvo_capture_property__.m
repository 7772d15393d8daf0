## ID = __orvo_capture_property__ (PROPERTY)
##
## Internal: OpenCV's capture property number of a property name (numbers pass unchanged).
function id = __orvo_capture_property__ (property)
  if (isnumeric (property))
    id = property;
    return;
  endif
  names = {"position", 1; "width", 3; "height", 4; "fps", 5; "frame-count", 7};
  k = find (strcmpi (property, names(:, 1)));
  if (isempty (k))
    error ("orvo:capture_property", "unknown PROPERTY %s", property);
  endif
  id = names{k, 2};
endfunction
