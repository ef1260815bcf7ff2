#!/usr/bin/env python3
"""The real program in a real X window: every command that opens a panel or an alert.

    tests/window/window_suite.py PROGRAM [PART ...]

Starts its own Xvfb (a free display number chosen by the server), runs PROGRAM there with a
fresh HOME holding a library written here, and drives it with xdotool keys and clicks through
Qt's own widget dialogs. After each command it checks the files the command wrote, that no
hidden staging folder or temporary file is left, and that the process still runs. Every wait is
bounded; the first failure names the command and the reason, keeps the work folder with a
screenshot and the program's output, and ends the run with status 1.

Then it types Chinese the way users do, through IBus with libpinyin and through Fcitx 5 with
its pinyin, each in a run of the program with a D-Bus session and an input method daemon of its
own in the same kind of display.

Needs Xvfb, xdotool, xwininfo (x11-utils), xclip, ImageMagick's import, dbus-daemon (dbus),
ibus-daemon and ibus (ibus) and the libpinyin engine (ibus-libpinyin), fcitx5 with its pinyin
(fcitx5, fcitx5-chinese-addons) and Qt 6 module (fcitx5-frontend-qt6); scripts/setup installs
them. Only the Python standard library is used.

Each part is a module of this folder (harness.py holds what they share). Named PARTs run alone,
in the order given; without any, every part runs.
"""

import os
import shutil
import signal
import sys
import tempfile
import time

from harness import Failure, Session, WHOLE_RUN_LIMIT
import fcitx
import growth
import panels
import pinyin
import popovers
import saving

# Each part takes a Session of its own and returns its timings as (name, seconds) pairs.
PARTS = {
    "panels": panels.run,
    "ibus": pinyin.run_input_method,
    "popovers": popovers.run,
    "saving": saving.run,
    "fcitx": fcitx.run_input_method,
    "growth": growth.run,
}


def main():
    if len(sys.argv) < 2 or any(name not in PARTS for name in sys.argv[2:]):
        sys.exit("usage: window_suite.py PROGRAM [PART ...]; the parts: " + " ".join(PARTS))
    program = os.path.abspath(sys.argv[1])
    chosen = [PARTS[name] for name in sys.argv[2:]] or list(PARTS.values())
    for tool in ("Xvfb", "xdotool", "xwininfo", "xclip", "import"):
        if not shutil.which(tool):
            sys.exit("window suite: %s is missing (scripts/setup installs it)" % tool)
    def overrun(*_):
        raise Failure("the suite took longer than %d s" % WHOLE_RUN_LIMIT)
    signal.signal(signal.SIGALRM, overrun)

    def stopped(number, _):
        raise Failure("stopped by signal %d" % number)
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, stopped)
    signal.alarm(WHOLE_RUN_LIMIT)
    started = time.monotonic()
    timings = []
    session = None
    try:
        # Each part runs the program in a display and a HOME of its own.
        for part in chosen:
            session = Session(program, tempfile.mkdtemp(prefix="pondril-window-"))
            timings += part(session)
            session.stop()
            shutil.rmtree(session.work, ignore_errors=True)
    except Failure as failure:
        signal.alarm(0)
        try:
            if session.app and session.app.poll() is None and session.main:
                with open(os.path.join(session.work, "failure.png"), "wb") as f:
                    f.write(session.x("import", "-window", "root", "png:-", timeout=5))
        except Failure:
            pass
        session.stop()
        print("window suite FAILED: %s" % failure, file=sys.stderr)
        print("window suite: work folder kept at %s" % session.work, file=sys.stderr)
        sys.exit(1)
    finally:
        signal.alarm(0)
        if session:
            session.stop()
    print("window suite passed in %.1f s (%s)" % (
        time.monotonic() - started, ", ".join("%s %.1f s" % t for t in timings)))


if __name__ == "__main__":
    main()
