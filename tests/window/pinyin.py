"""Typing Chinese through IBus with libpinyin: what is composed survives each command that
redraws the map or moves the keyboard."""

import json
import os
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers


# A record for each case, in the sidebar's order. Those of the map cases hold 根(甲) and 乙.
PINYIN_RECORDS = ("Shift+Tab", "折叠 / 展开", "点另一节点", "备注")


def write_pinyin_library(storage):
    records = []
    for hour, title in enumerate(PINYIN_RECORDS):
        roots = [node("想法")] if title == "备注" else [node("根", [node("甲")]), node("乙")]
        records.append(record(title, roots, 10 - hour))
    os.makedirs(storage)
    with open(os.path.join(storage, "library.json"), "w", encoding="utf-8") as f:
        json.dump({"records": records, "active": records[0]["id"]}, f, ensure_ascii=False)
    return records


def composed_then(d, row, held, case):
    """甲 edited, End, z h o n g composed as 中 and not chosen, then the case's command; then
    End, n i h a o and Space: 甲中你好 on the card and in library.json."""
    s = d.s
    step = d.begin("中 composed, then %s" % case)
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
    else:
        s.click(s.main, yi)
    wait_for(lambda: texts_in(s, step, held["id"])[node_id]["text"] == "甲中", step,
             lambda: "library.json holds %r for the node, not 甲中"
             % texts_in(s, step, held["id"])[node_id]["text"])
    if case != "Shift+Tab":  # the promoted node is edited again at once
        time.sleep(0.3)
        double_click(s, jia)
    s.keys("End")
    pinyin(s, ["n", "i", "h", "a", "o"])
    wanted = "甲中你好"
    wait_for(lambda: texts_in(s, step, held["id"])[node_id]["text"] == wanted, step,
             lambda: "library.json holds %r for the node after n i h a o Space, not %r"
             % (texts_in(s, step, held["id"])[node_id]["text"], wanted))
    s.keys("ctrl+a", "ctrl+c")
    wait_for(lambda: s.clipboard_text() == wanted, step,
             lambda: "the card shows %r, not %r" % (s.clipboard_text(), wanted))
    s.keys("Escape")
    d.done(step)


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


def run_input_method(session):
    """The program in a display of its own with IBus and libpinyin: what is composed survives
    each command that redraws the map or moves the keyboard, and a note's composition steps
    are no changes of their own."""
    records = write_pinyin_library(session.storage)
    os.makedirs(session.out)
    session.start_display()
    started = time.monotonic()
    session.start_input_method()
    timings = [("IBus start", time.monotonic() - started)]
    session.start_program()
    d = Driver(session)
    first_row = wait_steady(lambda: open_row_centre(session), "start",
                            "found no marked record row in the sidebar")
    rows = [(first_row[0], first_row[1] + i * ROW_PITCH) for i in range(len(records))]
    for i, case in enumerate(PINYIN_RECORDS[:3]):
        started = time.monotonic()
        composed_then(d, rows[i], records[i], case)
        timings.append(("中 then " + case, time.monotonic() - started))
    started = time.monotonic()
    composed_note(d, rows[3], records[3])
    timings.append(("composed note", time.monotonic() - started))
    quit_program(d)
    return timings
