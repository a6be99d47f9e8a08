# configure_once FOLDER ARGS...: runs "cmake -S . -B FOLDER ARGS..." unless
# FOLDER was configured with the same arguments already (a configure takes
# seconds that a second start should not pay). Sourced by the scripts.
configure_once() {
  local folder=$1
  shift
  local stamp="$folder/.vavodo-configured-with"
  local wanted
  wanted=$(printf '%s\n' "$@")
  if [ -f "$folder/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  mkdir -p "$folder"
  rm -f "$stamp"
  cmake -S . -B "$folder" "$@" >"$folder/configure.log" 2>&1 || {
    cat "$folder/configure.log" >&2
    return 1
  }
  printf '%s\n' "$wanted" >"$stamp"
}

# The release digest option (launcher and game program) from VAVODO_XBE_SHA256
# (64 hex digits; unset gives an empty one, so that a digest set before does
# not linger in the build folder); a malformed value stops the script.
xbe_digest_option() {
  local digest=${VAVODO_XBE_SHA256:-}
  if [ -n "$digest" ] && ! [[ $digest =~ ^[0-9a-fA-F]{64}$ ]]; then
    echo "VAVODO_XBE_SHA256 must be 64 hexadecimal digits (sha256sum of the disc's default.xbe), not: $digest" >&2
    return 1
  fi
  printf '%s\n' "-DVAVODO_XBE_SHA256=${digest,,}"
}
