"""Popovers and menus under a real window manager (openbox): each opens where it belongs, beside
its field or under its button, above the main window, every time.

The search is repeated as a user repeats it: click the field, select all, erase, type a word.
Most of the map's 3,000 nodes hold the query's first letters, so the results open tall and
shrink to one row while they are shown: a shown window that the window manager has just framed
is the one whose place the program can lose.

Needs openbox besides what the other parts need; scripts/setup installs it."""

import json
import os
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers

SEARCHES = 50
QUERY = "TAILLEAF"  # one node holds it; 2,999 hold "tail"
BIG_NODES = 3000
RESULTS_WIDTH = 442  # 440 and the popover's edge
ONE_ROW_HEIGHT = 119  # a header of 48, one row of 69 and the edge
IDEAS_WIDTH = 412  # the thinking aids' lists: 410 and the edge
PLACE_TOLERANCE = 4  # pixels between where a window is and where it belongs
FIELD_BORDER = (182, 182, 182)  # the search field's frame
BUTTON_BORDER = (175, 175, 175)  # the top bar buttons' frames


def write_popover_library(storage):
    """The open record: a root with branches of ten nodes, 3,000 in all; then a record of one
    node, for the popovers that open beside a node."""
    branches = []
    for i in range((BIG_NODES - 1) // 10):
        branches.append(node("tail %d" % i, [node("tail %d-%d" % (i, j)) for j in range(9)]))
    branches[-1]["children"][-1]["text"] = QUERY
    big = record("大图", [node("根", branches)], 10)
    small = record("小图", [node("关联的念头")], 9)
    os.makedirs(storage)
    with open(os.path.join(storage, "library.json"), "w", encoding="utf-8") as f:
        json.dump({"records": [big, small], "active": big["id"]}, f, ensure_ascii=False)
    return big, small


def search_field(session):
    """The search field as (left, top, width, height) in window coordinates: the two long
    grey lines of its frame, right of the sidebar."""
    shot = session.screenshot(session.main)
    rows = matches(shot, FIELD_BORDER, (200, 60, shot[0], 220), tolerance=6)
    edges = []
    for y in sorted(rows):
        long = [r for r in runs(rows[y], 2) if r[1] - r[0] >= 200]
        if long:
            edges.append((y, long[0]))
    for (top, (left, right)), (bottom, _) in zip(edges, edges[1:]):
        if 15 <= bottom - top <= 45:
            return (left, top, right - left + 1, bottom - top + 1)
    return None


def button_box(session, centre):
    """The top bar button around `centre` as (left, bottom) in window coordinates: its frame's
    left side is the nearest grey line to the left of the centre that runs a dozen pixels up
    and down (no stroke of its label does), its bottom the nearest one below it."""
    width, height, pixels = session.screenshot(session.main)
    grey = lambda x, y: near(pixels, 3 * (y * width + x), BUTTON_BORDER, 8)
    x, y = centre
    left = next((c for c in range(x, 0, -1) if all(grey(c, r) for r in range(y - 6, y + 7))),
                None)
    if left is None:
        return None
    bottom = next((r for r in range(y, height)
                   if all(grey(c, r) for c in range(left + 8, left + 30))), None)
    return (left, bottom) if bottom is not None else None


def misplacement(s, window, want):
    """Why `window` is not where it belongs (a global top-left corner), or None: it must be
    mapped, at `want` within a few pixels, and above the main window."""
    now = Window.read(s, window.id)
    if not now or not now.mapped:
        return "%s is not mapped" % window
    if abs(now.x - want[0]) > PLACE_TOLERANCE or abs(now.y - want[1]) > PLACE_TOLERANCE:
        return "%s, not at %d,%d" % (now, want[0], want[1])
    order = s.stacking()
    own, main = s.top_level(now.id), s.top_level(s.main.id)
    if own not in order or main not in order or order.index(own) > order.index(main):
        return "%s is stacked under the main window" % now
    return None


def check_placed(s, step, window, want):
    why = misplacement(s, window, want)
    if why:
        fail(step, why)


def searches(d):
    """The search, again and again: each time the one-row list opens under the field, above
    the main window."""
    s = d.s
    step = d.begin("finding the search field")
    field = wait_steady(lambda: search_field(s), step, "found no search field above the map")
    click_at = (field[0] + field[2] // 2, field[1] + field[3] // 2)
    want = (s.main.x + field[0] + (field[2] - RESULTS_WIDTH) // 2,
            s.main.y + field[1] + field[3])
    one_row = lambda: next((w for w in s.others()
                            if (w.w, w.h) == (RESULTS_WIDTH, ONE_ROW_HEIGHT)), None)
    misplaced = []
    for i in range(SEARCHES):
        step = d.begin("search %d of %d for %s" % (i + 1, SEARCHES, QUERY))
        s.click(s.main, click_at)
        s.keys("ctrl+a", "BackSpace")
        s.type(QUERY)
        results = wait_for(one_row, step, "the list of one result did not open")
        time.sleep(0.5)  # a move that comes late shows as well
        why = misplacement(s, results, want)
        if why:
            misplaced.append("search %d: %s" % (i + 1, why))
    if misplaced:
        fail("searching %d times" % SEARCHES, "%d times the list was misplaced; %s"
             % (len(misplaced), "; ".join(misplaced)))
    step = d.begin("closing the search results")
    s.keys("Escape")  # clears the field, which closes the list
    shown = lambda: [w for w in s.others() if w.w == RESULTS_WIDTH]
    wait_for(lambda: not shown(), step, lambda: "the search results stayed open after Escape: %s"
             % shown())


def beside(s, frame, size):
    """Where a popover of `size` belongs right of the node `frame` (window coordinates)."""
    left, top, right, bottom = frame
    return (s.main.x + right + 1, s.main.y + (top + bottom + 1) // 2 - size[1] // 2)


def other_popovers(d, row):
    """The materials popover, the related ideas' list and the three menus of the top bar, each
    opened once beside its node or under its button, above the main window."""
    s = d.s
    step = d.begin("opening 小图")
    s.click(s.main, row)
    wait_for(lambda: "小图" in s.title(), step,
             "the record \"小图\" did not open from its row at %s" % (row,))
    frame = wait_steady(lambda: (selected_frame(s) or [None])[0], step,
                        "found no selected node on the map")

    step = d.begin("the materials popover")
    button = wait_steady(lambda: materials_button(s), step,
                         "found no materials button under the selected node")
    s.click(s.main, button)
    panel = wait_for(lambda: next((w for w in s.others() if d.panel_like(w)), None), step,
                     "the materials popover did not open (a click at %s)" % (button,))
    time.sleep(0.5)
    check_placed(s, step, panel, beside(s, frame, (panel.w, panel.h)))
    s.keys("Escape")
    d.gone(step, panel, "the materials popover")

    bar = wait_steady(lambda: top_bar_row(s), "the top bar", "found no row of buttons in the top bar")
    for index, name in ((2, "延展"), (3, "新增节点"), (4, "调整节点")):
        step = d.begin("the menu of %s" % name)
        left, bottom = wait_steady(lambda: button_box(s, bar[index]), step,
                                   "found no frame around the button at %s" % (bar[index],))
        before = s.others()
        s.click(s.main, bar[index])
        menu = d.popup(step, "the menu of %s (a click at %s)" % (name, bar[index]), before)
        time.sleep(0.3)
        check_placed(s, step, menu, (s.main.x + left, s.main.y + bottom + 1 + 4))
        if name != "延展":
            s.keys("Escape")
            d.gone(step, menu, "the menu of %s" % name)
            continue
        step = d.begin("the related ideas' list (延展 › 找关联)")
        s.keys("Down", "Return")
        ideas = wait_for(lambda: next((w for w in s.others() if w.w == IDEAS_WIDTH), None), step,
                         "the list of related ideas did not open")
        time.sleep(0.5)
        check_placed(s, step, ideas, beside(s, frame, (ideas.w, ideas.h)))
        s.keys("Escape")
        d.gone(step, ideas, "the related ideas' list")


def run(session):
    big, small = write_popover_library(session.storage)
    os.makedirs(session.out)
    session.start_display()
    session.start_window_manager()
    session.start_program()
    def main_at():  # the window manager may move the window once more after it first shows
        w = Window.read(session, session.main.id)
        return (w.x, w.y, w.w, w.h) if w and w.mapped else None
    wait_steady(main_at, "start", "the main window did not settle")
    session.main = Window.read(session, session.main.id)
    d = Driver(session)
    first_row = wait_steady(lambda: open_row_centre(session), "start",
                            "found no marked record row in the sidebar")
    timings = []
    started = time.monotonic()
    searches(d)
    timings.append(("%d searches" % SEARCHES, time.monotonic() - started))
    started = time.monotonic()
    other_popovers(d, (first_row[0], first_row[1] + ROW_PITCH))
    timings.append(("other popovers", time.monotonic() - started))
    quit_program(d)
    return timings
