# The base of scripts/lib/fresh-root.sh's roots: mmdebstrap installed on the
# machine at first use, then the base root made from the machine's own
# package sources once and kept as a tarball. Sourced.
#
# Calls started together on a new machine: one installs mmdebstrap and makes
# the base while the others wait for it (the machine's package lock is one
# for all, and two calls of one cache would write one partial tarball); apt
# itself waits for any other user of the package lock. Needs root.

# fresh_root_base CACHE RELEASE LOCKDIR: the base tarball for RELEASE in
# CACHE, made when missing, its path in $fresh_root_base; waits on the
# machine-wide lock in LOCKDIR. Status 2, said, when it cannot be had.
# (Called in a condition, where set -e does not act: each step is checked.)
fresh_root_base() {
  local setup status
  exec {setup}>>"$3/vavodo-fresh-root-setup.lock" && flock "$setup" ||
    { echo "fresh-root: cannot take the lock $3/vavodo-fresh-root-setup.lock" >&2; return 2; }
  fresh_root_base_locked "$1" "$2"
  status=$?
  exec {setup}>&-
  return "$status"
}

# The work of fresh_root_base, under its lock.
fresh_root_base_locked() {
  local cache=$1 release=$2 partial sources
  if ! command -v mmdebstrap >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=600 update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq mmdebstrap >/dev/null ||
      { echo "fresh-root: could not install mmdebstrap" >&2; return 2; }
  fi
  fresh_root_base=$cache/fresh-root-$release.tar
  [[ -s $fresh_root_base ]] && return 0
  # This machine's binary archives, one "deb URI SUITE COMPONENT" line each.
  mapfile -t sources < <(apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' | awk '$1 == "deb"' | sort -u)
  ((${#sources[@]})) ||
    { echo "fresh-root: no package archive in this machine's configuration (apt-get update?)" >&2; return 2; }
  partial=${fresh_root_base%.tar}.partial.tar  # mmdebstrap writes a tarball by the name's ending
  echo "-- making the base root for $release (once per machine)"
  mmdebstrap --variant=apt --include=ca-certificates,git,procps "$release" "$partial" "${sources[@]}" \
    >"$cache/mmdebstrap.log" 2>&1 && mv "$partial" "$fresh_root_base" ||
    { echo "fresh-root: could not make the base root (see $cache/mmdebstrap.log)" >&2; return 2; }
}
