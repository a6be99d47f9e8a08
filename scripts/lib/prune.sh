# Disk kept by a run (sourced by the build and test scripts). With
# VAVODO_PRUNE_BUILDS set (.ci/run sets it), a build folder keeps only what a
# later phase reads: `prune_objects FOLDER` after its build deletes the
# objects, archives and precompiled headers (the tests run the programs),
# `prune_programs FOLDER` after its last use deletes the programs and
# libraries too. A developer's folders keep everything, for the next
# incremental build.
prune_objects() {
  [ -n "${VAVODO_PRUNE_BUILDS:-}" ] || return 0
  find "$1" -type f \( -name '*.o' -o -name '*.obj' -o -name '*.a' -o -name '*.gch' -o -name '*.pch' \) -delete
}
prune_programs() {
  [ -n "${VAVODO_PRUNE_BUILDS:-}" ] || return 0
  prune_objects "$1"
  find "$1" -type f \( -perm -u+x -o -name '*.exe' -o -name '*.dll' -o -name '*.so' \) -size +1M -delete
}
