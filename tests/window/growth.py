"""A map grows past what one drawing holds: a long list typed with Tab and Return, a long
plain-text paste, big folded branches unfolded, one of them reached through the search. After
each, the program runs and library.json holds every node."""

import json
import os
import time

from harness import (ROW_PITCH, node, open_row_centre, read_library, record, selected_node,
                     top_bar_row, wait_for, wait_steady, walk)

TYPED = 200  # nodes typed under one node: Tab, then Return for each further one
PASTED_LINES = 130
FOLDED_SMALL = (126, 400)  # the folded branch's children in a small map
BIG_MAP = 992  # nodes drawn; the folded branch's are not
BIG_FOLDED = 100
SEARCHED = "foldedbranch"  # the folded branch's text, typed into the search field
FOLD_BUTTON = 5  # "折叠 / 展开" in the top bar: after the name, the sidebar toggle and three menus


def folded(text, children):
    n = node(text, children)
    n["folded"] = True
    return n


def small_map(first_children=(), fold=False):
    """根 over 甲 and 乙, 甲 with the given children, folded or not."""
    first = folded("甲", first_children) if fold else node("甲", list(first_children))
    return [node("根", [first, node("乙")])]


def big_map():
    """A root whose first child is folded over BIG_FOLDED leaves, then ten branches of leaves:
    BIG_MAP nodes drawn, sixteen chunks of the drawing, the last one half full."""
    rest = BIG_MAP - 2
    branches = [node("枝 %d" % b, [node("叶 %d-%d" % (b, i)) for i in range(rest // 10 - 1)])
                for b in range(10)]
    first = folded(SEARCHED, [node("藏 %d" % i) for i in range(BIG_FOLDED)])
    roots = [node("根", [first] + branches)]
    drawn = sum(1 for _ in walk(roots)) - BIG_FOLDED
    if drawn != BIG_MAP:
        raise AssertionError("the big map draws %d nodes, not %d" % (drawn, BIG_MAP))
    return roots


def ids(roots):
    return {n["id"] for n in walk(roots)}


class Growth:
    def __init__(self, session):
        self.s = session
        # The sidebar lists the records newest first; the first is open at start.
        self.records = [
            record("打字", small_map(), 12),
            record("粘贴", small_map(), 11),
        ] + [record("折叠 %d" % count, small_map([node("子 %d" % i) for i in range(count)],
                                                 fold=True), 10 - k)
             for k, count in enumerate(FOLDED_SMALL)] + [record("大图", big_map(), 6)]
        os.makedirs(session.storage)
        with open(os.path.join(session.storage, "library.json"), "w", encoding="utf-8") as f:
            json.dump({"records": self.records, "active": self.records[0]["id"]}, f,
                      ensure_ascii=False)
        self.rows = None
        self.fold_button = None

    def begin(self, step):
        self.s.step = step
        self.s.alive("before " + step)
        return step

    def stored(self, step, index):
        library = read_library(self.s, step)
        wanted = self.records[index]["id"]
        return next((r for r in library["records"] if r["id"] == wanted), None)

    def wait_stored(self, step, index, test, why):
        """Waits until the record as library.json holds it passes `test`."""
        def probe():
            self.s.alive(step)
            found = self.stored(step, index)
            return found if found and test(found["roots"]) else None
        return wait_for(probe, step, why, timeout=20)

    def open_record(self, step, index):
        """Opens the record by its sidebar row: the map is fitted, its first root selected."""
        if index:
            self.s.click(self.s.main, self.rows[index])
            wanted = self.records[index]["id"]
            wait_for(lambda: read_library(self.s, step).get("active") == wanted, step,
                     "a click on the row of \"%s\" did not open it" % self.records[index]["title"])

    def selected_root(self, step):
        """The selected root of a small map, shown at 100 %."""
        return wait_steady(lambda: selected_node(self.s), step, "found no selected root")

    def click_first_child(self, step, root):
        """Clicks 甲: at 100 %, 290 right of the root and 46 above it (its band is the upper
        half of the root's)."""
        self.s.click(self.s.main, (root[0] + 290, root[1] - 46))
        wait_steady(lambda: (lambda p: p if p and abs(p[0] - root[0] - 290) < 8 else None)(
            selected_node(self.s)), step, "a click on 甲 did not select it")

    def fold(self, step):
        self.fold_button = self.fold_button or wait_steady(
            lambda: (top_bar_row(self.s) or [None] * (FOLD_BUTTON + 1))[FOLD_BUTTON], step,
            "found no \"折叠 / 展开\" button in the top bar")
        self.s.click(self.s.main, self.fold_button)

    def every_node_kept(self, step, index, unfolded_text):
        """After an unfold: the record holds every node it was written with, the branch
        unfolded."""
        written = ids(self.records[index]["roots"])

        def unfolded(roots):
            branch = next((n for n in walk(roots) if n["text"] == unfolded_text), None)
            return branch is not None and not branch["folded"] and ids(roots) == written
        self.wait_stored(step, index, unfolded,
                         "library.json did not come to hold every node with \"%s\" unfolded"
                         % unfolded_text)

    # -- the cases

    def typed_list(self):
        step = self.begin("Tab, then Return %d times under 甲" % (TYPED - 1))
        self.open_record(step, 0)
        root = self.selected_root(step)
        self.click_first_child(step, root)
        self.s.keys("Tab")
        self.s.x("xdotool", "key", "--delay", "15", *["Return"] * (TYPED - 1), timeout=60)

        def typed(roots):
            first = roots[0]["children"][0]
            return len(first["children"]) == TYPED and sum(1 for _ in walk(roots)) == TYPED + 3
        self.wait_stored(step, 0, typed, "library.json did not come to hold %d children of 甲"
                         % TYPED)
        self.s.settle()

    def pasted_lines(self):
        step = self.begin("Ctrl+V of %d lines of plain text on 甲" % PASTED_LINES)
        self.open_record(step, 1)
        root = self.selected_root(step)
        lines = ["粘贴的第 %d 行" % i for i in range(PASTED_LINES)]
        self.s.hold_clipboard("\n".join(lines) + "\n")
        self.click_first_child(step, root)
        self.s.focus(self.s.main)
        self.s.keys("ctrl+v")

        def pasted(roots):
            first = roots[0]["children"][0]
            return [c["text"] for c in first["children"]] == lines
        self.wait_stored(step, 1, pasted, "library.json did not come to hold the %d pasted lines"
                         % PASTED_LINES)
        self.s.settle()

    def unfold_small(self, index, count):
        step = self.begin("折叠 / 展开 of 甲, folded over %d children" % count)
        self.open_record(step, index)
        root = self.selected_root(step)
        self.click_first_child(step, root)
        self.fold(step)
        self.every_node_kept(step, index, "甲")
        self.s.settle()

    def unfold_found(self, index):
        step = self.begin("折叠 / 展开 of a %d-child branch atop %d drawn nodes, found by the search"
                          % (BIG_FOLDED, BIG_MAP))
        # The search opens the record the hit lies in: the big map's row is not clicked.
        self.s.focus(self.s.main)
        self.s.keys("ctrl+f")
        self.s.type(SEARCHED)
        results = wait_for(lambda: next((w for w in self.s.others() if w.w == 442), None), step,
                           "the search results did not open for \"%s\"" % SEARCHED)
        self.s.click(results, (220, 44 + 31))  # the first row
        wait_for(lambda: all(w.id != results.id for w in self.s.others()), step,
                 "the results stayed open after a click on the hit")
        wanted = self.records[index]["id"]
        wait_for(lambda: read_library(self.s, step).get("active") == wanted, step,
                 "a click on the hit did not open the big map")
        self.fold(step)
        self.every_node_kept(step, index, SEARCHED)
        self.s.settle()


def run(session):
    growth = Growth(session)
    session.start_display()
    session.start_program()
    first = wait_steady(lambda: open_row_centre(session), "start",
                        "found no marked record row in the sidebar")
    growth.rows = [(first[0], first[1] + i * ROW_PITCH) for i in range(len(growth.records))]
    timings = []
    for name, case in [
        ("typed list", growth.typed_list),
        ("text paste", growth.pasted_lines),
        ("unfold %d" % FOLDED_SMALL[0], lambda: growth.unfold_small(2, FOLDED_SMALL[0])),
        ("unfold %d" % FOLDED_SMALL[1], lambda: growth.unfold_small(3, FOLDED_SMALL[1])),
        ("unfold found", lambda: growth.unfold_found(4)),
    ]:
        started = time.monotonic()
        case()
        timings.append((name, time.monotonic() - started))
    return timings

