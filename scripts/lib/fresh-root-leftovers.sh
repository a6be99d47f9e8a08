#!/usr/bin/env bash
# The new roots of scripts/lib/fresh-root.sh, their owners and their removal,
# sourced by it; run alone, it removes the leftovers of a folder:
#   fresh-root-leftovers.sh DIR [UNMARKED_AGE]
#
# A root is a folder DIR/vavodo-fresh-root.XXXXXX. Its maker holds a lock on
# the file .vavodo-fresh-root-owner in it for as long as the maker lives
# (fresh_root_make; the command it runs in the root does not inherit it).
# A maker stopped hard (SIGKILL, a machine reset) leaves its root, and with
# a SIGKILL the root's mounts: /proc, the machine's /sys and /dev, the
# caches. A later run removes such a leftover (fresh_root_sweep) when its
# lock is free and no process has its root or working folder in it; a root
# without the file, made before there was one, only when it was last
# changed (its ctime) UNMARKED_AGE seconds ago or more (default: two hours,
# past CI's time limit), for its maker might live on. A root whose lock is
# held, or in which processes run, is left alone and named.
#
# Removal (fresh_root_remove) never reaches through a mount: the mounts at
# and under the root, from /proc/self/mountinfo, are first made slaves (an
# unmount below them then never travels to a mount they were bound from,
# such as the machine's /dev/pts), then unmounted deepest first, each with
# its children (umount -R), lazily when it is busy; the root is removed
# (rm --one-file-system) only once mountinfo shows none left under it, and
# is kept, with a message, otherwise. Needs root.

fresh_root_lock_name=vavodo-fresh-roots.lock
fresh_root_owner_name=.vavodo-fresh-root-owner

# fresh_root_mounts ROOT: the mount points at and under ROOT, deepest first.
fresh_root_mounts() {
  local root=$1 point depth
  while read -r point; do
    # mountinfo's octal escapes (\040 a space)
    if [[ $point == *\\* ]]; then point=$(printf '%b' "${point//\\/\\0}"); fi
    if [[ $point == "$root" || $point == "$root"/* ]]; then
      depth=${point//[^\/]/}
      printf '%d\t%s\n' "${#depth}" "$point"
    fi
  done < <(awk '{print $5}' /proc/self/mountinfo) | sort -t $'\t' -k1,1nr -k2,2r | cut -f2-
}

# fresh_root_unmount ROOT: no mount left at or under ROOT (status 1 if one is).
fresh_root_unmount() {
  local root=$1 point pass
  local -a points
  mapfile -t points < <(fresh_root_mounts "$root")
  for point in "${points[@]}"; do
    if ! mount --make-rslave "$point" 2>/dev/null && fresh_root_mounts "$point" | grep -qxF -- "$point"; then
      echo "fresh-root: cannot make $point a slave mount; not unmounting under $root" >&2
      return 1
    fi
  done
  # A pass per layer of mounts stacked on one point.
  for ((pass = 0; pass < 8 && ${#points[@]}; pass++)); do
    for point in "${points[@]}"; do
      umount -R "$point" 2>/dev/null || umount -R -l "$point" 2>/dev/null || true
    done
    mapfile -t points < <(fresh_root_mounts "$root")
  done
  ((${#points[@]} == 0))
}

# fresh_root_remove ROOT: unmounts everything under ROOT, then removes it;
# keeps it (status 1) if a mount is left.
fresh_root_remove() {
  local root=$1 left
  if ! fresh_root_unmount "$root"; then
    left=$(fresh_root_mounts "$root" | tr '\n' ' ')
    echo "fresh-root: mounts are left under $root (${left% }); not removing it" >&2
    return 1
  fi
  # Checked once more just before: rm alone would cross a bind mount of the
  # same file system.
  if [[ -n $(fresh_root_mounts "$root") ]]; then
    echo "fresh-root: a mount came under $root; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system -- "$root"
}

# fresh_root_users ROOT: the processes whose root or working folder is in ROOT.
fresh_root_users() {
  local root=$1 proc target
  while IFS=$'\t' read -r proc target; do
    if [[ $target == "$root" || $target == "$root"/* ]]; then echo "${proc#/proc/}"; fi
  done < <(find /proc -mindepth 2 -maxdepth 2 -path '/proc/[0-9]*' \( -name root -o -name cwd \) \
    -printf '%h\t%l\n' 2>/dev/null) | sort -un
}

# fresh_root_make DIR: a new root in DIR, its path in $fresh_root, its owner
# lock held by this shell on the descriptor $fresh_root_owner. Made under
# DIR's lock, which sweeps take too: no sweep sees a root before its lock is.
fresh_root_make() {
  local dir=$1 lock
  exec {lock}>>"$dir/$fresh_root_lock_name"
  flock "$lock"
  fresh_root=$(mktemp -d "$dir/vavodo-fresh-root.XXXXXX")
  exec {fresh_root_owner}>"$fresh_root/$fresh_root_owner_name"
  flock -n "$fresh_root_owner"
  echo "made by process $$ at $(date -u +%FT%TZ)" >&"$fresh_root_owner"
  exec {lock}>&-
}

# fresh_root_sweep DIR [UNMARKED_AGE]: removes DIR's leftover roots (see
# the top). Status 1 if one could not be removed.
fresh_root_sweep() {
  local dir=$1 age=${2:-7200} lock root owner fd users now rc=0 i
  local -a claimed=() fds=()
  [[ -d $dir ]] || return 0
  dir=$(realpath -e "$dir")
  exec {lock}>>"$dir/$fresh_root_lock_name"
  flock "$lock"
  now=$(date +%s)
  for root in "$dir"/vavodo-fresh-root.??????; do
    if [[ ! -d $root || -L $root || $(stat -c %u "$root") != "$EUID" ]]; then continue; fi
    owner=$root/$fresh_root_owner_name
    if [[ -L $owner ]]; then continue; fi
    if [[ -f $owner ]]; then
      exec {fd}<"$owner" || continue
      if ! flock -n "$fd"; then
        echo "fresh-root: $root is in use (its owner file is locked: $(tail -n 1 "$owner" | head -c 200)); left alone" >&2
        exec {fd}<&-
        continue
      fi
    elif (($(stat -c %Z "$root") > now - age)); then
      echo "fresh-root: $root has no owner file and changed less than $age s ago (a run of an earlier" \
        "fresh-root.sh may be making it); left alone" >&2
      continue
    else
      # Claimed for this sweep, so that another one leaves it.
      exec {fd}>>"$owner" || continue
      flock -n "$fd" || { exec {fd}>&-; continue; }
    fi
    users=$(fresh_root_users "$root" | tr '\n' ' ')
    if [[ -n $users ]]; then
      echo "fresh-root: $root has no live owner, but processes run in it (${users% }); left alone" >&2
      exec {fd}<&-
      continue
    fi
    echo "being removed by process $$ since $(date -u +%FT%TZ), its owner gone" >>"$owner" 2>/dev/null || true
    claimed+=("$root") fds+=("$fd")
  done
  exec {lock}>&-
  for i in "${!claimed[@]}"; do
    echo "fresh-root: removing the leftover root ${claimed[i]} (its maker is gone)" >&2
    fresh_root_remove "${claimed[i]}" || rc=1
    fd=${fds[i]}
    exec {fd}<&-
  done
  return $rc
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  # As fresh-root.sh calls it: a root that vanishes meanwhile ends no sweep.
  set -uo pipefail
  (($# >= 1 && $# <= 2)) || { echo "usage: fresh-root-leftovers.sh DIR [UNMARKED_AGE]" >&2; exit 2; }
  fresh_root_sweep "$@"
fi
