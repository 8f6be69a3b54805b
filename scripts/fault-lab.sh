# The parts that scripts/online-faults.sh and scripts/page-faults.sh share:
# sourced, not run. Each sets `name` (its messages' prefix) before using them.

# Exits 77 (skipped) without root, one of the tools named or network
# namespaces, and 1 when the test hosts are up already (another run?).
fault_lab_check() {
  local tool probe=sdprobe$$
  [ "$(id -u)" -eq 0 ] || fault_lab_skip "needs root for the network namespaces"
  for tool in ip nft vde_switch wirefilter ping python3 "$@"; do
    command -v "$tool" >/dev/null 2>&1 || fault_lab_skip "$tool is not installed"
  done
  ip netns add "$probe" 2>/dev/null || fault_lab_skip "cannot make network namespaces here"
  ip netns del "$probe"
  if ip netns list | grep -qE '^sd(a|b|net)( |$)'; then
    echo "$name: the test hosts are up already (another run?); not touching them" >&2
    exit 1
  fi
}

fault_lab_skip() {
  echo "$name: skipped: $*" >&2
  exit 77
}

# The cases into the array `cases`, each "round trip (ms), jitter each way
# (ms), loss each way (%)"; with 1, the two of --quick only.
fault_lab_cases() {
  local rtt loss
  if [ "$1" -eq 1 ]; then
    cases=("100 10 2" "150 20 5")
    return
  fi
  cases=()
  for rtt in 0 50 100 150; do
    for loss in 0 2 5; do cases+=("$rtt $([ "$rtt" -eq 0 ] && echo 0 || echo 10) $loss"); done
  done
  cases+=("150 20 0")
}

# The average of netlab up's pings, from its output; empty when all were lost.
fault_lab_ping() {
  sed -n 's|^rtt min/avg/max/mdev = [^/]*/\([^/]*\)/.*|\1|p' <<<"$1"
}

# Each case of `cases` through the caller's run_case CASE... SEED (seeds 1,
# 2, ...); exits 0 when every one played through, 1 when not.
fault_lab_run() {
  local c failed=0 seed=1
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    run_case $c "$seed" || failed=1
    seed=$((seed + 1))
  done
  exit "$failed"
}
