#!/usr/bin/env bash
# Prints a deb822 "deb-src" stanza for the release this machine runs, taken
# from the binary archive its package configuration already names (the first
# one that serves the release's own suite): same URIs, keys and components,
# suites limited to the release and its updates. Fails when none is found.
set -euo pipefail
. /etc/os-release
release=${VERSION_CODENAME:?no release code name in /etc/os-release}

from_deb822() {
  awk -v rel="$release" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " rel " ") && uris != "") {
        out = "Types: deb-src\nURIs: " uris "\nSuites:"
        n = split(suites, s, " ")
        for (i = 1; i <= n; i++) if (s[i] == rel || s[i] == rel "-updates") out = out " " s[i]
        out = out "\nComponents: " comps
        if (signed != "") out = out "\nSigned-By: " signed
        print out; found = 1; exit
      }
      types = suites = uris = comps = signed = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    { key = $1; sub(/:$/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val) }
    key == "Types" { types = val } key == "Suites" { suites = val } key == "URIs" { uris = val }
    key == "Components" { comps = val } key == "Signed-By" { signed = val }
    END { if (!found) flush(); exit found ? 0 : 1 }
  ' "$@"
}

from_one_line() {
  # deb [options] URI suite components...
  awk -v rel="$release" '
    $1 == "deb" {
      i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == rel) {
        printf "Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents:", $i, rel, rel
        for (j = i + 2; j <= NF; j++) printf " %s", $j
        printf "\n"; found = 1; exit
      }
    }
    END { exit found ? 0 : 1 }
  ' "$@"
}

for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ "$(basename "$f")" != vavodo-deb-src.sources ] && from_deb822 "$f" && exit 0
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && from_one_line "$f" && exit 0
done
exit 1
