## FILE = __orvo_model__ (NAME)
##
## Internal: the path of a model file used by the package's tests, in the folder of the
## ORVO_MODELS environment variable (the shared test data beside the clone). When that folder
## is missing FILE is "" and a one-line notice naming it is printed, so the test that asked
## skips; with ORVO_REQUIRE_SHARED_DATA set (and not "0") a missing folder is an error
## instead. A missing file in a present folder is always an error.
function file = __orvo_model__ (name)
  folder = getenv ("ORVO_MODELS");
  file = fullfile (folder, name);
  if (isempty (folder) || ! isfolder (folder))
    notice = sprintf ("test data folder %s is missing (it sits beside the clone; see README)", folder);
    required = getenv ("ORVO_REQUIRE_SHARED_DATA");
    if (! isempty (required) && ! strcmp (required, "0"))
      error ("orvo:model", "__orvo_model__: %s", notice);
    endif
    printf ("skipped: %s\n", notice);
    file = "";
  elseif (! exist (file, "file"))
    error ("orvo:model", "__orvo_model__: model file %s is missing", file);
  endif
endfunction
