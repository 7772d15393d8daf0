% The cluster example run on three octave-parallel servers of this machine (started by
% cluster_servers.sh on loopback addresses named in ORVO_CLUSTER_HOSTS): 12 volumes labelled
% and measured through netcellfun must equal the serial run. Closes with "N passed, N failed".
1;
pkg ("local_list", getenv ("ORVO_PKG_LIST"));
pkg load orvo
addpath (getenv ("ORVO_EXAMPLES"));
hosts = strsplit (getenv ("ORVO_CLUSTER_HOSTS"), " ");

rand ("seed", 23);
volumes = cell (1, 12);
for k = 1:12
  % blobs of varied density, some with cavities, in volumes of varied size
  v = orvo_gaussfilt3 (rand (40 + k, 36, 30 + 2 * k), 1.2);
  volumes{k} = (v - min (v(:))) / (max (v(:)) - min (v(:)));
endfor

passed = 0;
failed = 0;
serial = cellfun (@measure_volume, volumes, "UniformOutput", false);
tic;
distributed = cluster_volumes (volumes, hosts, getenv ("ORVO_PKG_LIST"));
printf ("netcellfun over %d servers: %d volumes in %.1f s\n", numel (hosts), numel (volumes), toc);
if (isequal (distributed, serial))
  printf ("PASS the cluster results equal the serial run\n");
  passed += 1;
else
  printf ("FAIL the cluster results differ from the serial run\n");
  failed += 1;
endif
if (all (cellfun (@(s) s.count > 0, serial)))
  printf ("PASS every volume has components\n");
  passed += 1;
else
  printf ("FAIL some volume has no component: the comparison would be empty\n");
  failed += 1;
endif
printf ("%d passed, %d failed\n", passed, failed);
exit (failed > 0);
