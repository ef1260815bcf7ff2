"""What every part of the window suite shares: the Xvfb display, the program, the input method,
and the helpers that find controls on screen, wait, click and check the files."""

import ctypes
import datetime
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid

SCREEN = (1600, 1000)
WAIT = 10.0  # seconds any one window or file may take to appear
WHOLE_RUN_LIMIT = 600  # seconds for the whole suite, whatever hangs: about 150 s, twice that under the sanitizers
APP_NAME = "pondril"  # the title Qt gives alerts; the main window's title starts with it

# Controls are found on screen, in window coordinates (from the window's top-left corner, its
# menu bar included): by the program's accent colour, and the top bar's buttons by the gaps
# between them.
GREEN = (31, 117, 82)  # the program's accent: selection frame, node buttons, the open row
PANEL_ACCENT = (33, 117, 87)  # the materials panel's primary button
ROW_PITCH = 60  # from one record row of the sidebar to the next


STORAGE_NAMES = {"library.json", "Attachments", "RecentlyDeleted"}  # and safety copies of imports

# IBus's in-memory configuration and the libpinyin engine, from the packages ibus and
# ibus-libpinyin.
MEMCONF = "/usr/libexec/ibus-memconf"
LIBPINYIN_ENGINE = "/usr/libexec/ibus-engine-libpinyin"
# libpinyin as a new user has it, with its candidates in a fixed order: a fresh HOME has no user
# dictionary, and nothing typed reorders the candidates, offers emoji or English words. Read
# through GLib's key-file settings, so no dconf service is needed.
PINYIN_SETTINGS = """[com/github/libpinyin/ibus-libpinyin/libpinyin]
init-chinese=true
dynamic-adjust=false
emoji-candidate=false
english-candidate=false
suggestion-candidate=false
enable-cloud-input=false
"""


# Fcitx 5 as a Chinese user sets it up: English keyboard and pinyin, pinyin on in every new
# input context (Fcitx's default leaves each one off until Ctrl+Space), candidates in their
# fixed order from a fresh HOME, nothing from the network, no predictions and no emoji.
FCITX_QT6_MODULE = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/" \
    "libfcitx5platforminputcontextplugin.so"
FCITX_ADDONS = ("core", "dbus", "dbusfrontend", "xcb", "classicui", "keyboard", "pinyin",
                "punctuation")
FCITX_CONFIG = {
    "profile": """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
""",
    "config": """[Behavior]
ActiveByDefault=True
ShareInputState=No
PreeditEnabledByDefault=True
ShowInputMethodInformation=False
""",
    "conf/pinyin.conf": """CloudPinyinEnabled=False
PredictionEnabled=False
EmojiEnabled=False
ChaiziEnabled=False
ExtBEnabled=False
SpellEnabled=False
PreeditInApplication=True
""",
}


class Failure(Exception):
    pass


def end_with_parent():
    """Run in each child before it starts: the child is killed when this script dies, however."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def fail(step, why):
    raise Failure("%s: %s" % (step, why))


# ---------------------------------------------------------------- the library written here

REFERENCE = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)


def stamp(*when):
    moment = datetime.datetime(*when, tzinfo=datetime.timezone.utc)
    return (moment - REFERENCE).total_seconds()


def new_id():
    return str(uuid.uuid4()).upper()


def node(text, children=(), attachments=None):
    n = {"id": new_id(), "text": text, "children": list(children), "folded": False}
    if attachments is not None:
        n["attachments"] = attachments
    return n


def record(title, roots, hour):
    when = stamp(2025, 3, 4, hour)
    return {"id": new_id(), "title": title, "roots": roots, "updated": when, "created": when}


NOTES_PDF = b"%PDF-1.4\n% the attachment that no application opens here\n"
PLAN_PDF = b"%PDF-1.4\n% a file added from the materials panel\n"
FREEMIND = """<map version="1.0.1">
<node TEXT="外部导入的中心">
<node TEXT="第一枝"/>
<node TEXT="第二枝">
<richcontent TYPE="NOTE"><html><body><p>一条备注</p></body></html></richcontent>
</node>
</node>
</map>
"""

# The open record: a lone first root (selected at start, so it is the branch), then a tree of
# depth three.
MAIN_MAP = [
    node("独立的念头"),
    node("主干", [node("枝条", [node("叶子")]), node("另一枝")]),
]
MAIN_OUTLINE = "- 独立的念头\n- 主干\n  - 枝条\n    - 叶子\n  - 另一枝\n"
# Export cards are 240 wide in columns 286 apart inside margins of 32, drawn at twice the size.
WHOLE_WIDTH_PX = 2 * (32 + 2 * 286 + 240 + 32)
BRANCH_WIDTH_PX = 2 * 304  # one card: the minimum canvas width
HUGE_CHILDREN = 250  # 250 stacked cards are far taller than the 24,000 pixels an export may be


def write_library(storage):
    notes_file = new_id() + ".pdf"
    attached = node("带附件的念头", attachments=[
        {"id": new_id(), "name": "Notes.pdf", "filename": notes_file, "image": False}])
    records = [
        record("窗口测试", MAIN_MAP, 10),
        record("资料测试", [attached], 9),
        record("大图", [node("根", [node("第 %d 个念头" % i) for i in range(HUGE_CHILDREN)])], 8),
    ]
    os.makedirs(os.path.join(storage, "Attachments"))
    with open(os.path.join(storage, "Attachments", notes_file), "wb") as f:
        f.write(NOTES_PDF)
    with open(os.path.join(storage, "library.json"), "w", encoding="utf-8") as f:
        json.dump({"records": records, "active": records[0]["id"]}, f, ensure_ascii=False)
    return records


# ---------------------------------------------------------------- processes


class Session:
    """The Xvfb server, the program and the helpers; stop() ends all of them."""

    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.home = os.path.join(work, "home")
        self.storage = os.path.join(self.home, "Library", "Application Support", "Quiverfen")
        self.out = os.path.join(work, "out")
        self.xvfb = None
        self.app = None
        self.clip = None
        self.dbus = None  # with the input method: the D-Bus session, the IBus daemon
        self.bus_address = None
        self.ibus = None
        self.wm = None  # a window manager, for the parts that ask for one
        self.fcitx = None
        self.im_module = None  # Qt's input method module: "ibus" or "fcitx"
        self.display = None
        self.main = None
        self.step = "start"  # the command being driven, named in every failure
        self.extra_env = {}  # added to the program's environment (LD_PRELOAD, say)

    # -- Xvfb and the program

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, preexec_fn=end_with_parent,
            stderr=open(os.path.join(self.work, "xvfb.log"), "wb"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                fail("start", "Xvfb named no display within %d s" % WAIT)
            chunk = os.read(read_end, 16)
            if not chunk:
                fail("start", "Xvfb ended before naming a display (see xvfb.log)")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self):
        run = os.path.join(self.home, ".run")
        bin_dir = os.path.join(self.work, "bin")  # no xdg-open: nothing can open an attachment
        for folder in (run, bin_dir, os.path.join(self.home, ".config")):
            os.makedirs(folder, exist_ok=True)
        os.chmod(run, 0o700)
        env = {
            "DISPLAY": self.display, "HOME": self.home, "PATH": bin_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": run, "LANG": "C.UTF-8", "TZ": "UTC",
            "QT_QPA_PLATFORM": "xcb",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(self.extra_env)
        if self.bus_address:
            env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address, QT_IM_MODULE=self.im_module)
            if self.im_module == "ibus":
                env.update(IBUS_ADDRESS=self.ibus_address())
        return env

    # -- a window manager, which places, frames and stacks the windows as a desktop does

    def start_window_manager(self):
        """Openbox with its default settings manages this display from now on; call it after
        start_display and before start_program. The parts that don't call it run with no window
        manager, where every window stands where the program put it."""
        step = self.step = "starting openbox"
        if not shutil.which("openbox"):
            fail(step, "openbox is missing; scripts/setup installs it")
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(self.env(), PATH=os.environ.get("PATH", "")),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, preexec_fn=end_with_parent,
            stderr=open(os.path.join(self.work, "openbox.log"), "wb"))

        def managing():
            if self.wm.poll() is not None:
                fail(step, "openbox ended with status %s (see openbox.log)" % self.wm.poll())
            said = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False, timeout=3)
            return b"window id" in said
        wait_for(managing, step, "openbox did not take the display")

    def stacking(self):
        """The ids of the windows at the root of the display, topmost first: a managed window
        stands there in its window manager's frame."""
        text = self.x("xwininfo", "-root", "-children", timeout=3).decode(errors="replace")
        return [int(line.split()[0], 16) for line in text.splitlines()
                if line.strip().startswith("0x")]

    def top_level(self, wid):
        """The id of the window at the root that holds window `wid` (as xdotool gives it): its
        frame, or the window itself."""
        wid = int(wid, 0) if isinstance(wid, str) else wid
        while True:
            text = self.x("xwininfo", "-id", str(wid), "-children", check=False,
                          timeout=3).decode(errors="replace")
            ids = {}
            for line in text.splitlines():
                key, _, value = line.strip().partition(" window id: ")
                if key in ("Root", "Parent") and value:
                    ids[key] = int(value.split()[0], 16)
            if ids.get("Parent", 0) in (0, ids.get("Root")):
                return wid
            wid = ids["Parent"]

    # -- the input method: a D-Bus session, then IBus with libpinyin in this display

    def ibus_address(self):
        # Named outright, so that neither the daemon nor its clients look for it by machine id.
        return "unix:path=" + os.path.join(self.work, "ibus")

    def start_input_method(self):
        step = self.step = "starting IBus"
        tools = {name: shutil.which(name) for name in ("dbus-daemon", "ibus-daemon", "ibus")}
        missing = [name for name, path in tools.items() if not path]
        missing += [path for path in (MEMCONF, LIBPINYIN_ENGINE) if not os.path.exists(path)]
        if missing:
            fail(step, "%s missing; scripts/setup installs dbus, ibus and ibus-libpinyin"
                 % ", ".join(missing))
        self.im_module = "ibus"
        self.start_bus(step, tools["dbus-daemon"])
        self.start_ibus(step, tools)

    def start_bus(self, step, dbus_daemon):
        """A D-Bus session of this session's own, for the input method and the program."""
        env = self.env()
        read_end, write_end = os.pipe()
        self.dbus = subprocess.Popen(
            [dbus_daemon, "--session", "--nofork", "--nopidfile",
             "--print-address=%d" % write_end],
            pass_fds=(write_end,), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "dbus.log"), "wb"), preexec_fn=end_with_parent)
        os.close(write_end)
        address = b""
        deadline = time.monotonic() + WAIT
        while not address.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                fail(step, "dbus-daemon named no session bus within %d s (see dbus.log)" % WAIT)
            chunk = os.read(read_end, 256)
            if not chunk:
                fail(step, "dbus-daemon ended before naming its bus (see dbus.log)")
            address += chunk
        os.close(read_end)
        self.bus_address = address.decode().strip()

    def start_ibus(self, step, tools):
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(PINYIN_SETTINGS)
        # Qt's IBus module works only where it finds ibus-daemon on the program's PATH.
        os.symlink(tools["ibus-daemon"], os.path.join(self.work, "bin", "ibus-daemon"))
        env = dict(self.env(), PATH=os.environ.get("PATH", "/usr/bin:/bin"),
                   GSETTINGS_BACKEND="keyfile")
        # No panel or emoji window; the engines read their settings through an in-memory
        # configuration, which libpinyin asks for before it starts.
        self.ibus = subprocess.Popen(
            [tools["ibus-daemon"], "--panel=disable", "--emoji-extension=disable",
             "--config=" + MEMCONF, "--address=" + self.ibus_address()],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "ibus.log"), "wb"), preexec_fn=end_with_parent)

        def engine():
            if self.ibus.poll() is not None:
                fail(step, "ibus-daemon ended with status %s (see ibus.log)" % self.ibus.poll())
            try:
                # Selecting can report failure although it selected the engine: asked after.
                subprocess.run([tools["ibus"], "engine", "libpinyin"], env=env, timeout=WAIT,
                               capture_output=True)
                done = subprocess.run([tools["ibus"], "engine"], env=env, timeout=WAIT,
                                      capture_output=True)
            except subprocess.TimeoutExpired:
                return False
            return done.stdout.decode().strip() == "libpinyin"
        wait_for(engine, step, "IBus did not take libpinyin as its engine (see ibus.log)")

    # -- or Fcitx 5 with its pinyin, configured afresh in this HOME

    def start_fcitx(self):
        step = self.step = "starting Fcitx 5"
        tools = {name: shutil.which(name) for name in ("dbus-daemon", "fcitx5", "fcitx5-remote")}
        missing = [name for name, path in tools.items() if not path]
        if not os.path.exists(FCITX_QT6_MODULE):
            missing.append(FCITX_QT6_MODULE)
        if missing:
            fail(step, "%s missing; scripts/setup installs dbus, fcitx5, fcitx5-chinese-addons "
                 "and fcitx5-frontend-qt6" % ", ".join(missing))
        self.im_module = "fcitx"
        self.start_bus(step, tools["dbus-daemon"])
        config = os.path.join(self.home, ".config", "fcitx5")
        os.makedirs(os.path.join(config, "conf"), exist_ok=True)
        for name, text in FCITX_CONFIG.items():
            with open(os.path.join(config, name), "w") as f:
                f.write(text)
        env = dict(self.env(), PATH=os.environ.get("PATH", "/usr/bin:/bin"))
        self.fcitx = subprocess.Popen(
            [tools["fcitx5"], "--disable=all", "--enable=" + ",".join(FCITX_ADDONS)],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "fcitx5.log"), "wb"), preexec_fn=end_with_parent)

        def ready():
            if self.fcitx.poll() is not None:
                fail(step, "fcitx5 ended with status %s (see fcitx5.log)" % self.fcitx.poll())
            try:
                done = subprocess.run([tools["fcitx5-remote"]], env=env, timeout=WAIT,
                                      capture_output=True)
            except subprocess.TimeoutExpired:
                return False
            return done.returncode == 0 and done.stdout.strip() in (b"0", b"1", b"2")
        wait_for(ready, step, "Fcitx 5 did not answer on its D-Bus session (see fcitx5.log)")

    def start_program(self):
        cwd = os.path.join(self.work, "cwd")
        os.makedirs(cwd)
        self.app = subprocess.Popen(
            [self.program], cwd=cwd, env=self.env(), stdin=subprocess.DEVNULL,
            preexec_fn=end_with_parent,
            stdout=open(os.path.join(self.work, "program.out"), "wb"),
            stderr=open(os.path.join(self.work, "program.err"), "wb"))
        self.main = wait_for(lambda: self.window(lambda w: w.name.startswith(APP_NAME + " ·")),
                             "start", "the main window did not appear")
        self.settle()

    def stop(self):
        for proc in (self.clip, self.app, self.ibus, self.fcitx, self.dbus, self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    # -- X helpers

    def x(self, *args, timeout=WAIT, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        try:
            done = subprocess.run(list(args), env=env, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            fail(self.step, "%s hung for %d s" % (" ".join(args), timeout))
        if check and done.returncode != 0:
            fail(self.step, "%s failed: %s" % (" ".join(args), done.stderr.decode().strip()))
        return done.stdout

    def windows(self):
        """The program's mapped top-level windows."""
        self.alive(self.step)
        found = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.app.pid),
                       "--name", "", check=False).decode().split()
        result = []
        for wid in found:
            info = Window.read(self, wid)
            if info and info.mapped and (info.w, info.h) != SCREEN:
                result.append(info)
        return result

    def window(self, test):
        for w in self.windows():
            if test(w):
                return w
        return None

    def title(self):
        main = Window.read(self, self.main.id)
        if not main:
            self.alive(self.step)
            fail(self.step, "the main window went away")
        return main.name

    def others(self):
        return [w for w in self.windows() if w.id != self.main.id]

    def alive(self, step):
        code = self.app.poll()
        if code is not None:
            raise Failure("%s: the program ended (exit status %s)%s" % (step, code, self.tail()))

    def tail(self):
        try:
            with open(os.path.join(self.work, "program.err"), "rb") as f:
                lines = f.read().decode(errors="replace").strip().splitlines()[-8:]
        except OSError:
            return ""
        return ("; its last output:\n    " + "\n    ".join(lines)) if lines else ""

    def settle(self):
        """Lets deferred deletions and queued work run, then checks the process."""
        time.sleep(0.3)
        self.alive(self.step)

    def click(self, window, point, button=1):
        """Clicks, then parks the pointer outside every window, where no tooltip shows."""
        self.x("xdotool", "mousemove", "--window", window.id, str(point[0]),
               str(point[1]), "click", str(button), "mousemove", "1", "1")

    def keys(self, *names):
        self.x("xdotool", "key", "--delay", "40", *names)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "4", text)

    def focus(self, window):
        self.x("xdotool", "windowfocus", "--sync", window.id, check=False, timeout=3)

    def screenshot(self, window):
        """The window's pixels as (width, height, RGB bytes)."""
        data = self.x("import", "-window", window.id, "-depth", "8", "ppm:-")
        # A binary PPM: "P6", width, height, maximum value, one white-space byte, pixels.
        fields, pos = [], 2
        while len(fields) < 3:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[pos:end]))
            pos = end
        return fields[0], fields[1], data[pos + 1:]

    # -- the clipboard, held by xclip so that a command that takes it shows

    def hold_clipboard(self, text):
        env = dict(os.environ, DISPLAY=self.display)
        self.clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
        self.clip.stdin.write(text.encode())
        self.clip.stdin.close()
        wait_for(lambda: self.clipboard_text() == text, "clipboard", "xclip did not take it")

    def clipboard_text(self):
        return self.x("xclip", "-o", "-selection", "clipboard", check=False, timeout=3).decode(
            errors="replace")

    def clipboard_targets(self):
        return self.x("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", check=False,
                      timeout=3).decode(errors="replace").split()


class Window:
    def __init__(self, wid, name, x, y, w, h, mapped, popup):
        self.id, self.name = wid, name
        self.x, self.y, self.w, self.h = x, y, w, h
        self.mapped, self.popup = mapped, popup

    @staticmethod
    def read(session, wid):
        text = session.x("xwininfo", "-id", wid, check=False, timeout=3).decode(errors="replace")
        if "Map State" not in text:
            return None  # gone meanwhile
        fields = {}
        name = ""
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("xwininfo: Window id:"):
                first, last = line.find('"'), line.rfind('"')
                name = line[first + 1:last] if last > first else ""
            elif ":" in line:
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
        return Window(wid, name, int(fields["Absolute upper-left X"]),
                      int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                      int(fields["Height"]), fields.get("Map State") == "IsViewable",
                      fields.get("Override Redirect State") == "yes")

    def __repr__(self):
        kind = "popup" if self.popup else "window"
        return '%s "%s" %dx%d at %d,%d' % (kind, self.name, self.w, self.h, self.x, self.y)


def wait_steady(probe, step, why, timeout=WAIT):
    """Like wait_for, for what is found on screen: two looks in a row must agree, so that a
    window not yet repainted is not taken for the new content."""
    last = [None]

    def twice():
        value = probe()
        agreed = value if value is not None and value == last[0] else None
        last[0] = value
        return agreed
    return wait_for(twice, step, why, timeout)


def wait_for(probe, step, why, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(step, "%s within %.0f s" % (why() if callable(why) else why, timeout))
        time.sleep(0.05)


# ---------------------------------------------------------------- checks on files


def hidden_entries(folder):
    """Staging folders (".pondril-…") and temporary files (".name.XXXXXX") are hidden."""
    found = []
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            if name.startswith("."):
                found.append(os.path.join(root, name))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def read_library(session, step):
    path = os.path.join(session.storage, "library.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        fail(step, "library.json cannot be read back: %s" % error)


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n.get("children", []))


def attachments_of(records):
    return [a for r in records for n in walk(r["roots"]) for a in n.get("attachments") or []]


# ---------------------------------------------------------------- finding things on screen


def near(pixels, i, colour, tolerance):
    return (abs(pixels[i] - colour[0]) <= tolerance and abs(pixels[i + 1] - colour[1]) <= tolerance
            and abs(pixels[i + 2] - colour[2]) <= tolerance)


def matches(shot, colour, box, tolerance=28):
    """Points of `colour` inside box (left, top, right, bottom), by rows: {y: [x, ...]}."""
    width, height, pixels = shot
    left, top, right, bottom = box
    rows = {}
    for y in range(max(0, top), min(height, bottom)):
        base = y * width * 3
        xs = [x for x in range(max(0, left), min(width, right))
              if near(pixels, base + 3 * x, colour, tolerance)]
        if xs:
            rows[y] = xs
    return rows


def materials_button(session):
    """The materials button of the only node on the map: green text below the node's frame."""
    shot = session.screenshot(session.main)
    w, h = shot[0], shot[1]
    rows = matches(shot, GREEN, (230, 130, w - 20, h - 40))
    frames = [y for y, xs in rows.items() if len(xs) > 100]  # the selection frame's edges
    if not frames:
        return None
    bottom = max(frames)
    left = min(rows[bottom])
    below = [(x, y) for y, xs in rows.items() if bottom + 2 < y < bottom + 30 for x in xs
             if x < left + 80]
    if not below:
        return None
    xs, ys = [p[0] for p in below], [p[1] for p in below]
    return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


def runs(values, gap):
    """Groups sorted numbers into (first, last) runs broken where they jump by `gap` or more."""
    found = []
    for v in values:
        if found and v - found[-1][1] < gap:
            found[-1][1] = v
        else:
            found.append([v, v])
    return found


def share_button(session):
    """The last of the top bar's buttons."""
    row = top_bar_row(session)
    return row[-1] if row else None


def top_bar_row(session):
    """The centres of the top bar's label and buttons, left to right: the top bar is the first
    band of one colour at the window's left edge that is taller than the menu bar; its buttons
    stand in one row from the left, a few points apart, and the mottos stand far to their
    right."""
    width, height, pixels = session.screenshot(session.main)
    colour = lambda x, y: pixels[3 * (y * width + x):3 * (y * width + x) + 3]
    bands = []
    for y in range(min(height, 200)):
        if bands and colour(4, y) == colour(4, bands[-1][0]):
            bands[-1][1] = y
        else:
            bands.append([y, y])
    bar = next((b for b in bands if b[1] - b[0] >= 40), None)
    if not bar:
        return None
    centre, background = (bar[0] + bar[1]) // 2, tuple(colour(4, (bar[0] + bar[1]) // 2))
    band = range(centre - 6, centre + 7)
    filled = [x for x in range(8, width) if any(
        not near(pixels, 3 * (y * width + x), background, 3) for y in band)]
    pieces = runs(filled, 5)  # the label, then one piece per button
    row = pieces[:1]
    for piece in pieces[1:]:
        if piece[0] - row[-1][1] >= 40:
            break
        row.append(piece)
    if len(row) < 2:
        return None
    return [((first + last) // 2, centre) for first, last in row]


def import_button(session):
    """"导入": the green text right of "＋ 新建记录", the sidebar's first green line."""
    shot = session.screenshot(session.main)
    rows = matches(shot, GREEN, (0, 90, 220, 320))
    if not rows:
        return None
    first = runs(sorted(rows), 3)[0]
    xs = sorted({x for y in range(first[0], first[1] + 1) for x in rows.get(y, [])})
    words = runs(xs, 15)
    if len(words) < 2:
        return None
    return ((words[-1][0] + words[-1][1]) // 2, (first[0] + first[1]) // 2)


def open_row_centre(session):
    """The sidebar row of the open record: the lowest green line in the sidebar."""
    shot = session.screenshot(session.main)
    rows = matches(shot, GREEN, (12, 200, 212, shot[1]))
    if not rows:
        return None
    bottom = max(rows)
    top = bottom
    while top - 1 in rows or top - 2 in rows:
        top -= 1 if top - 1 in rows else 2
    return (100, (top + bottom) // 2)


def primary_button(session, panel):
    """The centre and the bottom edge of the materials panel's filled button, "添加文件"."""
    shot = session.screenshot(panel)
    rows = matches(shot, PANEL_ACCENT, (0, 0, shot[0], shot[1]), tolerance=14)
    wide = {y: xs for y, xs in rows.items() if len(xs) > 60}
    if not wide:
        return None
    xs = [x for v in wide.values() for x in v]
    return (min(xs) + max(xs)) // 2, (min(wide) + max(wide)) // 2, max(wide)


# ---------------------------------------------------------------- driving the window


class Driver:
    def __init__(self, session):
        self.s = session
        self.placed = set()  # what the output folder should hold
        self.share_at = None  # the top bar's buttons stay where they are

    def place(self, name):
        """A path in the output folder, where the commands write and the fixtures lie."""
        self.placed.add(name)
        return os.path.join(self.s.out, name)

    def begin(self, step):
        self.s.step = step
        self.s.alive("before " + step)
        return step

    def popup(self, step, what, before=()):
        known = {w.id for w in before}
        return wait_for(lambda: next((w for w in self.s.others() if w.popup and w.id not in known),
                                     None), step, "%s did not open" % what)

    def share(self, step, downs, submenu_downs=None):
        """Opens the share menu and chooses the item `downs` presses down, or in its submenu."""
        button = self.share_at = self.share_at or wait_steady(
            lambda: share_button(self.s), step, "found no row of buttons in the top bar")
        before = self.s.others()
        self.s.click(self.s.main, button)
        menu = self.popup(step, "the share menu (a click on \"分享\" at %s)" % (button,), before)
        self.s.keys(*["Down"] * downs)
        if submenu_downs is not None:
            self.s.keys("Right")
            self.popup(step, "the submenu", before + [menu])
            if submenu_downs:
                self.s.keys(*["Down"] * submenu_downs)
        self.s.keys("Return")

    def row_menu(self, step, row, downs):
        before = self.s.others()
        self.s.click(self.s.main, row, button=3)
        self.popup(step, "the record row's menu (a right click at %s)" % (row,), before)
        self.s.keys(*["Down"] * downs, "Return")

    def dialog(self, step, what, title=None):
        """Waits for a modal window other than an alert (or the alert, with title APP_NAME)."""
        def probe():
            for w in self.s.others():
                if w.popup or self.panel_like(w):
                    continue
                if title is None or w.name == title:
                    return w
            return None
        found = wait_for(probe, step, "%s did not open" % what)
        self.s.focus(found)
        return found

    def file_dialog(self, step, path, title=None):
        """Types `path` into the dialog's file-name field and confirms it; `title`, when given, is
        the title the dialog must have."""
        found = self.dialog(step, "the file dialog")
        if found.name == APP_NAME:
            fail(step, "an alert opened instead of the file dialog")
        if title and found.name != title:
            fail(step, "the file dialog is titled \"%s\", not \"%s\"" % (found.name, title))
        self.s.keys("ctrl+a")
        self.s.type(path)
        self.s.keys("Return")
        self.gone(step, found, "the file dialog")

    def alert(self, step):
        return self.dialog(step, "the alert", title=APP_NAME)

    def dismiss(self, step, alert):
        self.s.keys("Return")
        self.gone(step, alert, "the alert")

    def gone(self, step, window, what):
        wait_for(lambda: all(w.id != window.id for w in self.s.others()), step,
                 "%s did not close" % what)

    def only_main(self, step):
        """No dialog and no menu is left open."""
        left = lambda: [w for w in self.s.others() if not self.panel_like(w)]
        wait_for(lambda: not left(), step, lambda: "windows stayed open: %s" % left())

    @staticmethod
    def panel_like(w):
        """The materials popover (420 x 480), which may stay open between commands."""
        return abs(w.w - 420) <= 24 and abs(w.h - 480) <= 24

    def file(self, step, path):
        wait_for(lambda: os.path.exists(path), step, "%s did not appear" % path)

    def clean(self, step, *folders):
        for folder in folders:
            left = hidden_entries(folder)
            if left:
                fail(step, "left behind: %s" % ", ".join(left))

    def done(self, step):
        self.only_main(step)
        self.s.settle()
        self.clean(step, self.s.out, self.s.storage)
        out = set(os.listdir(self.s.out))
        if out != self.placed:
            fail(step, "the output folder holds %s, not %s" % (sorted(out), sorted(self.placed)))
        stray = os.listdir(os.path.join(self.s.work, "cwd"))
        stray += [n for n in os.listdir(self.s.storage) if n not in STORAGE_NAMES
                  and not (n.startswith("before-import-") and n.endswith(".json"))]
        if stray:
            fail(step, "files appeared where nothing was asked for: %s" % sorted(stray))


# ---------------------------------------------------------------- steps every part takes


def find_add_button(s, panel, step):
    return wait_steady(lambda: primary_button(s, panel), step,
                       "found no \"添加文件\" button in the materials panel")


def open_note(d, step):
    """Opens the selected node's materials panel and clicks into its note."""
    s = d.s
    button = wait_steady(lambda: materials_button(s), step,
                         "found no selected node with its materials button on the map")
    s.click(s.main, button)
    panel = wait_for(lambda: next((w for w in s.others() if d.panel_like(w)), None), step,
                     "the materials panel did not open (a click at %s)" % (button,))
    add = find_add_button(s, panel, step)
    s.click(panel, (60, add[1] - 100))  # into the note, above the attachment header
    return panel


def selected_frame(session):
    """The selected node's green frame as (left, top, right, bottom) in window coordinates,
    with the middle of its top line: between the long green rows of the frame."""
    shot = session.screenshot(session.main)
    rows = matches(shot, GREEN, (230, 130, shot[0] - 20, shot[1] - 40))
    frames = sorted(y for y, xs in rows.items() if len(xs) > 100)
    if len(frames) < 2:
        return None
    top, bottom = frames[0], frames[-1]
    # The sides, not the top line, reach out to the rounded corners.
    xs = [x for y in range(top, bottom + 1) for x in rows.get(y, [])]
    return (min(xs), top, max(xs), bottom), (min(rows[top]) + max(rows[top])) // 2


def selected_node(session):
    """The middle of the selected node."""
    found = selected_frame(session)
    if not found:
        return None
    (_, top, _, bottom), middle = found
    return (middle, (top + bottom) // 2)


def sidebar_rows(session, count):
    """The centres of the sidebar's first `count` record rows, found from the open one at
    the top."""
    first = wait_steady(lambda: open_row_centre(session), "start",
                        "found no marked record row in the sidebar")
    return [(first[0], first[1] + i * ROW_PITCH) for i in range(count)]


def quit_program(d):
    s = d.s
    step = d.begin("退出 pondril (Ctrl+Q)")
    s.focus(s.main)
    s.keys("ctrl+q")
    try:
        code = s.app.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail(step, "the program did not end within %d s" % WAIT)
    if code != 0:
        fail(step, "the program ended with status %d%s" % (code, s.tail()))


def pinyin(session, syllables):
    """Types pinyin key by key, through the input method, then a Space that chooses the first
    candidate. xdotool type would put the letters in without the input method."""
    session.keys(*syllables, "space")


def texts_in(session, step, record_id):
    record = next(r for r in read_library(session, step)["records"] if r["id"] == record_id)
    return {n["id"]: n for n in walk(record["roots"])}


def double_click(session, point):
    session.x("xdotool", "mousemove", "--window", session.main.id, str(point[0]), str(point[1]),
              "click", "--repeat", "2", "--delay", "80", "1", "mousemove", "1", "1")


def start_typing_part(session, records, start_input_method, name):
    """The program in a display of its own with an input method started by
    `start_input_method`: the driver, the sidebar's rows of `records`, and the timing of the
    input method's start under `name`."""
    os.makedirs(session.out)
    session.start_display()
    started = time.monotonic()
    start_input_method()
    timings = [(name + " start", time.monotonic() - started)]
    session.start_program()
    return Driver(session), sidebar_rows(session, len(records)), timings
