## RESULTS = cluster_volumes (VOLUMES, HOSTS)
## RESULTS = cluster_volumes (VOLUMES, HOSTS, PKG_LIST)
##
## Labels and measures each volume of the cell array VOLUMES with measure_volume on a cluster
## of Octave servers (octave-parallel) and returns the results in VOLUMES' order, as
## cellfun (@measure_volume, VOLUMES, "UniformOutput", false) would on this machine.
##
## HOSTS names the server machines (each running octave-parallel's pserver and having the orvo
## package installed; see examples/octave/README.md). PKG_LIST, when given, is the package
## list file the servers load orvo from (pkg local_list); otherwise their own installation
## is used. This folder must exist at the same path on every server (a shared file system),
## since the servers run measure_volume from it.
##
## Example, on three machines:
##   vols = arrayfun (@(k) rand (64, 64, 64), 1:12, "UniformOutput", false);
##   r = cluster_volumes (vols, {"node1", "node2", "node3"});
function results = cluster_volumes (volumes, hosts, pkg_list)
  pkg load parallel
  here = fileparts (mfilename ("fullpath"));
  sockets = pconnect (hosts, struct ("use_tls", strcmp (getenv ("ORVO_CLUSTER_TLS"), "1")));
  unwind_protect
    if (nargin > 2)
      setup = sprintf ("pkg ('local_list', '%s'); pkg load orvo; addpath ('%s');", pkg_list, here);
    else
      setup = sprintf ("pkg load orvo; addpath ('%s');", here);
    endif
    for k = 2:numel (sockets)          # position 1 is this machine
      reval (setup, sockets(k));
    endfor
    ## one volume at a time, one local process per server: the volumes are large
    network_set (sockets, "nlocaljobs", 1);
    results = netcellfun (sockets, @measure_volume, volumes, "UniformOutput", false, "ChunkSize", 1);
  unwind_protect_cleanup
    sclose (sockets);
  end_unwind_protect
endfunction
