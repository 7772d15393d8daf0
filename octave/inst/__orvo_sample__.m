## FILE = __orvo_sample__ (NAME)
##
## Internal: the path of a sample file used by the package's tests. NAME is looked up in
## the folder of the ORVO_SAMPLES environment variable, else in Debian's opencv-doc samples.
function file = __orvo_sample__ (name)
  folder = getenv ("ORVO_SAMPLES");
  if (isempty (folder))
    folder = "/usr/share/doc/opencv-doc/examples/data";
  endif
  file = fullfile (folder, name);
  if (! exist (file, "file"))
    error ("orvo:sample", "__orvo_sample__: sample file %s is missing (install opencv-doc or set ORVO_SAMPLES)", file);
  endif
endfunction
