## FILE = __orvo_model__ (NAME)
##
## Internal: the path of a model file used by the package's tests, in the folder of the
## ORVO_MODELS environment variable.
function file = __orvo_model__ (name)
  file = fullfile (getenv ("ORVO_MODELS"), name);
  if (isempty (getenv ("ORVO_MODELS")) || ! exist (file, "file"))
    error ("orvo:model", "__orvo_model__: model file %s is missing (set ORVO_MODELS)", file);
  endif
endfunction
