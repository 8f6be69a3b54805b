# shellcheck shell=bash
# What the window and install test scripts share; sourced.

fail() {
  echo "FAIL: $*"
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

# need TOOL...: skips the test unless every tool is installed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# expected_log VISITS FILE: the complete SHIPS.LOG of a run that visited the
# title menu VISITS times: the six start-up lines and one logo line a visit,
# with CR LF.
expected_log() {
  local visits=$1 file=$2 i
  {
    printf '%s\r\n' "JXV_LOAD (SHIPS.JXV) : ok" "JXV_LOAD (PROJ.JXV) : ok" \
      "JXV_LOAD (SHD.JXV) : ok" "VGA_INIT : ok" "JXV_LOAD (FONT6X6.JXV) : ok" \
      "JXV_LOAD (NUM6X6.JXV) : ok"
    for ((i = 0; i < visits; i++)); do printf '%s\r\n' "JXV_LOAD (MEGALOGO.JXV) : ok"; done
  } >"$file"
}
