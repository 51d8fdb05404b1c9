#!/bin/sh
# Runs a test inside a network namespace of its own, with loopback up. A veth
# pair (both ends inside) with a private address makes resolvers that ask for a configured
# address (getaddrinfo's AI_ADDRCONFIG, as in.tftpd uses) accept 127.0.0.1;
# nothing is sent to it. Where no namespace can be made, the test runs with
# QUORVEL_NETNS=none and skips what needs one.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c '
    ip link set lo up 2>/dev/null || exit 97
    ip link add qv0 type veth peer name qv1 2>/dev/null && ip addr add 10.231.0.1/24 dev qv0 &&
      ip link set qv0 up && ip link set qv1 up
    exec "$@"' sh "$@"
fi
QUORVEL_NETNS=none exec "$@"
