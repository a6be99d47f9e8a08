#!/usr/bin/env bash
# Writes the small synthetic ".wmv" movies of the movie decoder's tests with
# FFmpeg's wmv2 encoder and asf muxer (installs Debian's ffmpeg when missing).
#
# Every frame shows 8 blocks, 4 across and 2 down: block b (left to right,
# top row first) is light (luma 235) when bit b of the frame number is set,
# else dark (luma 16); chroma is neutral. So frame k can be read back from
# any decoded picture within the codec's tolerance.
#
#   scripts/make_test_movies.sh                      the committed set, into tests/data/movies
#   scripts/make_test_movies.sh OUT W H RATE FRAMES [video|audio|audio-only|undecodable]
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v ffmpeg >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ffmpeg >/dev/null
fi

# make OUT W H RATE FRAMES KIND
make() {
  local out=$1 w=$2 h=$3 rate=$4 frames=$5 kind=${6:-video}
  local bw=$((w / 4)) bh=$((h / 2))
  local blocks="geq=lum='if(bitand(N\,pow(2\,floor(X/${bw})+4*floor(Y/${bh})))\,235\,16)':cb=128:cr=128"
  local seconds
  seconds=$(python3 -c "from fractions import Fraction as F; print(float(F($frames) / F('$rate')))")
  local args=(-hide_banner -loglevel error -y -fflags +bitexact)
  case $kind in
    video)
      args+=(-f lavfi -i "color=c=black:s=${w}x${h}:r=${rate},format=yuv420p,${blocks}" -frames:v "$frames"
        -c:v wmv2 -q:v 2 -g 12 -an) ;;
    audio)
      args+=(-f lavfi -i "color=c=black:s=${w}x${h}:r=${rate},format=yuv420p,${blocks}"
        -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=${seconds}" -frames:v "$frames"
        -c:v wmv2 -q:v 2 -g 12 -c:a wmav2 -b:a 32k -ac 1) ;;
    undecodable)
      # Another codec's frames under the wmv2 label: the decoder rejects every one.
      local tmp
      tmp=$(mktemp --suffix=.wmv)
      ffmpeg -hide_banner -loglevel error -y -fflags +bitexact -f lavfi \
        -i "color=c=black:s=${w}x${h}:r=${rate},format=yuv420p,${blocks}" -frames:v "$frames" \
        -c:v mpeg4 -flags:v +bitexact -f asf "$tmp"
      python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d.replace(b'M4S2', b'WMV2'))" \
        "$tmp" "$out"
      rm -f "$tmp"
      echo "$out: $(stat -c %s "$out") bytes"
      return ;;
    audio-only)
      args+=(-f lavfi -i "sine=frequency=440:sample_rate=22050:duration=${seconds}" -c:a wmav2 -b:a 32k -ac 1 -vn) ;;
    *) echo "unknown kind: $kind" >&2; exit 2 ;;
  esac
  ffmpeg "${args[@]}" -flags:v +bitexact -f asf "$out"
  echo "$out: $(stat -c %s "$out") bytes"
}

if [ $# -ge 5 ]; then
  make "$@"
  exit 0
fi

dir=tests/data/movies
mkdir -p "$dir"
make "$dir/blocks_64x48_30fps.wmv" 64 48 30 24 video
make "$dir/blocks_96x64_25fps_audio.wmv" 96 64 25 20 audio
make "$dir/tone_only.wmv" 64 48 30 20 audio-only
make "$dir/undecodable_40.wmv" 64 48 30 40 undecodable
