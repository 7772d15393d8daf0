% Checks of the installed package's first functions (image files, Gaussian blur, 2-D and 3-D
% components, DICOM) against Octave's own computations of the same things, and of their
% failures, which must arrive as Octave errors carrying the library's texts. Run by
% run_tests.sh as
%   octave-cli test_gateways.m   (with ORVO_PKG_LIST, ORVO_SAMPLES and ORVO_WORK in the environment)
% Prints one line per test and closes with "N passed, N failed"; exits non-zero on any failure.
1;

function check(condition, varargin)
  if !condition
    error("orvo_test:check", varargin{:});
  end
end

% Runs f and requires an error with this identifier and exactly this message: the function's
% name, then the library's text.
function expect_error(f, id, message)
  try
    f();
  catch err
    check(strcmp(err.identifier, id), "error identifier '%s', expected '%s'", err.identifier, id);
    check(strcmp(err.message, message), "error message '%s', expected '%s'", err.message, message);
    return;
  end
  error("orvo_test:check", "no error raised; expected '%s'", message);
end

function close_enough(actual, expected, tolerance, what)
  check(isequal(size(actual), size(expected)), "%s: size %s, expected %s", what, mat2str(size(actual)), ...
        mat2str(size(expected)));
  difference = max(abs(double(actual(:)) - double(expected(:))));
  check(difference <= tolerance, "%s: largest difference %g exceeds %g", what, difference, tolerance);
end

% ---- Octave's own computations -------------------------------------------------------------

% Indices that extend 1:n by k on each side, mirroring without repeating the edge element.
function idx = mirrored_indices(n, k)
  idx = [(k + 1):-1:2, 1:n, (n - 1):-1:(n - k)];
end

% Normalised sampled Gaussian of n taps.
function g = gaussian_taps(n, sigma)
  x = (0:n - 1) - (n - 1) / 2;
  g = exp(-x .^ 2 / (2 * sigma ^ 2));
  g = g / sum(g);
end

% The same Gaussian blur with conv2: kernel_rows x kernel_cols, sigma_x across each row
% (along the columns' index), sigma_y down each column, mirrored borders.
function B = conv2_gaussian(A, kernel_rows, kernel_cols, sigma_x, sigma_y)
  K = gaussian_taps(kernel_rows, sigma_y)' * gaussian_taps(kernel_cols, sigma_x);
  hr = (kernel_rows - 1) / 2;
  hc = (kernel_cols - 1) / 2;
  B = zeros(size(A));
  for p = 1:size(A, 3)
    padded = double(A(mirrored_indices(rows(A), hr), mirrored_indices(columns(A), hc), p));
    B(:, :, p) = conv2(padded, K, "valid");
  end
end

% Neighbour offsets (di, dj, dk) of a connectivity: 4 and 8 in a plane, 6, 18 and 26 in space.
function offsets = neighbour_offsets(connectivity)
  [di, dj, dk] = ndgrid(-1:1, -1:1, -1:1);
  offsets = [di(:), dj(:), dk(:)];
  steps = sum(abs(offsets), 2);
  switch connectivity
    case 4,  keep = steps == 1 & offsets(:, 3) == 0;
    case 8,  keep = steps > 0 & offsets(:, 3) == 0;
    case 6,  keep = steps == 1;
    case 18, keep = steps > 0 & steps <= 2;
    case 26, keep = steps > 0;
  end
  offsets = offsets(keep, :);
end

% Connected components by propagating the smallest linear index through each component, then
% numbering the components by that index (Octave's element order: rows fastest).
function [labels, count] = reference_labels(mask, connectivity)
  mask = logical(mask);
  [R, C, S] = size(mask);
  offsets = neighbour_offsets(connectivity);
  L = inf(R, C, S);
  L(mask) = find(mask);
  while true
    padded = inf(R + 2, C + 2, S + 2);
    padded(2:R + 1, 2:C + 1, 2:S + 1) = L;
    next = L;
    for n = 1:rows(offsets)
      o = offsets(n, :);
      next = min(next, padded((2:R + 1) + o(1), (2:C + 1) + o(2), (2:S + 1) + o(3)));
    end
    next(!mask) = inf;
    next(mask) = min(next(mask), next(next(mask)));  % a label is an index inside the same component
    if isequal(next, L)
      break;
    end
    L = next;
  end
  [~, ~, numbers] = unique(L(mask));
  labels = zeros(R, C, S);
  labels(mask) = numbers;
  count = max([0; numbers(:)]);
end

% ---- DICOM files written here ---------------------------------------------------------------

function b = bytes_of(values, type, big_endian)
  values = cast(values(:)', type);
  if big_endian
    values = swapbytes(values);
  end
  b = typecast(values, "uint8");
end

% One explicit-VR element; texts are padded to even length (UIDs with NUL, others with spaces).
function b = dicom_element(group, element, vr, value, big_endian)
  if ischar(value)
    pad = " ";
    if strcmp(vr, "UI"), pad = char(0); end
    if mod(numel(value), 2), value = [value, pad]; end
    value = uint8(value);
  elseif strcmp(vr, "US")
    value = bytes_of(value, "uint16", big_endian);
  end
  b = [bytes_of([group, element], "uint16", big_endian), uint8(vr)];
  if any(strcmp(vr, {"OB", "OW", "SQ", "UN", "UT"}))
    b = [b, uint8([0 0]), bytes_of(numel(value), "uint32", big_endian)];
  else
    b = [b, bytes_of(numel(value), "uint16", big_endian)];
  end
  b = [b, value];
end

% Writes frames (rows x cols x frames, uint16 or int16) as a DICOM file, explicit VR little or
% big endian. The Pixel Data element is `truncate` bytes shorter than the frames need.
function write_dicom(filename, frames, big_endian, slope, intercept, truncate)
  syntax = "1.2.840.10008.1.2.1";
  if big_endian, syntax = "1.2.840.10008.1.2.2"; end
  signed = isa(frames, "int16");
  [R, C, F] = size(frames);
  pixels = bytes_of(permute(frames, [2 1 3]), class(frames), big_endian);  % rows of a frame in order
  pixels = pixels(1:end - truncate);
  e = @(g, el, vr, v) dicom_element(g, el, vr, v, big_endian);
  data = [zeros(1, 128, "uint8"), uint8("DICM"), dicom_element(2, 16, "UI", syntax, false), ...
          e(8, 22, "UI", "1.2.840.10008.5.1.4.1.1.4"), e(8, 96, "CS", "MR"), ...
          e(16, 16, "PN", "Test^Octave"), e(24, 80, "DS", "2.5"), ...
          e(40, 2, "US", 1), e(40, 4, "CS", "MONOCHROME2"), e(40, 8, "IS", sprintf("%d", F)), ...
          e(40, 16, "US", R), e(40, 17, "US", C), e(40, 48, "DS", "0.5\\0.7"), ...
          e(40, 256, "US", 16), e(40, 257, "US", 16), e(40, 258, "US", 15), e(40, 259, "US", signed), ...
          e(40, 4178, "DS", sprintf("%g", intercept)), e(40, 4179, "DS", sprintf("%g", slope)), ...
          bytes_of([32736, 16], "uint16", big_endian), uint8("OW"), uint8([0 0]), ...
          bytes_of(numel(pixels), "uint32", big_endian), pixels];
  fid = fopen(filename, "wb");
  fwrite(fid, data, "uint8");
  fclose(fid);
end

% ---- the tests ------------------------------------------------------------------------------

function test_imread_matches_octave_imread(env)
  file = fullfile(env.samples, "smarties.png");
  img = orvo_imread(file);
  check(strcmp(class(img), "uint8"), "class %s", class(img));
  check(isequal(img, imread(file)), "pixels differ from Octave's imread");
  grey = orvo_imread(file, 0);
  check(isequal(size(grey), [rows(img), columns(img)]), "greyscale read has size %s", mat2str(size(grey)));
end

function test_imread_keeps_16_bit_and_alpha_planes(env)
  deep = uint16(reshape(0:4:(4 * 35 * 23 - 1), 35, 23) * 7);
  file16 = fullfile(env.work, "deep.png");
  imwrite(deep, file16);
  back = orvo_imread(file16);
  check(strcmp(class(back), "uint16") && isequal(back, deep), "16-bit grey file does not read back unchanged");

  rgb = uint8(cat(3, repmat(200, 17, 29), repmat((1:29) * 3, 17, 1), repmat((1:17)' * 5, 1, 29)));
  alpha = uint8(repmat((1:29) * 8, 17, 1));
  file_rgba = fullfile(env.work, "rgba.png");
  imwrite(rgb, file_rgba, "Alpha", alpha);
  back = orvo_imread(file_rgba);
  check(isequal(back, cat(3, rgb, alpha)), "RGBA file does not read back as planes R, G, B, A");
end

function test_imread_failures_carry_library_texts(env)
  expect_error(@() orvo_imread(fullfile(env.work, "missing.png")), "orvo:imread", ...
               "orvo_imread: OpenCV could not read image");
  expect_error(@() orvo_imread(""), "orvo:imread", "orvo_imread: empty filename");
  expect_error(@() orvo_imread(42), "orvo:imread", "orvo_imread: FILENAME must be a character row vector");
end

function test_gaussblur_matches_conv2(env)
  rand("seed", 11);
  A = rand(37, 53);
  close_enough(orvo_gaussblur(A, 5, 7, 1.3, 0.8), conv2_gaussian(A, 5, 7, 1.3, 0.8), 1e-12, "double 5 x 7");
  close_enough(orvo_gaussblur(A, 1, 9, 2.0, 1.0), conv2_gaussian(A, 1, 9, 2.0, 1.0), 1e-12, "row-only 1 x 9");
  % three planes of different content: each plane is blurred on its own and stays in place
  RGB = cat(3, A, A .^ 2 * 100, 1 - A);
  close_enough(orvo_gaussblur(RGB, 3, 5, 0.9, 1.7), conv2_gaussian(RGB, 3, 5, 0.9, 1.7), 1e-10, "three planes");
  % sigma 0 is derived from the size: 0.3 * ((n - 1) / 2 - 1) + 0.8 (kernels of up to 9 taps use
  % OpenCV's fixed tables instead)
  close_enough(orvo_gaussblur(A, 11, 13, 0, 0), conv2_gaussian(A, 11, 13, 2.3, 2.0), 1e-12, "derived sigma");
end

function test_gaussblur_classes(env)
  img = orvo_imread(fullfile(env.samples, "smarties.png"));
  blurred = orvo_gaussblur(img, 5, 5, 1.5, 1.5);
  check(strcmp(class(blurred), "uint8"), "uint8 input came back as %s", class(blurred));
  close_enough(blurred, round(conv2_gaussian(img, 5, 5, 1.5, 1.5)), 1, "uint8 photo");
  rand("seed", 5);
  S = single(rand(20, 30));
  blurred = orvo_gaussblur(S, 3, 3, 1, 1);
  check(strcmp(class(blurred), "double"), "single input came back as %s", class(blurred));
  close_enough(blurred, conv2_gaussian(double(S), 3, 3, 1, 1), 1e-6, "single input");
  kept = S;
  orvo_gaussblur(S, 7, 7, 2, 2);
  check(isequal(S, kept), "the input array was changed");
end

function test_gaussblur_failures_carry_library_texts(env)
  A = rand(8, 8);
  expect_error(@() orvo_gaussblur(A, 3, 4), "orvo:gaussblur", ...
               "orvo_gaussblur: Gaussian kernel size must be positive and odd");
  expect_error(@() orvo_gaussblur(A, 3, 3, -0.5, 1), "orvo:gaussblur", ...
               "orvo_gaussblur: Gaussian sigma values must be non-negative");
  expect_error(@() orvo_gaussblur(zeros(0, 5), 3, 3), "orvo:gaussblur", "orvo_gaussblur: invalid image input");
  expect_error(@() orvo_gaussblur(A + 1i, 3, 3), "orvo:gaussblur", ...
               "orvo_gaussblur: A must be a real, full numeric or logical array");
  expect_error(@() orvo_gaussblur(int64(A), 3, 3), "orvo:gaussblur", ...
               "orvo_gaussblur: A must be of class uint8, int8, uint16, int16, int32, single, double or logical");
end

function test_conncomp_matches_reference(env)
  rand("seed", 3);
  bw = rand(61, 83) > 0.55;
  for connectivity = [4, 8]
    [labels, count, stats, centroids] = orvo_conncomp(bw, connectivity);
    [expected, expected_count] = reference_labels(bw, connectivity);
    check(count == expected_count, "connectivity %d: %d components, expected %d", connectivity, count, expected_count);
    check(isequal(size(stats), [count, 5]) && isequal(size(centroids), [count, 2]), "result shapes");
    % the same partition: every label covers exactly one reference component
    pairs = unique([labels(bw), expected(bw)], "rows");
    check(rows(pairs) == count && numel(unique(pairs(:, 1))) == count && numel(unique(pairs(:, 2))) == count, ...
          "connectivity %d: the components differ from the reference", connectivity);
    check(all(labels(!bw) == 0), "background pixels are labelled");
    % statistics and centroids, 1-based, from the pixels of each label
    for i = 1:count
      [r, c] = find(labels == i);
      box = [min(c), min(r), max(c) - min(c) + 1, max(r) - min(r) + 1, numel(r)];
      check(isequal(stats(i, :), box), "component %d: stats %s, expected %s", i, mat2str(stats(i, :)), mat2str(box));
      close_enough(centroids(i, :), [mean(c), mean(r)], 1e-9, sprintf("centroid %d", i));
    end
  end
end

function test_conncomp_fixtures(env)
  diagonal = logical([1 0 0; 0 1 0; 0 0 0]);
  [~, count8] = orvo_conncomp(diagonal, 8);
  [~, count4] = orvo_conncomp(diagonal, 4);
  check(count8 == 1 && count4 == 2, "diagonal pair: %d components under 8, %d under 4", count8, count4);
  [labels, count, stats, centroids] = orvo_conncomp(zeros(5, 7, "uint16"));
  check(count == 0 && isequal(labels, zeros(5, 7)) && isequal(size(stats), [0 5]) && isequal(size(centroids), [0 2]), ...
        "empty image");
  expect_error(@() orvo_conncomp(diagonal, 6), "orvo:conncomp", "orvo_conncomp: connectivity must be 4 or 8");
  expect_error(@() orvo_conncomp(ones(4, 4, 3)), "orvo:conncomp", ...
               "orvo_conncomp: binary analysis requires a single-channel image");
end

function test_labelvol_matches_reference(env)
  rand("seed", 17);
  vol = rand(21, 24, 13) > 0.72;
  for connectivity = [6, 18, 26]
    [labels, count] = orvo_labelvol(vol, connectivity);
    [expected, expected_count] = reference_labels(vol, connectivity);
    check(count == expected_count, "connectivity %d: %d components, expected %d", connectivity, count, expected_count);
    check(isequal(labels, expected), "connectivity %d: labels differ from the reference", connectivity);
  end
  % any class: the same volume as int16 and single labels the same
  check(isequal(orvo_labelvol(int16(vol) * -3, 18), orvo_labelvol(vol, 18)), "int16 volume");
  check(isequal(orvo_labelvol(single(vol), 6), reference_labels(vol, 6)), "single volume");
end

function test_labelvol_fixtures(env)
  corner = zeros(2, 2, 2);
  corner(1, 1, 1) = 1;
  corner(2, 2, 2) = 1;
  counts = [0 0 0];
  for n = 1:3
    [~, counts(n)] = orvo_labelvol(corner, [26 18 6](n));
  end
  check(isequal(counts, [1 2 2]), "corner pair: counts %s under 26, 18, 6", mat2str(counts));
  expect_error(@() orvo_labelvol(corner, 8), "orvo:labelvol", "orvo_labelvol: connectivity must be 6, 18, or 26");
  expect_error(@() orvo_labelvol(zeros(0, 3, 3)), "orvo:labelvol", "orvo_labelvol: invalid 3-D volume input");
end

function test_dicomread_reads_frames_in_octave_order(env)
  frames = uint16(reshape(0:(5 * 3 * 4 - 1), 5, 3, 4) * 97);
  for big_endian = [false, true]
    file = fullfile(env.work, sprintf("frames_%d.dcm", big_endian));
    write_dicom(file, frames, big_endian, 2, -1024, 0);
    [vol, info] = orvo_dicomread(file);
    check(isequal(vol, double(frames) * 2 - 1024), "big endian %d: rescaled volume differs", big_endian);
    stored = orvo_dicomread(file, 0);
    check(isequal(stored, double(frames)), "big endian %d: stored values differ", big_endian);
    check(info.rows == 5 && info.columns == 3 && info.frames == 4, "dimensions in info");
    check(info.rescale_slope == 2 && info.rescale_intercept == -1024 && info.rescale_applied == 1, "rescale in info");
    check(info.min_value == 0 && info.max_value == double(max(frames(:))), "stored range in info");
    check(info.pixel_spacing_row == 0.5 && info.pixel_spacing_column == 0.7 && info.slice_thickness == 2.5, ...
          "spacing in info");
    check(isnan(info.window_center) && isnan(info.spacing_between_slices), "absent values are NaN");
    check(strcmp(info.patient_name, "Test^Octave") && strcmp(info.modality, "MR") ...
          && strcmp(info.photometric_interpretation, "MONOCHROME2"), "texts in info");
  end
  signed = int16(reshape(-30:29, 3, 4, 5) * 1000);
  file = fullfile(env.work, "signed.dcm");
  write_dicom(file, signed, true, 1, 0, 0);
  check(isequal(orvo_dicomread(file), double(signed)), "signed big-endian samples");
end

function test_dicomread_failures_carry_library_texts(env)
  file = fullfile(env.work, "short.dcm");
  write_dicom(file, zeros(4, 4, 2, "uint16"), false, 1, 0, 1);
  expect_error(@() orvo_dicomread(file), "orvo:dicomread", ...
               "orvo_dicomread: DICOM Pixel Data is shorter than its declared dimensions");
  missing = fullfile(env.work, "missing.dcm");
  expect_error(@() orvo_dicomread(missing), "orvo:dicomread", ["orvo_dicomread: cannot open DICOM file: ", missing]);
  expect_error(@() orvo_dicomread(""), "orvo:dicomread", "orvo_dicomread: a DICOM filename is required");
  % an RGB file from an independent writer (dcmtk's img2dcm)
  bmp = fullfile(env.work, "colour.bmp");
  imwrite(uint8(rand(9, 7, 3) * 255), bmp);
  rgb = fullfile(env.work, "colour.dcm");
  [status, output] = system(sprintf("img2dcm -i BMP '%s' '%s' 2>&1", bmp, rgb));
  check(status == 0, "img2dcm failed: %s", output);
  expect_error(@() orvo_dicomread(rgb), "orvo:dicomread", ...
               "orvo_dicomread: only single-sample grayscale DICOM images are supported");
end

% ---- runner ---------------------------------------------------------------------------------

env.samples = getenv("ORVO_SAMPLES");
env.work = getenv("ORVO_WORK");
pkg("local_list", getenv("ORVO_PKG_LIST"));
pkg load orvo

% Each test with the gateways it needs.
tests = {
  "imread matches Octave's imread", @test_imread_matches_octave_imread, {"orvo_imread"};
  "imread keeps 16-bit and alpha planes", @test_imread_keeps_16_bit_and_alpha_planes, {"orvo_imread"};
  "imread failures carry library texts", @test_imread_failures_carry_library_texts, {"orvo_imread"};
  "gaussblur matches conv2", @test_gaussblur_matches_conv2, {"orvo_gaussblur"};
  "gaussblur keeps classes and inputs", @test_gaussblur_classes, {"orvo_gaussblur", "orvo_imread"};
  "gaussblur failures carry library texts", @test_gaussblur_failures_carry_library_texts, {"orvo_gaussblur"};
  "conncomp matches a reference labelling", @test_conncomp_matches_reference, {"orvo_conncomp"};
  "conncomp fixtures and failures", @test_conncomp_fixtures, {"orvo_conncomp"};
  "labelvol matches a reference labelling", @test_labelvol_matches_reference, {"orvo_labelvol"};
  "labelvol fixtures and failures", @test_labelvol_fixtures, {"orvo_labelvol"};
  "dicomread reads frames in Octave's order", @test_dicomread_reads_frames_in_octave_order, {"orvo_dicomread"};
  "dicomread failures carry library texts", @test_dicomread_failures_carry_library_texts, {"orvo_dicomread"};
};

passed = 0;
failed = 0;
for t = 1:rows(tests)
  [name, f] = tests{t, 1:2};
  try
    f(env);
    printf("PASS %s\n", name);
    passed += 1;
  catch err
    printf("FAIL %s: %s\n", name, err.message);
    failed += 1;
  end
end
printf("%d passed, %d failed\n", passed, failed);
exit(failed > 0);
