"""Saving as the disk and the session behave: a held key under kill -9, a disk slow to flush, a
storage folder that turned read-only at SIGTERM and at Ctrl+Q, the display going away right
after an edit, and what a killed write left behind.

The disk is the program's own, changed under it by disk_shim.c (compiled here, loaded with
LD_PRELOAD): the suite runs as root, for whom a folder without write permission is writable."""

import json
import os
import shutil
import signal
import subprocess
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers

SHIM_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "disk_shim.c")
BRANCHES, LEAVES = 24, 124  # with the root, 3,001 nodes
HELD_FOR = 2.5  # seconds of a held Tab before kill -9
REPEAT = 0.04  # the keyboard's autorepeat: 25 presses a second
SIGTERM_LIMIT = 5.0


def write_big_library(storage):
    root = node("中心", [node("枝 %d" % b, [node("叶 %d.%d" % (b, l)) for l in range(LEAVES)])
                        for b in range(BRANCHES)])
    records = [record("三千个念头", [root], 10)]
    os.makedirs(storage)
    with open(os.path.join(storage, "library.json"), "w", encoding="utf-8") as f:
        json.dump({"records": records, "active": records[0]["id"]}, f, ensure_ascii=False)
    return records


def node_count(session, step):
    return sum(1 for r in read_library(session, step)["records"] for _ in walk(r["roots"]))


class Disk:
    """The shim's switches: files in a control folder that it looks at on every call."""

    def __init__(self, session):
        self.control = os.path.join(session.work, "disk")
        os.makedirs(self.control)
        library = os.path.join(session.work, "disk_shim.so")
        done = subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, SHIM_SOURCE, "-ldl"],
                              capture_output=True)
        if done.returncode != 0:
            fail("building the disk shim", done.stderr.decode(errors="replace"))
        session.extra_env = {"LD_PRELOAD": library, "DISK_SHIM_FOLDER": session.storage,
                             "DISK_SHIM_CONTROL": self.control}
        # A sanitizer build wants its runtime first among the libraries; the shim comes first.
        sanitizer = os.environ.get("ASAN_OPTIONS")
        if sanitizer is not None:
            session.extra_env["ASAN_OPTIONS"] = sanitizer + ":verify_asan_link_order=0"

    def set(self, name, on):
        path = os.path.join(self.control, name)
        if on:
            open(path, "w").close()
        elif os.path.exists(path):
            os.remove(path)


def launch(s):
    shutil.rmtree(os.path.join(s.work, "cwd"), ignore_errors=True)
    s.start_program()
    s.focus(s.main)


def ended(s, step, within):
    try:
        return s.app.wait(within)
    except subprocess.TimeoutExpired:
        fail(step, "the program still ran %.1f s later" % within)


def standard_error(s):
    with open(os.path.join(s.work, "program.err"), "rb") as f:
        return f.read().decode(errors="replace")


def status_strip(s):
    """The pixels of the status line: the window's last rows right of the sidebar."""
    width, height, pixels = s.screenshot(s.main)
    top = height - 24
    return b"".join(pixels[3 * (y * width + 230):3 * (y * width + width // 2)]
                    for y in range(top, height))


def held_key_then_kill(s, leftover):
    step = s.step = "Tab held %.1f s on a 3,000-node map, then kill -9" % HELD_FOR
    launch(s)
    if os.path.exists(leftover):
        fail(step, "the launch left %s, which a killed save had left" % leftover)
    before = node_count(s, step)
    pressed = []
    started = time.monotonic()
    while time.monotonic() - started < HELD_FOR:
        s.x("xdotool", "key", "Tab")
        pressed.append(time.monotonic())
        time.sleep(max(0.0, started + len(pressed) * REPEAT - time.monotonic()))
    killed = time.monotonic()
    s.app.kill()
    s.app.wait()
    made = sum(1 for t in pressed if t < killed - 1.0)
    stored = node_count(s, step) - before
    if stored < made:
        fail(step, "library.json holds %d new nodes; %d were made more than a second before "
                   "the kill (%d in all)" % (stored, made, len(pressed)))
    return stored, len(pressed)


def slow_flush(s, disk):
    step = s.step = "a Tab while every flush takes 3 s"
    launch(s)
    saved = wait_steady(lambda: status_strip(s), step, "the status line did not settle")
    before = node_count(s, step)
    disk.set("slow", True)
    s.keys("Tab")
    tabbed = time.monotonic()
    time.sleep(max(0.0, tabbed + 0.7 - time.monotonic()))
    if status_strip(s) == saved:
        fail(step, "0.7 s after the Tab the status line still shows the saved text")
    if node_count(s, step) != before:
        fail(step, "the shim did not slow the write down")
    wait_for(lambda: node_count(s, step) == before + 1, step,
             "the new node did not reach library.json", timeout=20)
    # Once written, the same saved text again.
    wait_for(lambda: status_strip(s) == saved, step,
             "the status line did not show the saved text once the write landed")
    disk.set("slow", False)
    quit_program(Driver(s))


def read_only_at_sigterm(s, disk):
    step = s.step = "SIGTERM with the storage folder read-only"
    launch(s)
    before = read_library(s, step)
    disk.set("readonly", True)
    s.keys("Tab")
    time.sleep(0.2)
    asked = time.monotonic()
    s.app.send_signal(signal.SIGTERM)
    code = ended(s, step, SIGTERM_LIMIT + 2)
    took = time.monotonic() - asked
    disk.set("readonly", False)
    if took > SIGTERM_LIMIT:
        fail(step, "the program took %.1f s to end" % took)
    said = standard_error(s)
    if code != 1 or "有改动没能保存" not in said or "Read-only file system" not in said:
        fail(step, "it ended with status %s, saying %r on standard error" % (code, said[-400:]))
    if read_library(s, step) != before:
        fail(step, "library.json changed although nothing could be written")
    return took


def read_only_at_quit(s, disk):
    step = s.step = "Ctrl+Q with the storage folder read-only"
    d = Driver(s)
    launch(s)
    before = node_count(s, step)
    disk.set("readonly", True)
    s.keys("Tab")
    s.settle()
    s.keys("ctrl+q")
    alert = d.alert(step)
    time.sleep(0.3)
    if not Window.read(s, s.main.id) or not Window.read(s, s.main.id).mapped:
        fail(step, "the main window went while the alert asked")
    s.keys("Escape")
    d.gone(step, alert, "the alert")
    s.settle()  # alive, with the map
    if not Window.read(s, s.main.id).mapped:
        fail(step, "Escape did not return to the map")
    if node_count(s, step) != before:
        fail(step, "library.json changed on a read-only disk")
    disk.set("readonly", False)
    s.focus(s.main)
    s.keys("ctrl+s")
    wait_for(lambda: node_count(s, step) == before + 1, step,
             "Ctrl+S did not write the new node once the folder was writable")
    quit_program(d)


def display_ends(s):
    step = s.step = "the display ended 30 ms after a Tab"
    launch(s)
    before = node_count(s, step)
    s.keys("Tab")
    time.sleep(0.03)
    s.xvfb.kill()
    s.xvfb.wait()
    code = ended(s, step, WAIT)
    if code != 1:  # Qt's exit(1), not a crash on the way
        fail(step, "the program ended with status %s%s" % (code, s.tail()))
    if node_count(s, step) != before + 1:
        fail(step, "library.json holds %d nodes, not %d" % (node_count(s, step), before + 1))
    if hidden_entries(s.storage):
        fail(step, "the write was cut short: %s" % hidden_entries(s.storage))


def run(session):
    s = session
    write_big_library(s.storage)
    # What a save killed midway leaves: a hidden partial library file, as large as the library.
    leftover = os.path.join(s.storage, ".library.json.Qx7Yz1")
    with open(leftover, "wb") as f:
        f.write(b'{"records":[' + b" " * (4 << 20))
    disk = Disk(s)
    s.start_display()
    timings = []

    def timed(name, action, *args):
        started = time.monotonic()
        result = action(*args)
        timings.append((name, time.monotonic() - started))
        return result

    stored, pressed = timed("held key, kill -9", held_key_then_kill, s, leftover)
    print("saving: %d of the %d Tabs held before kill -9 are in library.json" % (stored, pressed))
    timed("slow flush", slow_flush, s, disk)
    timed("read-only at SIGTERM", read_only_at_sigterm, s, disk)
    timed("read-only at Ctrl+Q", read_only_at_quit, s, disk)
    timed("display ends", display_ends, s)
    return timings
