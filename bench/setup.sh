#!/usr/bin/env bash
# Installs what the benchmarks need and a fresh machine may lack: the Debian
# packages for the pseudo-terminal driver (pexpect, pyte), ripgrep and Google
# Benchmark. Packages already present are left alone.
set -euo pipefail

need=()
/usr/bin/python3 -c 'import pexpect' 2>/dev/null || need+=(python3-pexpect)
/usr/bin/python3 -c 'import pyte' 2>/dev/null || need+=(python3-pyte)
command -v rg >/dev/null || need+=(ripgrep)
command -v less >/dev/null || need+=(less)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
