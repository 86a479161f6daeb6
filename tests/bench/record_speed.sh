#!/usr/bin/env bash
# How long vgarun takes to record the whole intro, beside a plain run of it, in one go: each
# case timed by /usr/bin/time, the cases taken in turn round after round (so that a machine
# busy with something else slows them alike), then per case the fastest and the median wall
# time, the CPU time (user + system, median), the peak memory and the file's size.
#   tests/bench/record_speed.sh [BUILD_DIR] [ROUNDS]   (default build-release, 3 rounds)
# Builds nothing: measure a Release build (cmake -B build-release -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
build=$(realpath "${1:-build-release}")
rounds=${2:-3}
vgarun=$build/bin/vgarun
[ -x "$vgarun" ] || { echo "no $vgarun: build vgarun first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

names=("plain run" "APNG" "MP4" "MP4 1440x1080")
args=("" "--record intro.png" "--record intro.mp4" "--record intro-1080.mp4 --record-scale 1080")
files=("" intro.png intro.mp4 intro-1080.mp4)
if ! command -v ffmpeg >/dev/null; then
  echo "(no ffmpeg: the MP4 cases are left out)"
  names=("${names[@]:0:2}")
fi

echo "vgarun intro on $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds"
for ((r = 1; r <= rounds; r++)); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    /usr/bin/time -f "%e %U %S %M" -o "time-$i-$r" "$vgarun" intro ${args[$i]} 2>/dev/null
    [ -n "${files[$i]}" ] && stat -c %s "${files[$i]}" > "size-$i"
  done
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-15s %9s %9s %9s %10s %12s\n' case "fastest" "median" "CPU" "peak RSS" "file"
for i in "${!names[@]}"; do
  fastest=$(cat "time-$i"-* | awk '{print $1}' | sort -g | head -1)
  med=$(cat "time-$i"-* | awk '{print $1}' | median)
  cpu=$(cat "time-$i"-* | awk '{print $2 + $3}' | median)
  rss=$(cat "time-$i"-* | awk '{print $4}' | sort -g | tail -1)
  size=-
  [ -f "size-$i" ] && size=$(awk '{printf "%.2f MB", $1 / 1e6}' "size-$i")
  printf '%-15s %7.2f s %7.2f s %7.2f s %7.1f MB %12s\n' "${names[$i]}" "$fastest" "$med" "$cpu" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$size"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
