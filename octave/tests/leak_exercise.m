% Calls the package's gateways on success and on failure paths (library failures, argument
% errors raised while results are held, errors raised after several results were made), for
% leak_check.sh to run under valgrind's memcheck.
1;
pkg ("local_list", getenv ("ORVO_PKG_LIST"));
pkg load orvo
function expect_failure (f)
  try
    f ();
  catch
    return;
  end_try_catch
  error ("no error raised");
endfunction
for round = 1:3
  A = uint8 (randi (255, 40, 50, 3));
  B = orvo_gaussblur (A, 5, 5, 1.2, 1.2);
  expect_failure (@() orvo_gaussblur (A, 4, 5));
  expect_failure (@() orvo_gaussblur (A, 3.5, 5));
  [L, n, s, c] = orvo_conncomp (rand (30) > 0.5, 8);
  expect_failure (@() orvo_conncomp (true (3), 6));
  [V, m] = orvo_labelvol (rand (12, 12, 12) > 0.6);
  F = orvo_fillvol (rand (8, 8, 8) > 0.5);
  C = orvo_findcontours (rand (30) > 0.5);
  H = orvo_convexhull (C(1:min (3, end)));
  [R, xp] = orvo_radon (rand (16), 0:30:150);
  kp = orvo_detect_features (A, "orb", "NFeatures", 50);
  if (rows (kp) > 0)
    D = orvo_extract_features (A, kp, "orb");
    M = orvo_match_features (D, D);
  endif
  [mask, seg] = orvo_grabcut (A, [5 5 30 30], 1);
  expect_failure (@() orvo_grabcut (A(:, :, 1), [5 5 30 30], 1));
  [labels, centers] = orvo_kmeans (A, 3);
  expect_failure (@() orvo_imread (""));
  file = [tempname(), ".png"];
  orvo_imwrite (A, file);
  X = orvo_imread (file);
  delete (file);
  T = orvo_image_to_utf (A(:, :, 1));
  h = orvo_dnn_load (fullfile (getenv ("ORVO_MODELS"), "hello_world_float.tflite"));
  y = orvo_dnn_forward (h, single (1));
  info = orvo_dnn_info (h);
  orvo_dnn_unload (h);
  expect_failure (@() orvo_dnn_forward (h, single (1)));
endfor
disp ("exercise finished");
