#!/usr/bin/env bash
# Host CPU of the window front-end under Xvfb (no GPU there: the window scales on the CPU),
# side by side for one or more builds in one run: appform idle at its menu, and the intro
# from its start to its end.
#   tests/bench/window_cpu.sh BUILD_DIR [OTHER_BUILD_DIR ...]
# Environment: SCREEN, Xvfb's screen (default 1600x1200, where the window opens at 1440x1080;
# 1280x1024 gives 720x540); WINDOW, a size such as 960x720 the window is set to as soon as it
# opens (as a user resizing it would); IDLE_SECONDS, how long the menu is measured (default 20); ROUNDS,
# how many times the builds take turns (default 1; on a busy machine more rounds show the spread).
# Figures are user + system CPU time over wall time, in % of one core. "whole run" comes from
# /usr/bin/time; the menu's "idle" is the stretch after its fade, from /proc/PID/stat; Xvfb's
# own CPU over the same stretch stands beside each (the X server copies what the window draws).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [OTHER_BUILD_DIR ...]" >&2; exit 2; }
screen=${SCREEN:-1600x1200}
idle=${IDLE_SECONDS:-20}
rounds=${ROUNDS:-1}
for tool in Xvfb xdotool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb xdotool time)" >&2; exit 2; }
done
builds=()
for b in "$@"; do
  b=$(realpath "$b")
  [ -x "$b/bin/appform" ] && [ -x "$b/bin/intro" ] || { echo "no bin/appform and bin/intro in $b" >&2; exit 2; }
  builds+=("$b")
done

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"
exec 3<> "$scratch/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$scratch/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER VGA_SCALE VGA_FRONTEND
export XDG_CONFIG_HOME=$scratch/config  # no settings file

ticks=$(getconf CLK_TCK)
# CPU ticks (user + system) a process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now() { date +%s.%N; }
percent() { awk -v t="$1" -v s="$2" -v k="$ticks" 'BEGIN { printf "%.2f %%", 100 * t / k / s }'; }

# Starts $1 under /usr/bin/time; sets run_pid (time's), prog_pid (the program's) and window.
start() {
  rm -f time.txt
  /usr/bin/time -f '%e %U %S' -o time.txt "$1" </dev/null >out.txt 2>err.txt &
  run_pid=$!
  prog_pid=
  for _ in $(seq 100); do prog_pid=$(pgrep -P "$run_pid" || true); [ -n "$prog_pid" ] && break; sleep 0.05; done
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name "^$(basename "$1")\$" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window for $1: $(cat err.txt)" >&2; exit 1; }
  if [ -n "${WINDOW:-}" ]; then
    xdotool windowsize "$window" "${WINDOW%x*}" "${WINDOW#*x}"
    sleep 0.2
  fi
}
# The whole run's CPU from /usr/bin/time.
whole() { tail -1 time.txt | awk '{ printf "%.2f %%", 100 * ($2 + $3) / $1 }'; }

printf '%-34s %-10s | %-24s %-14s | %-24s\n' "build" "window" "appform menu, idle" "menu, whole" "intro, whole run"
printf '%-34s %-10s | %-11s %-12s %-14s | %-11s %-12s\n' "" "" "program" "Xvfb" "program" "program" "Xvfb"
for round in $(seq "$rounds"); do
for b in "${builds[@]}"; do
  # appform: the fade, then the menu waits for a key.
  start "$b/bin/appform"
  size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  sleep 5
  p0=$(cpu_ticks "$prog_pid"); x0=$(cpu_ticks "$xvfb_pid"); t0=$(now)
  sleep "$idle"
  p1=$(cpu_ticks "$prog_pid"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(now)
  kill -TERM "$prog_pid"
  wait "$run_pid" || true
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  menu_prog=$(percent $((p1 - p0)) "$seconds")
  menu_x=$(percent $((x1 - x0)) "$seconds")
  menu_whole=$(whole)

  # intro: to its end; a window that stays on the last screen is closed with a key.
  start "$b/bin/intro"
  x0=$(cpu_ticks "$xvfb_pid"); t0=$(now)
  for _ in $(seq 1200); do
    kill -0 "$prog_pid" 2>/dev/null || break
    if xdotool getwindowname "$window" 2>/dev/null | grep -q ended; then
      xdotool key --window "$window" space 2>/dev/null || true  # the release finds no window
      break
    fi
    sleep 0.05
  done
  wait "$run_pid" || true
  x1=$(cpu_ticks "$xvfb_pid"); t1=$(now)
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  printf '%-34s %-10s | %-11s %-12s %-14s | %-11s %-12s\n' "$b" "$size" "$menu_prog" "$menu_x" "$menu_whole" \
    "$(whole)" "$(percent $((x1 - x0)) "$seconds")"
done
done
