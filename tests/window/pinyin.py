"""Typing Chinese through IBus with libpinyin: what is composed survives each command that
redraws the map or moves the keyboard."""

import json
import os
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers


# A record for each case, in the sidebar's order. Those of the map cases hold 根(甲) and 乙.
PINYIN_RECORDS = ("Shift+Tab", "折叠 / 展开", "点另一节点", "备注")
# The third root of "点另一节点": a family and a keycap, each one cluster of several code points.
EMOJI_TEXT = "甲\U0001F468\u200D\U0001F469\u200D\U0001F467" "1\uFE0F\u20E3"


def write_pinyin_library(storage, titles=PINYIN_RECORDS):
    records = []
    for hour, title in enumerate(titles):
        roots = [node("想法")] if title == "备注" else [node("根", [node("甲")]), node("乙")]
        if title == "点另一节点":
            roots.append(node(EMOJI_TEXT))
        records.append(record(title, roots, 10 - hour))
    os.makedirs(storage)
    with open(os.path.join(storage, "library.json"), "w", encoding="utf-8") as f:
        json.dump({"records": records, "active": records[0]["id"]}, f, ensure_ascii=False)
    return records


def composed_then(d, row, held, case, shown="中", rows=None):
    """甲 edited, End, z h o n g composed (shown as `shown`) and not chosen, then the case's
    command; then End, n i h a o and Space: 甲, what was shown, then 你好 on the card and in
    library.json."""
    s = d.s
    step = d.begin("%s composed, then %s" % (shown, case))
    s.click(s.main, row)
    wait_for(lambda: held["title"] in s.title(), step,
             "the record \"%s\" did not open from its row at %s" % (held["title"], row))
    root = wait_steady(lambda: selected_node(s), step, "found no selected root on the map")
    jia, yi = (root[0] + 290, root[1]), (root[0], root[1] + 122)  # cards 286 apart, rows 122
    node_id = held["roots"][0]["children"][0]["id"]
    double_click(s, jia)
    s.keys("End", "z", "h", "o", "n", "g")
    time.sleep(0.3)  # the input method answers each key in turn; the pointer does not wait
    if case == "Shift+Tab":
        s.keys("shift+Tab")
    elif case == "折叠 / 展开":
        s.click(s.main, wait_steady(lambda: (top_bar_row(s) or [None] * 6)[5], step,
                                    "found no \"折叠 / 展开\" button in the top bar"))
    elif case == "另一记录":
        other = next(r for r in rows if r != row)
        s.click(s.main, other)
        wait_for(lambda: held["title"] not in s.title(), step,
                 "another record did not open from its row at %s" % (other,))
    else:
        s.click(s.main, yi)
    composed = "甲" + shown
    wait_for(lambda: texts_in(s, step, held["id"])[node_id]["text"] == composed, step,
             lambda: "library.json holds %r for the node, not %r"
             % (texts_in(s, step, held["id"])[node_id]["text"], composed))
    if case == "另一记录":
        s.click(s.main, row)
        wait_for(lambda: held["title"] in s.title(), step,
                 "the record \"%s\" did not open again from its row" % held["title"])
    if case != "Shift+Tab":  # the promoted node is edited again at once
        time.sleep(0.3)
        double_click(s, jia)
    s.keys("End")
    pinyin(s, ["n", "i", "h", "a", "o"])
    wanted = composed + "你好"
    wait_for(lambda: texts_in(s, step, held["id"])[node_id]["text"] == wanted, step,
             lambda: "library.json holds %r for the node after n i h a o Space, not %r"
             % (texts_in(s, step, held["id"])[node_id]["text"], wanted))
    card_shows(s, step, wanted)
    s.keys("Escape")
    d.done(step)


def card_shows(s, step, wanted):
    """The edited card's whole text, copied."""
    s.keys("ctrl+a", "ctrl+c")
    wait_for(lambda: s.clipboard_text() == wanted, step,
             lambda: "the card shows %r, not %r" % (s.clipboard_text(), wanted))


def composed_note(d, row, held):
    """A node added with Tab, then its note typed as 你好中文我喜欢 in three phrases: after the
    panel closes, Ctrl+Z takes back the three phrases one by one, then the new node."""
    s = d.s
    step = d.begin("备注 composed in three phrases, then Ctrl+Z")
    s.click(s.main, row)
    wait_for(lambda: held["title"] in s.title(), step,
             "the record \"%s\" did not open from its row at %s" % (held["title"], row))
    wait_steady(lambda: selected_node(s), step, "found no selected root on the map")
    s.keys("Tab")
    wait_for(lambda: len(texts_in(s, step, held["id"])) == 2, step, "Tab added no child")
    panel = open_note(d, step)
    for syllables in ("nihao", "zhongwen", "woxihuan"):
        pinyin(s, list(syllables))
    wanted = "你好中文我喜欢"

    def note():
        return [n.get("note") for n in texts_in(s, step, held["id"]).values() if n.get("note")]
    wait_for(lambda: note() == [wanted], step,
             lambda: "library.json holds the notes %s, not [%r]" % (note(), wanted))
    s.keys("Escape")
    d.gone(step, panel, "the materials panel")
    for undos in range(1, 7):
        s.keys("ctrl+z")
        time.sleep(0.15)
        if wait_for(lambda: read_library(s, step), step, "no library.json") and \
                len(texts_in(s, step, held["id"])) == 1:
            break
    else:
        fail(step, "6 Ctrl+Z after the note did not take back the node added before it; the "
             "note is now %s" % note())
    d.done(step)


def text_of(s, step, held, node_id):
    return texts_in(s, step, held["id"])[node_id]["text"]


def holds(s, step, held, node_id, wanted, after):
    wait_for(lambda: text_of(s, step, held, node_id) == wanted, step,
             lambda: "library.json holds %r for the node after %s, not %r"
             % (text_of(s, step, held, node_id), after, wanted))


def menu_titles(s):
    """The centres of the menu bar's titles: the dark text in its first 22 rows."""
    width, height, pixels = s.screenshot(s.main)
    xs = sorted({x for y in range(2, 22) for x in range(0, min(width, 300))
                 if sum(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) < 300})
    return [((a + b) // 2, 11) for a, b in runs(xs, 10)] or None


def dark_pixels(s, box):
    """Pixels of text, placeholder included, in box (left, top, right, bottom) of the window."""
    width, height, pixels = s.screenshot(s.main)
    count = 0
    for y in range(max(0, box[1]), min(height, box[3])):
        for x in range(max(0, box[0]), min(width, box[2])):
            if sum(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) < 3 * 190:
                count += 1
    return count


def cancelled_and_more(d, row, held, start):
    """What is cancelled never comes back, a dialog or a menu gives the keys back to the input
    method, two Backspaces take two emoji, and a composition hides the placeholder. 甲 reads
    `start` at first."""
    s = d.s
    step = d.begin("Escape out of 中, then a click on 乙 and on blank canvas")
    s.click(s.main, row)
    wait_for(lambda: held["title"] in s.title(), step,
             "the record \"%s\" did not open from its row at %s" % (held["title"], row))
    root = wait_steady(lambda: selected_node(s), step, "found no selected root on the map")
    jia, yi, bing = (root[0] + 290, root[1]), (root[0], root[1] + 122), (root[0], root[1] + 244)
    jia_id, bing_id = held["roots"][0]["children"][0]["id"], held["roots"][2]["id"]
    for target in (yi, (root[0] + 700, root[1] + 400)):
        double_click(s, jia)
        s.keys("End", "z", "h", "o", "n", "g")
        time.sleep(0.3)
        s.keys("Escape")
        time.sleep(0.3)
        s.click(s.main, target)
        time.sleep(0.5)
        holds(s, step, held, jia_id, start, "Escape and a click at %s" % (target,))
    d.done(step)

    step = d.begin("中 composed, 导入 opened and cancelled, then n i h a o Space")
    import_at = wait_steady(lambda: import_button(s), step, "found no \"导入\" in the sidebar")
    double_click(s, jia)
    s.keys("End", "z", "h", "o", "n", "g")
    time.sleep(0.3)
    s.click(s.main, import_at)
    dialog = d.dialog(step, "the import dialog")
    s.keys("Escape")
    d.gone(step, dialog, "the import dialog")
    s.focus(s.main)  # as a window manager gives the keyboard back
    # Keys that follow the window's activation at once may pass the input method (Qt tells it
    # of the returning focus a moment later); those of a user who looks up from the dialog
    # come after it.
    time.sleep(0.3)
    pinyin(s, list("nihao"))
    holds(s, step, held, jia_id, start + "中你好", "导入, Escape and n i h a o Space")
    s.keys("Escape")
    d.done(step)

    step = d.begin("编辑 opened by mouse and closed with Escape, then z h o n g Space")
    titles = wait_steady(lambda: menu_titles(s), step, "found no titles in the menu bar")
    if len(titles) < 2:
        fail(step, "the menu bar shows %d titles, not 2" % len(titles))
    double_click(s, jia)
    s.keys("End")
    before = s.others()
    s.click(s.main, titles[1])
    menu = d.popup(step, "the menu 编辑", before)
    s.keys("Escape")
    d.gone(step, menu, "the menu 编辑")
    pinyin(s, list("zhong"))
    holds(s, step, held, jia_id, start + "中你好中", "the menu, Escape and z h o n g Space")
    s.keys("Escape")
    d.done(step)

    step = d.begin("two Backspaces after a family and a keycap")
    double_click(s, bing)
    s.keys("End", "BackSpace", "BackSpace")
    holds(s, step, held, bing_id, "甲", "two Backspaces")
    d.done(step)

    step = d.begin("the placeholder of a new node during a composition")
    s.keys("Tab")  # a new child of 丙, its empty text edited
    wait_for(lambda: len(texts_in(s, step, held["id"])) == 5, step, "Tab added no child")
    child = (bing[0] + 290, bing[1])
    beside = (child[0] - 80, child[1] - 7, child[0] + 60, child[1] + 8)  # right of one glyph
    wait_for(lambda: dark_pixels(s, beside) > 20, step,
             "the new node shows no placeholder \"下一个念头…\" at %s" % (child,))
    s.keys("z", "h", "o", "n", "g")
    time.sleep(0.5)
    shown = wait_steady(lambda: (dark_pixels(s, beside),), step, "the card kept changing")[0]
    if shown:
        fail(step, "the placeholder shows beside the composition (%d dark pixels)" % shown)
    s.keys("Escape", "Escape")
    d.done(step)


def run_input_method(session):
    """The program in a display of its own with IBus and libpinyin: what is composed survives
    each command that redraws the map or moves the keyboard, and a note's composition steps
    are no changes of their own."""
    records = write_pinyin_library(session.storage)
    d, rows, timings = start_typing_part(session, records, session.start_input_method, "IBus")
    for i, case in enumerate(PINYIN_RECORDS[:3]):
        started = time.monotonic()
        composed_then(d, rows[i], records[i], case)
        timings.append(("中 then " + case, time.monotonic() - started))
    started = time.monotonic()
    composed_note(d, rows[3], records[3])
    timings.append(("composed note", time.monotonic() - started))
    started = time.monotonic()
    cancelled_and_more(d, rows[2], records[2], "甲中你好")
    timings.append(("cancelled, dialog, menu, emoji, placeholder", time.monotonic() - started))
    quit_program(d)
    return timings
