# The compiler's warnings in the run's builds (sourced by scripts/lib/phases.sh).
# `checked_build FOLDER ARGS...` runs `cmake --build FOLDER ARGS...`, its
# output shown as usual and kept in FOLDER/build-output.log, and lists the
# warnings it gave both at once and in the file VAVODO_WARNING_LOG names;
# the script that named the file lists them all again at the end of the run
# and then fails it (warnings_report, from phase_report), a run that passed
# every phase too. A warning in a file counts unless the file is third-party
# code: the system's (below /usr: its headers, GoogleTest's sources in
# /usr/src) or the sources a build folder unpacked (_deps/: Google Benchmark,
# FFTW and LodePNG for the Windows build), which are not ours to keep clean;
# so does one of no file (the compiler driver's, the linker's). A warning
# that the compiler cache replays counts as its compile's own did.
if [ -z "${VAVODO_WARNING_LOG:-}" ]; then
  VAVODO_WARNING_LOG="${TMPDIR:-/tmp}/vavodo-warnings.$$"
  export VAVODO_WARNING_LOG
  VAVODO_WARNING_OWNER=$$
  rm -f "$VAVODO_WARNING_LOG"
fi

# build_warnings FOLDER LOG: the counted warnings in the build output LOG of
# FOLDER, one line each ("FOLDER: FILE:LINE:COLUMN: warning: ...", the file
# named from the current folder), each distinct one once, with the number of
# its compiles when more than one (a header's, in each file that includes it).
build_warnings() {
  local folder=$1 log=$2
  # Colours off, then the warning lines, each distinct one with its count.
  { sed -e 's/\x1b\[[0-9;]*[mK]//g' "$log" | grep -E '(^|: )warning: ' || true; } | sort | uniq -c |
    while read -r count line; do
      if [[ $line =~ ^([^:\ ][^:]*)(:[0-9]+(:[0-9]+)?:\ warning:\ .*) ]]; then
        local file=${BASH_REMATCH[1]} rest=${BASH_REMATCH[2]} where
        where=$(cd "$folder" && realpath -m -- "$file")
        case $where in
          /usr/* | */_deps/*) continue ;;
        esac
        line=$(realpath -m --relative-base=. -- "$where")$rest
      fi
      if [ "$count" -gt 1 ]; then
        echo "$folder: $line ($count compiles)"
      else
        echo "$folder: $line"
      fi
    done | sort
}

checked_build() {
  local folder=$1 log=$1/build-output.log rc=0 found
  local -
  set -o pipefail
  mkdir -p "$folder"
  cmake --build "$@" 2>&1 | tee "$log" || rc=$?
  found=$(build_warnings "$folder" "$log")
  if [ -n "$found" ]; then
    echo "-- compiler warnings in this build (the run fails for them at its end):"
    echo "$found" | sed 's/^/   /'
    echo "$found" >>"$VAVODO_WARNING_LOG"
  fi
  return $rc
}

# Lists the run's warnings; only the script that named the file does, once.
# Returns 1 when there were some (the run fails for them).
warnings_report() {
  [ "${VAVODO_WARNING_OWNER:-}" = "$$" ] || return 0
  [ -s "$VAVODO_WARNING_LOG" ] || { rm -f "$VAVODO_WARNING_LOG"; return 0; }
  echo
  echo "== compiler warnings in the run's builds: $(wc -l <"$VAVODO_WARNING_LOG") (the run fails for them; fix each)"
  sed 's/^/  /' "$VAVODO_WARNING_LOG"
  rm -f "$VAVODO_WARNING_LOG"
  return 1
}
