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
  if (isfolder (getenv ("ORVO_MODELS")))
    h = orvo_dnn_load (fullfile (getenv ("ORVO_MODELS"), "hello_world_float.tflite"));
    y = orvo_dnn_forward (h, single (1));
    info = orvo_dnn_info (h);
    orvo_dnn_unload (h);
    expect_failure (@() orvo_dnn_forward (h, single (1)));
  endif
  ## functions with two results, failures after the inputs were read, lists of texts
  [D, IDX] = orvo_bwdist3 (rand (9, 8, 7) > 0.9, [1 2 3]);
  expect_failure (@() orvo_bwdist3 (true (3, 3, 3), [1 -1 1]));
  Z = orvo_imresize3 (rand (5, 6, 4), 1.5, "cubic");
  G = orvo_gaussfilt3 (rand (6, 6, 6), [1 0.5 2]);
  P1 = rand (20, 2) * 100;
  [Hm, inl] = orvo_estimate_homography (P1, P1 + 3);
  [Am, inl] = orvo_estimate_affine (P1, P1 * 2, "lmeds");
  expect_failure (@() orvo_estimate_homography (P1(1:3, :), P1(1:3, :)));
  M = orvo_match_knn (rand (10, 8), rand (12, 8), 2, "Ratio", 0.9, "CrossCheck", true);
  I = orvo_iradon (orvo_radon (rand (16), 0:10:170), 0:10:170);
  expect_failure (@() orvo_iradon (ones (5, 2), [0 90], "linear", "Hann", 2));
  expect_failure (@() orvo_dicomread_series ({tempname(), tempname()}));
  expect_failure (@() orvo_dicomread_series (tempname ()));
  expect_failure (@() orvo_dicomread_color (tempname ()));
  E = orvo_bwperim (rand (20) > 0.5, 8);
  F2 = orvo_imfill (rand (20) > 0.5, 8);
  v = orvo_version ();
endfor
disp ("exercise finished");
