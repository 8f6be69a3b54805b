# shellcheck shell=bash
# What the corpus's recorder (scripts/record-replays.sh) and its test
# (run_corpus_test.sh) share; sourced.

# fnv1a FILE: FNV-1a 64 of the file's bytes in 16 lower-case hex digits, the
# hash a replay keeps of a state line. Bash's arithmetic is 64 bits wide and
# wraps, as the hash's does.
fnv1a() {
  local hash=$((0xcbf29ce484222325)) byte
  for byte in $(od -An -v -tu1 "$1"); do
    hash=$(((hash ^ byte) * 0x100000001b3))
  done
  printf '%016x\n' "$hash"
}

# make_options SCRIPT: the runner options of the make script's "# options:"
# line, split into words (never evaluated), in the array make_options.
# shellcheck disable=SC2034  # read by the recorder
make_options() {
  local line
  line=$(grep -m 1 '^# options:' "$1") || line=
  read -r -a make_options <<<"${line#"# options:"}"
}

# replay_end REPLAY: the frame of the replay's end line, its last line.
replay_end() {
  local last
  last=$(tail -n 1 "$1")
  [[ "$last" =~ ^#\ end\ ([0-9]+)$ ]] || return 1
  echo "${BASH_REMATCH[1]}"
}

# final_hashes RUNNER DATA REPLAY WORK: plays REPLAY in the runner with a
# copy of the data folder DATA, its outputs in the folder WORK, and prints
# "END STATE PICTURE": the end frame, and the hashes of that frame's state
# line and picture as the runner computes them. Returns 1, with the reason
# on standard error, when the replay does not play to its end with status 0.
final_hashes() {
  local runner=$1 data=$2 replay=$3 work=$4 end status state picture
  end=$(replay_end "$replay") || {
    echo "$replay: no end line" >&2
    return 1
  }
  rm -rf "$work"
  mkdir -p "$work" || return 1
  cp -r "$data" "$work/data" || return 1
  "$runner" --data "$work/data" --script "$replay" --state "$work/state" --state-frames "$end" \
    --hashes "$work/hashes" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$replay: exit status $status, expected 0: $(head -n 1 "$work/err")" >&2
    return 1
  fi
  if [ "$(wc -l <"$work/state")" -ne 1 ] || [[ "$(cut -c 1-20 "$work/state")" != "{\"frame\":$end,"* ]]; then
    echo "$replay: no state line of the end frame $end" >&2
    return 1
  fi
  picture=$(tail -n 1 "$work/hashes")
  [ "${picture%% *}" = "$end" ] || {
    echo "$replay: the last frame presented is ${picture%% *}, not the end frame $end" >&2
    return 1
  }
  # The hash is of the line without its line end.
  head -c -1 "$work/state" >"$work/line"
  state=$(fnv1a "$work/line")
  echo "$end $state ${picture#* }"
}
