#!/usr/bin/env bash
# Time to the first picture of appform and intro in a window (under Xvfb when no display is
# set) and in a terminal (a tmux pane), five runs each, measured by first_picture_probe.so.
#   tests/bench/first_picture.sh [BUILD_DIR]     (default build-release, as ./dev bench makes it)
set -euo pipefail
build=$(realpath "${1:-build-release}")
probe=$build/bench/libfirst_picture_probe.so
[ -f "$probe" ] || { echo "no $probe: build the benchmarks first" >&2; exit 2; }
scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  tmux -L first-picture kill-server 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

if [ -z "${DISPLAY:-}" ]; then
  exec 3<> "$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$scratch/display")"
fi

for program in appform intro; do
  for run in 1 2 3 4 5; do
    rm -f log
    FIRST_PICTURE_LOG=$scratch/log LD_PRELOAD=$probe timeout 2 "$build/bin/$program" </dev/null >/dev/null 2>&1 || true
    echo "$program, window, run $run: $(cat log 2>/dev/null || echo 'no picture')"
  done
done

tmux -L first-picture -f /dev/null new-session -d -x 100 -y 30 bash
# timeout --foreground: the program stays in the terminal's foreground process group, where it
# may set the terminal's mode (from a group of its own it would be stopped by SIGTTOU).
for program in appform intro; do
  for run in 1 2 3 4 5; do
    rm -f log
    tmux -L first-picture send-keys "env -u DISPLAY -u WAYLAND_DISPLAY FIRST_PICTURE_LOG=$scratch/log LD_PRELOAD=$probe timeout --foreground 2 $build/bin/$program; clear" Enter
    for _ in $(seq 40); do [ -s log ] && break; sleep 0.1; done
    sleep 2.2
    echo "$program, terminal, run $run: $(cat log 2>/dev/null || echo 'no picture')"
  done
done
