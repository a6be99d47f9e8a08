#!/usr/bin/env bash
# fresh-root.sh COMMAND...: runs COMMAND in a copy of this clone inside a new,
# minimal root of this machine's Debian release, made from the machine's own
# package sources, with nothing installed but the base system, git and
# certificates: whatever the command needs must come from the project's own
# install script, as on a new machine. The clone's tracked and new (not
# ignored) files go to /src in it, its ../shared to /shared; every file the
# command writes stays inside the root, but for the caches mounted in so that
# a warm run stays warm: the compiler cache, the fuzz targets' kept corpora,
# the Mesa shader cache; the packages downloaded before are linked into the
# root's own package folder (apt checks each against the archive's signed
# lists as ever) and the new ones kept for the next run. The base root is made once per machine
# (half a minute) and kept as a tarball; each call unpacks a new copy and
# removes it after, whatever the outcome. A call stopped too hard to do so
# (SIGKILL, a machine reset) leaves its root, mounts and all: the next call
# removes it first, once its maker is gone and nothing runs in it
# (scripts/lib/fresh-root-leftovers.sh; never by hand: rm -rf would go
# through the mounts into the machine's /dev and caches). Needs root;
# installs mmdebstrap on the machine at first use. Passes CI,
# GST_PLUGIN_FEATURE_RANK and every VAVODO_ variable in. Exit status:
# COMMAND's.
set -euo pipefail
(($#)) || { echo "usage: fresh-root.sh COMMAND..." >&2; exit 2; }
clone=$(cd "$(dirname "$0")/../.." && pwd)
. "$clone/scripts/lib/fresh-root-leftovers.sh"
. "$clone/scripts/lib/fresh-root-base.sh"
cache=$HOME/.cache/vavodo
mkdir -p "$cache"
. /etc/os-release
release=${VERSION_CODENAME:?no release code name in /etc/os-release}

roots=$(realpath -e "${TMPDIR:-/var/tmp}")
fresh_root_base "$cache" "$release" "$roots" || exit 2
base=$fresh_root_base

started=$(date +%s)
# The leftovers of calls stopped hard (a failure to remove one is said and
# does not stop this call), then this call's root, owned while it lives.
fresh_root_sweep "$roots" || true
fresh_root_make "$roots"
root=$fresh_root
cleanup() {
  # Whatever the command left running in the root ends first (a Wine server,
  # a display), then the mounts go, every one under the root (a test's too),
  # deepest first; the root is removed only when none is left, so that no
  # removal can reach through a mount into the machine.
  local pid
  for pid in /proc/[0-9]*; do
    [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  fresh_root_remove "$root" || true
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's own trust anchors beside Debian's (a network that inspects
# its traffic signs with one of them), as on every machine of its setup.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null 2>&1
fi
# The names every installed machine has for itself (the installer writes
# them; the bootstrap does not).
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
mount -t proc proc "$root/proc"
# Slaves: an unmount in the root never travels back to the machine's own.
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount -t tmpfs -o size=50% shm "$root/dev/shm"

mkdir -p "$root/src"
{ git -C "$clone" ls-files -z -co --exclude-standard; printf '.git\0'; } | tar -C "$clone" --null -T - -cf - | tar -C "$root/src" -xf -
if [[ -d $clone/../shared ]]; then
  mkdir -p "$root/shared" && cp -a "$clone/../shared/." "$root/shared/"
fi

ccache_dir=$(ccache --get-config cache_dir 2>/dev/null || true)
corpus=${VAVODO_FUZZ_CORPUS:-$cache/fuzz-corpus}
for pair in "${CCACHE_DIR:-${ccache_dir:-$HOME/.cache/ccache}}:/root/.cache/ccache" \
  "$corpus:/root/.cache/vavodo/fuzz-corpus" "$HOME/.cache/mesa_shader_cache:/root/.cache/mesa_shader_cache"; do
  host=${pair%%:*} inside=$root${pair#*:}
  mkdir -p "$host" "$inside"
  mount --bind "$host" "$inside"
done

# The packages downloaded before are linked in, not mounted: apt locks its
# folder for the whole install, and two runs at once would refuse each other.
packages=$cache/packages
mkdir -p "$packages"
cp -l "$packages"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || cp "$packages"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
keep_packages() {
  flock "$packages" cp -n -l "$root"/var/cache/apt/archives/*.deb "$packages/" 2>/dev/null || true
}

passed=(CI="${CI:-}" CCACHE_DIR=/root/.cache/ccache VAVODO_FRESH_ROOT_SECONDS=$(($(date +%s) - started)))
while IFS= read -r name; do passed+=("$name=${!name}"); done < <(compgen -e | grep -E '^(VAVODO_|GST_PLUGIN_FEATURE_RANK$)' | grep -Ev '^VAVODO_(FUZZ_CORPUS|PHASE_LOG|PHASE_OWNER|RUN_START|CCACHE_START|SKIP_LOG|RERUN_LOG|RERUN_OWNER|TEST_EXIT_FILE)$')
rc=0
# The owner lock stays with this script: what runs in the root holds it not.
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 "${passed[@]}" bash -c 'cd /src && "$@"' fresh-root "$@" {fresh_root_owner}<&- || rc=$?
keep_packages
# What a run leaves for a person to read after it comes back to the clone:
# the fuzz targets' findings and logs.
for kept in build-fuzz/fuzz-findings build-fuzz/fuzz-logs; do
  if [[ -d $root/src/$kept ]] && [[ -n $(ls -A "$root/src/$kept") ]]; then
    mkdir -p "$clone/$kept" && cp -a "$root/src/$kept/." "$clone/$kept/"
  fi
done
exit $rc
