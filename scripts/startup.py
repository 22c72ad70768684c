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
The game's other two idle screens are reached as a player would, in runs of
their own interleaved with the others, with the content notice's answer
kept in the settings (so the title shows the witch choice and "Play"):
  pause    "Play", then P on the empty board, once the board's lines are gone
  win      "Play", then the debug window (`) and "Load state" of slot 0, a
           state this script writes at wave 16 (every wave cleared); the
           debug window is closed again and the lines left to fade
Then --whole runs (default 1) of the game played through as a player could:
"I'm over 18", "Play", twelve "Give $10k" from the debug window, 25 Rapid
Magic towers on the map's middle each raised to damage 5, fire rate 5 and
range 1 through the "Selected:" window, x10 and the debug window's "Go to
level" 16, the win screen, and on until the music (153.6 s) has been heard
through from the title on; its VmHWM at the end against the bare window's.
Medians, the game's ratios to the bare window, and the load average before
and after. Needs xdotool and ImageMagick's import. Usage, from the checkout:
  DISPLAY=:46 scripts/startup.py [--runs 3] [--idle 5] [--screens pause,win] [--whole 1]
Run it as the target machine would, for example under two cores:
  taskset -c 0,1 env LP_NUM_THREADS=2 scripts/startup.py
"""
import argparse
import os
import statistics
import struct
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


def pixels(points):
    """The root window's pixels at the points, from one screenshot of the box holding them (None when unread)."""
    x0, y0 = min(x for x, _ in points), min(y for _, y in points)
    w, h = max(x for x, _ in points) - x0 + 1, max(y for _, y in points) - y0 + 1
    out = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x0}+{y0}", "-depth", "8", "rgb:-"],
                         capture_output=True)
    if len(out.stdout) < w * h * 3:
        return [None] * len(points)
    return [tuple(out.stdout[((y - y0) * w + x - x0) * 3:][:3]) for x, y in points]


def crop(x, y, w, h):
    """The root window's pixels in a box, as a list of (r, g, b) rows."""
    out = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True).stdout
    if len(out) < w * h * 3:
        return None
    return [[tuple(out[(j * w + i) * 3:(j * w + i) * 3 + 3]) for i in range(w)] for j in range(h)]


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


# Every run's XDG folders go under one folder, removed when the script ends.
TEMP_ROOT = None


def launch(program, folder=None):
    """The program started from the checkout with XDG folders of its own, so no player file is touched."""
    folder = folder or tempfile.mkdtemp(prefix="run-", dir=TEMP_ROOT)
    env = dict(os.environ, XDG_DATA_HOME=folder + "/data", XDG_CONFIG_HOME=folder + "/config")
    env.setdefault("ALSOFT_DRIVERS", "null")
    return subprocess.Popen([os.path.join(ROOT, program)], cwd=ROOT, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def measure(kind, idle, timeout=60.0):
    title, ready_test, program = PROGRAMS[kind]
    start = time.monotonic()
    proc = launch(program)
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
                # Both programs' spots in one screenshot, so that each poll costs both the same.
                centre, spot = pixels([(640, 360), READY_SPOT["game"]])
                if result["picture"] is None and centre is not None and centre != (0, 0, 0):
                    result["picture"] = time.monotonic() - start
                if kind == "bare":
                    spot = centre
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
        stop(proc)
    return result


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], capture_output=True)


def move_pointer(x, y):
    # A warp makes no motion the GUI sees: a one-pixel move there and back does.
    xdo("mousemove", x, y)
    xdo("mousemove_relative", "--", 1, 0)
    xdo("mousemove_relative", "--", -1, 0)


def click(x, y, rest=0.12):
    move_pointer(x, y)
    time.sleep(rest)
    xdo("mousedown", 1)
    time.sleep(0.06)
    xdo("mouseup", 1)
    time.sleep(0.06)


def hold_key(key, seconds=0.3):
    xdo("keydown", key)
    time.sleep(seconds)
    xdo("keyup", key)


def wait_for(test, what, proc, timeout=60.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError(f"the game ended while waiting for {what}")
        if test():
            return
        time.sleep(0.05)
    raise RuntimeError(f"no {what} within {timeout} s")


def near(p, rgb, tolerance=12):
    return p is not None and all(abs(a - b) <= tolerance for a, b in zip(p, rgb))


# Places the game's windows put their widgets (tests/testutil_program.h).
OVER_EIGHTEEN, PLAY = (519, 487), (578, 605)
GIVE_MONEY, GO_TO_LEVEL_FIELD, GO = (103, 211), (150, 381), (371, 381)
SPEED_X10 = (276, 308)
UPGRADES = ((48, 568, 5), (140, 568, 5), (245, 568, 1))  # damage, fire rate, range
# The whole-game tests' defence cells (tests/gamedefence.h), all Rapid Magic.
DEFENCE = ((12, 8), (12, 10), (12, 12), (12, 6), (12, 13), (14, 8), (13, 6), (12, 11), (12, 7), (16, 8),
           (15, 6), (18, 8), (17, 6), (10, 7), (10, 9), (10, 11), (14, 10), (14, 12), (10, 13), (20, 8),
           (19, 6), (22, 8), (21, 6), (10, 5), (14, 14))
MUSIC_SECONDS = 153.6
# Between a move and its press while building: more than a frame of the
# loaded two-core machine, where waves play on meanwhile (at 0.08 s some
# upgrades went unseen there and wave 15 was lost).
STEP_REST = 0.25


def whole_run(timeout=180.0):
    """Peak VmHWM of one game played from the title to the win screen with the music heard through."""
    start = time.monotonic()
    proc = launch(PROGRAMS["game"][2])
    result = {}
    try:
        wait_for(lambda: PROGRAMS["game"][1](pixel(*READY_SPOT["game"]) or (0, 0, 0)), "title", proc, 60)
        # The music starts with the title.
        title = time.monotonic()
        click(*OVER_EIGHTEEN)
        time.sleep(0.5)
        click(*PLAY)
        # Play: the map covers the title's dark ground.
        wait_for(lambda: not near(pixel(1000, 100), (10, 10, 10), 3), "play", proc, 60)
        time.sleep(0.5)
        hold_key("grave")
        time.sleep(0.8)
        for _ in range(12):
            click(*GIVE_MONEY, rest=0.05)
        hold_key("grave")
        time.sleep(0.5)
        hold_key("q")
        for column, row in DEFENCE:
            click(column * 40 + 20, row * 40 + 20, rest=STEP_REST)
            # The new tower is selected: its upgrades act on the press.
            for x, y, times in UPGRADES:
                for _ in range(times):
                    click(x, y, rest=STEP_REST)
        # A right click puts the choice back, so no stray click builds.
        xdo("click", 3)
        click(*SPEED_X10)
        hold_key("grave")
        time.sleep(0.8)
        click(*GO_TO_LEVEL_FIELD)
        xdo("key", "ctrl+a")
        xdo("type", "16")
        time.sleep(0.3)
        click(*GO)
        result["play"] = time.monotonic() - title
        # The win screen's ground fills the corner.
        wait_for(lambda: near(pixel(5, 5), (17, 17, 17), 2), "win screen", proc, timeout)
        result["won"] = time.monotonic() - title
        left = title + MUSIC_SECONDS + 3.0 - time.monotonic()
        if left > 0:
            time.sleep(left)
        if proc.poll() is not None:
            raise RuntimeError("the game ended on the win screen")
        result["seconds"] = time.monotonic() - start
        result["peak"] = peak_mib(proc.pid)
    finally:
        stop(proc)
    return result


# Places the game fixes (tests/testutil_program.h): the title's "Play" with
# the answer kept, the debug window's title bar and its "Load state".
PLAY_BUTTON = (578, 544)
DEBUG_TITLE_BAR = (100, 69)
LOAD_STATE_BUTTON = (105, 353)
# Where the pointer rests while idle: over no window on either screen.
RESTING = (1000, 160)


def gui_blue(p, least=100):
    return p is not None and p[2] >= least and p[2] > p[0] + 50


def hold_key_until(key, test, what):
    # A key let go within one frame is no press: each try holds it longer.
    hold = 0.3
    while hold < 4.0:
        if test():
            return
        hold_key(key, hold)
        end = time.monotonic() + 10.0
        while time.monotonic() < end:
            if test():
                return
            time.sleep(0.1)
        hold *= 2
    raise RuntimeError(f"{what} not shown after holding {key}")


def save_format_version():
    with open(os.path.join(ROOT, "src/game/sim/saves.h")) as f:
        for line in f:
            if "saveFormatVersion =" in line:
                return int(line.split("=")[1].strip().rstrip(";"))
    raise RuntimeError("no saveFormatVersion in src/game/sim/saves.h")


def won_state():
    """A game save as the debug window's "Save state" writes it, at wave 16."""
    def tag(text):
        return text.encode() + b"\0"

    def number(value):
        return struct.pack("<i", value)

    return (tag("Version") + number(save_format_version()) + tag("Wave Number") + number(16) + tag("Money") +
            number(1000) + tag("Tower Count") + number(0) + tag("All Done"))


def state_folder(data_home):
    # As the game picks it: the checkout's own unless that cannot be written.
    own = os.path.join(ROOT, "assets")
    if os.access(own, os.W_OK):
        return os.path.join(own, "states")
    return os.path.join(data_home, "brewfen", "states")


def paused_notice():
    # The notice's cream letters over the fen (as tests/win_binarywaveaids.cpp
    # reads them), some 250 pixels of "Paused".
    box = crop(620, 200, 280, 100)
    if box is None:
        return False
    cream = sum(1 for row in box for c in row
                if c[0] > 235 and c[1] > 215 and 170 < c[2] < 230 and c[0] - c[2] > 20)
    return cream > 100


def win_ground():
    return pixel(10, 10) == (17, 17, 17) and pixel(1000, 100) == (17, 17, 17)


def play_shown():
    corner, far = pixel(10, 10), pixel(1000, 100)
    return corner is not None and far is not None and max(corner) >= 20 and max(far) >= 20 and corner != (17, 17, 17)


def measure_screen(screen, idle, timeout=60.0):
    """Idle CPU on the pause or the win screen, reached as a player would."""
    folder = tempfile.mkdtemp(prefix="idle-", dir=TEMP_ROOT)
    data, config = folder + "/data", folder + "/config"
    os.makedirs(config + "/brewfen")
    with open(config + "/brewfen/settings.txt", "w") as f:
        f.write("ageAnswer over18\n")
    state_path, kept_state = None, None
    if screen == "win":
        states = state_folder(data)
        os.makedirs(states, exist_ok=True)
        state_path = os.path.join(states, "state0.sav")
        if os.path.exists(state_path):
            with open(state_path, "rb") as f:
                kept_state = f.read()
        with open(state_path, "wb") as f:
            f.write(won_state())
    proc = launch(PROGRAMS["game"][2], folder)
    try:
        wait_for(lambda: gui_blue(pixel(*PLAY_BUTTON), 80), "the title's Play", proc, timeout)
        click(*PLAY_BUTTON, rest=1.2)
        move_pointer(*RESTING)
        wait_for(play_shown, "play", proc, timeout)
        if screen == "pause":
            hold_key_until("p", paused_notice, "the pause")
        else:
            hold_key_until("grave", lambda: gui_blue(pixel(*DEBUG_TITLE_BAR)), "the debug window")
            click(*LOAD_STATE_BUTTON, rest=1.2)
            move_pointer(*RESTING)
            wait_for(win_ground, "the win screen", proc, timeout)
            # Closed, the win screen's ground shows where its title bar was.
            hold_key_until("grave", lambda: pixel(*DEBUG_TITLE_BAR) == (17, 17, 17), "the debug window closed")
        move_pointer(*RESTING)
        # The board's lines (a save, a load, the wave) show 4 s and fade 1 s.
        time.sleep(6.0)
        if screen == "pause" and not paused_notice():
            raise RuntimeError("the pause ended by itself")
        if screen == "win" and not win_ground():
            raise RuntimeError("the win screen went away")
        return {"idle": idle_cores(proc.pid, idle)}
    finally:
        stop(proc)
        if state_path:
            if kept_state is None:
                os.remove(state_path)
            else:
                with open(state_path, "wb") as f:
                    f.write(kept_state)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=5.0)
    parser.add_argument("--screens", default="pause,win",
                        help="the game's other idle screens to measure, of pause and win (none: \"\")")
    parser.add_argument("--whole", type=int, default=1, help="whole runs of the game (0: none)")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set")
    screens = [k for k in args.screens.split(",") if k]
    for k in screens:
        if k not in ("pause", "win"):
            sys.exit(f"unknown screen {k}")
    global TEMP_ROOT
    temp = tempfile.TemporaryDirectory(prefix="brewfen-startup-")
    TEMP_ROOT = temp.name
    before = loadavg()
    kinds = ["bare", "game"] + screens
    runs = {k: [] for k in kinds}
    for i in range(args.runs):
        # Interleaved, each first in turn.
        order = kinds[i % len(kinds):] + kinds[:i % len(kinds)]
        for kind in order:
            if kind in screens:
                r = measure_screen(kind, args.idle)
                runs[kind].append(r)
                print(f"run {i + 1} {kind}: idle {r['idle']:.3f} cores", flush=True)
                continue
            r = measure(kind, args.idle)
            runs[kind].append(r)
            extra = f" hidden {r['hidden']:.3f}" if "hidden" in r else ""
            print(f"run {i + 1} {kind}: window {r['window']:.2f} s, picture {r['picture']:.2f} s, "
                  f"ready {r['ready']:.2f} s, idle {r['idle']:.3f} cores{extra}, peak {r['peak']:.0f} MiB",
                  flush=True)
    wholes = []
    for i in range(args.whole):
        # The defence has little margin at wave 15: where in the waves' time
        # the clicks land decides it, so a drive now and then loses it and
        # the game waits on the lost wave's screen. One more try.
        try:
            r = whole_run()
        except RuntimeError as e:
            print(f"whole run {i + 1}: {e}; once more", flush=True)
            r = whole_run()
        wholes.append(r)
        print(f"whole run {i + 1}: built and sent on {r['play']:.0f} s after the title, won at {r['won']:.0f} s, "
              f"{r['seconds']:.0f} s in all, peak {r['peak']:.0f} MiB", flush=True)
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
    shown = {k: statistics.median(r["picture"] - r["window"] for r in runs[k]) for k in ("bare", "game")}
    print(f"| First picture after the window was shown | {shown['bare']:.3f} s | {shown['game']:.3f} s | |")
    print(f"| Game: idle with its window unmapped | | {med('game', 'hidden'):.3f} cores | |")
    labels = {"pause": "Idle on the pause (empty board)", "win": "Idle on the win screen"}
    for k in screens:
        b, g = med("bare", "idle"), med(k, "idle")
        print(f"| {labels[k]} | {b:.3f} cores | {g:.3f} cores | {g / b if b else float('nan'):.2f} |")
    if wholes:
        b, g = med("bare", "peak"), statistics.median(r["peak"] for r in wholes)
        print(f"| Peak memory over a whole run (VmHWM), {len(wholes)} run(s) | {b:.3f} MiB | {g:.3f} MiB | "
              f"+{g - b:.1f} MiB |")


if __name__ == "__main__":
    main()
