#!/usr/bin/env bash
# Starts or stops three octave-parallel servers on this machine, standing in for three
# machines of a cluster.
#
#   bash cluster_servers.sh start WORK_DIR    prints the servers' addresses
#   bash cluster_servers.sh stop WORK_DIR
#
# octave-parallel's client reaches every server on the same ports (12502 commands, 12501
# data) and a server keeps one pid file per host name, so one machine holds one server. Here
# each server is given its own loopback address (127.X.Y.1 to .3, X and Y drawn per run) by a
# small preload library that binds its wildcard sockets to that address and reports that
# address as its host name. The servers refuse to run as root and run as `nobody`, without
# TLS (loopback only).
set -euo pipefail
action="${1:?usage: cluster_servers.sh start|stop WORK_DIR}"
work="${2:?work folder}"
mkdir -p "$work"
state="$work/servers"

if [ "$action" = stop ]; then
  [ -f "$state" ] || exit 0
  while read -r address; do
    pidfile="/tmp/.octave-$address.pid"
    if [ -f "$pidfile" ]; then
      kill "$(cat "$pidfile")" 2>/dev/null || true
    fi
  done < "$state"
  sleep 1
  while read -r address; do rm -f "/tmp/.octave-$address.pid"; done < "$state"
  rm -f "$state"
  exit 0
fi

server=/usr/libexec/octave-pserver
[ -x "$server" ] || server="$(command -v octave-pserver)"
cat > "$work/node_address.c" <<'C'
/* Binds wildcard IPv4 sockets to ORVO_NODE_ADDRESS and reports it as the host name. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

int bind(int fd, const struct sockaddr* addr, socklen_t len)
{
    int (*real)(int, const struct sockaddr*, socklen_t) = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    const char* address = getenv("ORVO_NODE_ADDRESS");
    struct sockaddr_in in;
    if (address && addr && addr->sa_family == AF_INET && len >= sizeof in) {
        memcpy(&in, addr, sizeof in);
        if (in.sin_addr.s_addr == htonl(INADDR_ANY) && inet_pton(AF_INET, address, &in.sin_addr) == 1) {
            return real(fd, (const struct sockaddr*)&in, sizeof in);
        }
    }
    return real(fd, addr, len);
}

int uname(struct utsname* buf)
{
    int (*real)(struct utsname*) = (int (*)(struct utsname*))dlsym(RTLD_NEXT, "uname");
    const char* address = getenv("ORVO_NODE_ADDRESS");
    int status = real(buf);
    if (status == 0 && address && strlen(address) < sizeof buf->nodename) {
        strcpy(buf->nodename, address);
    }
    return status;
}

int gethostname(char* name, size_t len)
{
    int (*real)(char*, size_t) = (int (*)(char*, size_t))dlsym(RTLD_NEXT, "gethostname");
    const char* address = getenv("ORVO_NODE_ADDRESS");
    if (address && len > strlen(address)) {
        strcpy(name, address);
        return 0;
    }
    return real(name, len);
}
C
cc -shared -fPIC -O2 -Wall -o "$work/node_address.so" "$work/node_address.c" -ldl
home="$work/server-home"
mkdir -p "$home"
chmod 755 "$work" "$work/node_address.so"
chmod 1777 "$home"
run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
[ "$(id -u)" = 0 ] || run_as=()

base="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1))"
: > "$state"
for n in 1 2 3; do
  address="$base.$n"
  rm -f "/tmp/.octave-$address.pid"
  (cd "$home" && "${run_as[@]}" env HOME="$home" LD_PRELOAD="$work/node_address.so" ORVO_NODE_ADDRESS="$address" \
     "$server" --octave-binary "$(command -v octave-cli)" --no-auth > "$home/server-$n.log" 2>&1) \
    || { cat "$home/server-$n.log" >&2; exit 1; }
  echo "$address" >> "$state"
done
# each server listens once its pid file is written
for _ in $(seq 50); do
  up=0
  while read -r address; do [ -s "/tmp/.octave-$address.pid" ] && up=$((up + 1)); done < "$state"
  [ "$up" = 3 ] && break
  sleep 0.2
done
tr '\n' ' ' < "$state" | sed 's/ $//'
