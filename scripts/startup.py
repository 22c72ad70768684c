#!/usr/bin/env python3
"""Start-up, peak memory and idle CPU of build/brewfen beside a bare SDL2 window.

Runs build/brewfen_barewindow (an SDL2 window with a GL 3.3 core context that
clears and presents, nothing else) and build/brewfen in turn, --runs times
each, interleaved, on the X display in DISPLAY, and prints for each:
  window   launch until its window is shown (mapped)
  picture  launch until the window shows anything but black
  ready    launch until the bare window shows its colour, or the game its title
  idle     whole-process CPU (every thread) in cores, over --idle seconds on
           the ready screen; for the game also with its window unmapped
  peak     the largest resident set (VmHWM) up to the end of the idle time
Medians, the game's ratios to the bare window, and the load average before
and after. Needs xdotool and ImageMagick's import. Usage, from the checkout:
  DISPLAY=:46 scripts/startup.py [--runs 3] [--idle 5]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICKS = os.sysconf("SC_CLK_TCK")


def pixel(x, y):
    """The root window's pixel at (x, y) as (r, g, b), or None."""
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True)
    return tuple(out.stdout[:3]) if len(out.stdout) >= 3 else None


def window_id(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15, count every thread of the process.
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def idle_cores(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


# The window's title, the test for "ready" on the centre-top pixel's colour,
# and the program.
PROGRAMS = {
    "bare": ("Bare window", lambda p: p == (51, 102, 153), "build/brewfen_barewindow"),
    # The title's lettering is orange at (400, 215).
    "game": ("Brewfen", lambda p: p[0] > 200 and p[1] > 150 and p[2] < 120, "build/brewfen"),
}
READY_SPOT = {"bare": (640, 360), "game": (400, 215)}


def measure(kind, idle, timeout=60.0):
    title, ready_test, program = PROGRAMS[kind]
    folder = tempfile.mkdtemp(prefix="brewfen-startup-")
    env = dict(os.environ, XDG_DATA_HOME=folder + "/data", XDG_CONFIG_HOME=folder + "/config")
    env.setdefault("ALSOFT_DRIVERS", "null")
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(ROOT, program)], cwd=ROOT, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    result = {"window": None, "picture": None, "ready": None}
    wid = None
    try:
        while time.monotonic() - start < timeout and result["ready"] is None:
            now = time.monotonic() - start
            if wid is None:
                wid = window_id(title)
                if wid is not None:
                    result["window"] = now
            if wid is not None:
                centre = pixel(640, 360)
                if result["picture"] is None and centre is not None and centre != (0, 0, 0):
                    result["picture"] = time.monotonic() - start
                spot = centre if kind == "bare" else pixel(*READY_SPOT[kind])
                if spot is not None and ready_test(spot):
                    result["ready"] = time.monotonic() - start
                    if result["picture"] is None:
                        result["picture"] = result["ready"]
            time.sleep(0.01)
        if result["ready"] is None:
            raise RuntimeError(f"{kind}: not ready within {timeout} s")
        time.sleep(1.0)
        result["idle"] = idle_cores(proc.pid, idle)
        if kind == "game":
            subprocess.run(["xdotool", "windowunmap", wid])
            time.sleep(0.5)
            result["hidden"] = idle_cores(proc.pid, idle)
            subprocess.run(["xdotool", "windowmap", wid])
        result["peak"] = peak_mib(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return result


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=5.0)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set")
    before = loadavg()
    runs = {"bare": [], "game": []}
    for i in range(args.runs):
        # Interleaved, each first in turn.
        order = ["bare", "game"] if i % 2 == 0 else ["game", "bare"]
        for kind in order:
            r = measure(kind, args.idle)
            runs[kind].append(r)
            extra = f" hidden {r['hidden']:.3f}" if "hidden" in r else ""
            print(f"run {i + 1} {kind}: window {r['window']:.2f} s, picture {r['picture']:.2f} s, "
                  f"ready {r['ready']:.2f} s, idle {r['idle']:.3f} cores{extra}, peak {r['peak']:.0f} MiB",
                  flush=True)
    after = loadavg()

    def med(kind, key):
        return statistics.median(r[key] for r in runs[kind])

    print(f"\nMedians of {args.runs} interleaved runs; load average {before} before, {after} after")
    print("| What | Bare window | Game | Game / bare |")
    print("| --- | --- | --- | --- |")
    for key, label, unit in (("ready", "Launch to the first frame (bare) / the title (game)", "s"),
                             ("picture", "Launch to the first picture", "s"),
                             ("idle", "Idle on the first screen, whole-process CPU", "cores"),
                             ("peak", "Peak memory (VmHWM)", "MiB")):
        b, g = med("bare", key), med("game", key)
        print(f"| {label} | {b:.3f} {unit} | {g:.3f} {unit} | {g / b if b else float('nan'):.2f} |")
    # Both are bounded below by the polling's own delay (screenshots on a loaded machine).
    shown = {k: statistics.median(r["picture"] - r["window"] for r in runs[k]) for k in runs}
    print(f"| First picture after the window was shown | {shown['bare']:.3f} s | {shown['game']:.3f} s | |")
    print(f"| Game: idle with its window unmapped | | {med('game', 'hidden'):.3f} cores | |")


if __name__ == "__main__":
    main()
