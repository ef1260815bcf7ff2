"""Typing Chinese through Fcitx 5 with its pinyin: what is composed reaches its text at each
command that redraws the map or moves the keyboard, although fcitx5-qt commits only when it is
reset, and its candidate window opens under the caret at the smallest zoom."""

import os
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers
import pinyin

# A record for each case, in the sidebar's order, each holding 根(甲) and 乙.
FCITX_RECORDS = ("点另一节点", "折叠 / 展开", "另一记录", "缩放")
# What Fcitx's pinyin shows in the field while z h o n g is composed, and commits on a reset.
SHOWN = "zhong"


def zoom_out_button(s):
    """"−" of the zoom bar: the first of the controls in the row right of the search field."""
    width, height, pixels = s.screenshot(s.main)
    for y in range(60, min(height, 200)):
        base = 3 * (y * width + width // 2)
        background = tuple(pixels[base:base + 3])
        filled = [x for x in range(width // 2, width - 2)
                  if not near(pixels, 3 * (y * width + x), background, 3)]
        pieces = runs(filled, 5)
        if len(pieces) >= 5:
            first = pieces[0]
            return ((first[0] + first[1]) // 2, y + 6)
    return None


SELECTED_FILL = (204, 232, 217)  # the selected card's background


def selected_card(s, box):
    """The bounds of the selected card's fill inside box (left, top, right, bottom) of the
    window: at 10 % its frame is too thin to show in the accent colour."""
    rows = matches(s.screenshot(s.main), SELECTED_FILL, box, tolerance=6)
    if not rows:
        return None
    xs = [x for v in rows.values() for x in v]
    return (min(xs), min(rows), max(xs), max(rows))


def candidates_at_small_zoom(d, row, held):
    """甲 edited at 10 %: the candidates of z h o n g open just under its caret, not at a corner
    of the screen; Escape takes them away and leaves 甲 as it was."""
    s = d.s
    step = d.begin("the candidate window at 10 %")
    s.click(s.main, row)
    wait_for(lambda: held["title"] in s.title(), step,
             "the record \"%s\" did not open from its row at %s" % (held["title"], row))
    root = wait_steady(lambda: selected_node(s), step, "found no selected root on the map")
    node_id = held["roots"][0]["children"][0]["id"]
    minus = wait_steady(lambda: zoom_out_button(s), step, "found no zoom bar right of the search")
    double_click(s, (root[0] + 290, root[1]))
    s.keys("End")
    for _ in range(13):  # 100 % / 1.2^13 is below 10 %, where the zoom stops
        s.click(s.main, minus)
    time.sleep(0.3)
    canvas = (230, minus[1] + 30, s.main.w - 150, s.main.h - 140)  # not the giraffe
    card = wait_steady(lambda: selected_card(s, canvas), step,
                       "found no selected card on the map at 10 %")
    if card[2] - card[0] > 60:
        fail(step, "the selected card is %d wide, not about 24 as at 10 %%" % (card[2] - card[0]))
    s.keys("z", "h", "o", "n", "g")

    def window():
        found = s.x("xdotool", "search", "--onlyvisible", "--class", "fcitx",
                    check=False).decode().split()
        shown = [w for w in (Window.read(s, wid) for wid in found) if w and w.mapped]
        w = next((w for w in shown if w.w > 20 and w.h > 10), None)
        return (w.x, w.y) if w else None
    at = wait_steady(window, step, "Fcitx showed no candidate window")
    main = Window.read(s, s.main.id)
    x, y = at[0] - main.x, at[1] - main.y
    if not (card[0] - 20 <= x <= card[2] + 20 and card[1] <= y <= card[3] + 40):
        fail(step, "the candidate window opened at %d,%d of the window, not under the card at "
             "%s" % (x, y, card))
    s.keys("Escape")
    time.sleep(0.3)
    pinyin.holds(s, step, held, node_id, "甲", "z h o n g and Escape")
    s.keys("Escape")
    d.done(step)


def run_input_method(session):
    """The program in a display of its own with Fcitx 5 and pinyin."""
    records = pinyin.write_pinyin_library(session.storage, FCITX_RECORDS)
    d, rows, timings = start_typing_part(session, records, session.start_fcitx, "Fcitx 5")
    for i, case in enumerate(FCITX_RECORDS[:3]):
        started = time.monotonic()
        pinyin.composed_then(d, rows[i], records[i], case, SHOWN, rows)
        timings.append(("%s then %s" % (SHOWN, case), time.monotonic() - started))
    started = time.monotonic()
    candidates_at_small_zoom(d, rows[3], records[3])
    timings.append(("candidates at 10 %", time.monotonic() - started))
    quit_program(d)
    return timings
