#!/usr/bin/env python3
"""What the terminal front-end puts on the line: the intro run in the terminal front-end at
80x25 and 250x70, printing the bytes of one run and the retraces that came late.

  tests/bench/terminal_bytes.py [BUILD_DIR] [--sizes 80x25,250x70] [--depths truecolor,256,16]
                                [--where pty,tmux]

pty:  the intro on a pseudo-terminal of that size whose other end this script reads as fast as
      it can, counting the bytes (a terminal that always keeps up).
tmux: the intro in a pane of that size of a private tmux server, with a client attached on a
      pseudo-terminal of the same size that this script drains (so tmux parses and redraws as
      it would for a user); the bytes are counted by `pipe-pane -O 'wc -c'`.

The colour depth is chosen through the environment as a user's terminal would: truecolor is
COLORTERM=truecolor, 256 is TERM=xterm-256color, 16 is TERM=xterm. Late retraces come from the
program's own VGA_STATS=1 line on standard error.
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

DEPTH_ENV = {
    "truecolor": {"TERM": "xterm-256color", "COLORTERM": "truecolor"},
    "256": {"TERM": "xterm-256color"},
    "16": {"TERM": "xterm"},
}


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def base_env(depth):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "TMUX", "TMUX_PANE", "NO_COLOR")}
    env.update(DEPTH_ENV[depth])
    env["VGA_STATS"] = "1"
    env["VGA_FRONTEND"] = "terminal"
    return env


def parse_stats(text):
    for line in reversed(text.splitlines()):
        if line.startswith("exit="):
            return dict(item.split("=", 1) for item in line.split())
    return {}


def controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def drain(fd, until, on_bytes=None):
    """Reads `fd` until it closes or `until()` holds; returns the byte count."""
    total = 0
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            total += len(chunk)
            if on_bytes:
                on_bytes(chunk)
        elif until():
            break
    return total


def run_in_pty(intro, cols, rows, depth):
    master, slave = pty.openpty()
    set_size(slave, cols, rows)
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen([intro], stdin=slave, stdout=slave, stderr=err, env=base_env(depth),
                                preexec_fn=controlling_terminal, close_fds=True)
        os.close(slave)
        total = drain(master, lambda: proc.poll() is not None)
        proc.wait()
        seconds = time.monotonic() - start
        os.close(master)
        err.seek(0)
        stats = parse_stats(err.read().decode(errors="replace"))
    return total, stats, seconds


def run_in_tmux(intro, cols, rows, depth, scratch):
    tmux = ["tmux", "-L", "terminal-bytes-%d" % os.getpid(), "-f", "/dev/null"]
    env = base_env(depth)
    for name in ("bytes", "stats", "done"):
        path = os.path.join(scratch, name)
        if os.path.exists(path):
            os.remove(path)
    # The pane waits for the client to be attached (the file 'go') before it starts the intro.
    go = os.path.join(scratch, "go")
    if os.path.exists(go):
        os.remove(go)
    exports = " ".join("%s=%s" % (k, v) for k, v in DEPTH_ENV[depth].items())
    script = ("while [ ! -e go ]; do sleep 0.05; done; "
              "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM %s VGA_STATS=1 VGA_FRONTEND=terminal '%s' 2>stats; "
              "sleep 0.5; touch done; exec sleep 600" % (exports, intro))
    tmux_env = {k: v for k, v in env.items() if k not in ("TMUX", "TMUX_PANE")}
    subprocess.run(tmux + ["start-server", ";", "set-option", "-s", "escape-time", "10", ";",
                           "new-session", "-d", "-s", "bench", "-x", str(cols), "-y", str(rows),
                           "-c", scratch, "sh", "-c", script], check=True, env=tmux_env)
    subprocess.run(tmux + ["set-option", "-g", "status", "off", ";",
                           "pipe-pane", "-O", "-t", "bench", "wc -c > '%s'" % os.path.join(scratch, "bytes")],
                   check=True, env=tmux_env)
    # A client on a terminal of the same size, drained by this script as a fast terminal would.
    master, slave = pty.openpty()
    set_size(slave, cols, rows)
    client_env = dict(tmux_env)
    client_env["TERM"] = "xterm-256color"
    client_env["COLORTERM"] = "truecolor"
    client = subprocess.Popen(tmux + ["attach", "-t", "bench"], stdin=slave, stdout=slave, stderr=slave,
                              env=client_env, preexec_fn=controlling_terminal, close_fds=True)
    os.close(slave)
    deadline = time.monotonic() + 1.0
    drain(master, lambda: time.monotonic() > deadline)
    open(go, "w").close()
    start = time.monotonic()
    done = os.path.join(scratch, "done")
    client_bytes = drain(master, lambda: os.path.exists(done) or time.monotonic() - start > 120)
    seconds = time.monotonic() - start - 0.5
    subprocess.run(tmux + ["pipe-pane", "-t", "bench"], env=tmux_env)  # closes wc's input
    for _ in range(50):
        if os.path.exists(os.path.join(scratch, "bytes")) and open(os.path.join(scratch, "bytes")).read().strip():
            break
        time.sleep(0.1)
    socket = subprocess.run(tmux + ["display-message", "-p", "#{socket_path}"], env=tmux_env,
                            capture_output=True, text=True).stdout.strip()
    subprocess.run(tmux + ["kill-server"], env=tmux_env)
    client.wait()
    if socket and os.path.exists(socket):
        os.remove(socket)
    os.close(master)
    with open(os.path.join(scratch, "bytes")) as f:
        total = int(f.read().split()[0])
    with open(os.path.join(scratch, "stats")) as f:
        stats = parse_stats(f.read())
    return total, stats, seconds, client_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--sizes", default="80x25,250x70")
    parser.add_argument("--depths", default="truecolor,256,16")
    parser.add_argument("--where", default="pty,tmux")
    args = parser.parse_args()
    intro = os.path.realpath(os.path.join(args.build, "bin", "intro"))
    if not os.access(intro, os.X_OK):
        sys.exit("no %s: build it first" % intro)
    where = args.where.split(",")
    if "tmux" in where and not shutil.which("tmux"):
        sys.exit("tmux is not installed")
    print("%-5s %-8s %-9s %14s %9s %5s %7s" % ("where", "size", "depth", "bytes", "retraces", "late", "seconds"))
    with tempfile.TemporaryDirectory() as scratch:
        for size in args.sizes.split(","):
            cols, rows = (int(v) for v in size.split("x"))
            for depth in args.depths.split(","):
                if "pty" in where:
                    total, stats, seconds = run_in_pty(intro, cols, rows, depth)
                    print("%-5s %-8s %-9s %14s %9s %5s %7.1f" % ("pty", size, depth, format(total, ","),
                                                                stats.get("retraces", "?"), stats.get("late", "?"),
                                                                seconds), flush=True)
                if "tmux" in where:
                    total, stats, seconds, _ = run_in_tmux(intro, cols, rows, depth, scratch)
                    print("%-5s %-8s %-9s %14s %9s %5s %7.1f" % ("tmux", size, depth, format(total, ","),
                                                                stats.get("retraces", "?"), stats.get("late", "?"),
                                                                seconds), flush=True)


if __name__ == "__main__":
    main()
