% Runs the %!test and %!error blocks of every function file of the installed orvo package
% and closes with "N passed, N failed" (a failed block is printed in full above it).
%   octave-cli run_package_tests.m   (with ORVO_PKG_LIST naming the package list file)
% Also checks that INDEX lists exactly the package's functions and that every one has help.
1;

pkg ("local_list", getenv ("ORVO_PKG_LIST"));
pkg load orvo
folder = fileparts (which ("orvo_imread"));
files = dir (fullfile (folder, "*.m"));
names = sort (regexprep ({files.name}, '\.m$', ''));
public = names(! strncmp (names, "__", 2));

% The same random data on every run, so a commit gets the same verdict every time.
rand ("state", 23);
randn ("state", 23);
passed = 0;
failed = 0;
for i = 1:numel (names)
  [n, m] = test (names{i}, "quiet", stdout);
  passed += n;
  failed += m - n;
  if (m == 0 && ! strncmp (names{i}, "__", 2))
    printf ("!!!!! %s has no tests\n", names{i});
    failed += 1;
  endif
endfor

% Every public function has help with a usage line and is listed in INDEX, and only those.
index_text = fileread (fullfile (folder, "packinfo", "INDEX"));
listed = regexp (index_text, '^ +(orvo_\w+)', 'tokens', 'lineanchors');
listed = sort (cellfun (@(t) t{1}, listed, "UniformOutput", false));
if (isequal (listed, public))
  passed += 1;
else
  printf ("!!!!! INDEX lists %s; the package has %s\n", strjoin (setdiff (listed, public), " "), ...
          strjoin (setdiff (public, listed), " "));
  failed += 1;
endif
for i = 1:numel (public)
  text = get_help_text (public{i});
  if (isempty (strfind (text, [public{i}, " ("])) || isempty (strfind (text, "Example")))
    printf ("!!!!! help of %s lacks its usage or an example\n", public{i});
    failed += 1;
  else
    passed += 1;
  endif
endfor

printf ("%d passed, %d failed\n", passed, failed);
exit (failed > 0);
