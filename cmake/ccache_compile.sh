#!/usr/bin/env bash
# The compile launcher of clang builds: cmake/ccache_compile.sh ROOT CCACHE COMPILER ARGS...
#
# Paths below ROOT (the source folder) are hashed relative to it, so a clone
# in another folder reuses what an earlier build compiled. A precompiled
# header is the exception: clang writes the absolute paths of its inputs
# into it, and a compile that uses it reads those files and names them in
# its dependency file, so a PCH made in another folder would build against,
# and make ninja track, that folder's headers. So the PCH itself is cached
# per build folder only (the folder is hashed), and next to it goes
# PCH.sum: a digest of its compile line and of every input's path below
# ROOT and content. The compiles that use the PCH hash that digest instead
# of the PCH (pch_external_checksum), so they hit across clones whenever
# their headers are the same. The PCH carries no timestamps
# (-fno-pch-timestamp): one restored from the cache is checked against its
# inputs' contents, not against when they were last written.
set -euo pipefail
root=$1 ccache=$2
shift 2
export CCACHE_BASEDIR=$root
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_PCH_EXTSUM=true
# Each header's hash kept by its file's identity; a miss's headers from the
# compiler's dependency file (see cmake/build_rules.cmake).
export CCACHE_INODECACHE=true
export CCACHE_DEPEND=true

pch=
out=
depfile=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -emit-pch) pch=1 ;;
    -o) out=${args[i + 1]} ;;
    -MF) depfile=${args[i + 1]} ;;
  esac
  # ccache makes the paths below ROOT relative, but not those handed to the
  # compiler's front end (-Xclang -include HEADER): this does.
  if ((i > 0)) && [ "${args[i - 1]}" = -Xclang ] && [[ ${args[i]} == "$root"/* ]]; then
    args[i]=$(realpath -m --relative-to=. "${args[i]}")
  fi
done
if [ -z "$pch" ]; then
  export CCACHE_NOHASHDIR=true
  exec "$ccache" "${args[@]}"
fi

"$ccache" "${args[@]}" -Xclang -fno-pch-timestamp
if [ -z "$depfile" ] || [ ! -f "$depfile" ]; then
  echo "ccache_compile.sh: the PCH compile of $out wrote no dependency file (-MF)" >&2
  exit 1
fi
# Inputs, one per line: the dependency file's words but its target (paths
# hold no spaces in this tree), each below ROOT named relative to it.
inputs=$(sed -e 's/\\$//' -e '1s/^[^:]*://' "$depfile" | tr -s ' \t' '\n\n' | sed '/^$/d')
{
  for arg in "${args[@]}"; do
    printf '%s\n' "${arg//"$root"/<root>}"
  done
  while IFS= read -r line; do
    printf '%s\n' "${line//"$root"/<root>}"
  done < <(xargs -d '\n' sha256sum <<<"$inputs")
} | sha256sum | cut -d' ' -f1 >"$out.sum.tmp"
mv -f "$out.sum.tmp" "$out.sum"
