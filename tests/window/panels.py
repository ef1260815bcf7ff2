"""The first part: every command that opens a panel or an alert, in a library written here."""

import json
import os
import subprocess
import time

from harness import *  # noqa: F401,F403  the display, the program and the screen helpers


def save_images(d):
    # The second name is typed without its extension, which the panel adds.
    for step, downs, submenu, typed, name, width in (
            ("保存为图片… (whole map)", 1, None, "whole.png", "whole.png", WHOLE_WIDTH_PX),
            ("仅分享选中分支 › 保存为图片…", 3, 0, "branch", "branch.png", BRANCH_WIDTH_PX)):
        d.begin(step)
        path = d.place(name)
        d.share(step, downs, submenu)
        d.file_dialog(step, os.path.join(d.s.out, typed))
        d.file(step, path)
        size = png_size(path)
        if not size:
            fail(step, "%s is not a PNG file" % path)
        if size[0] != width or size[1] < 2 * 112:
            fail(step, "%s is %dx%d pixels; the layout makes it %d wide" % (path, *size, width))
        d.done(step)


def export_outline(d):
    step = d.begin("导出文字大纲（Markdown）…")
    path = d.place("outline.md")
    d.share(step, 4)
    d.file_dialog(step, os.path.join(d.s.out, "outline"))  # the panel adds ".md"
    d.file(step, path)
    d.done(step)
    with open(path, "rb") as f:
        text = f.read()
    if text != MAIN_OUTLINE.encode():
        fail(step, "outline.md holds %r, not %r" % (text, MAIN_OUTLINE))


def backup(d, records):
    step = d.begin("备份全部记录与附件…")
    s = d.s
    folder = d.place("backups")
    os.makedirs(folder)
    target = os.path.join(folder, "window-test.pondrilbackup")
    d.share(step, 5, 0)
    d.file_dialog(step, os.path.join(folder, "window-test"), "完整备份全部记录")
    d.file(step, os.path.join(target, "library.json"))
    d.done(step)
    beside = sorted(os.listdir(folder))
    if beside != ["window-test.pondrilbackup"]:
        fail(step, "the backup's folder holds %s" % beside)
    inside = sorted(os.listdir(target))
    if inside != ["Attachments", "library.json"]:
        fail(step, "the backup holds %s, not library.json and Attachments/" % inside)
    with open(os.path.join(target, "library.json"), encoding="utf-8") as f:
        saved = json.load(f)
    if [r["id"] for r in saved["records"]] != [r["id"] for r in records]:
        fail(step, "the backup's records are not the library's")
    stored = sorted(os.listdir(os.path.join(target, "Attachments")))
    wanted = sorted(a["filename"] for a in attachments_of(records))
    if stored != wanted:
        fail(step, "the backup's Attachments/ holds %s, not %s" % (stored, wanted))
    for name in stored:
        with open(os.path.join(target, "Attachments", name), "rb") as a, \
                open(os.path.join(s.storage, "Attachments", name), "rb") as b:
            if a.read() != b.read():
                fail(step, "the backup's copy of %s differs from the stored file" % name)
    return target


def materials(d, row, holder):
    s = d.s
    step = d.begin("添加文件 (materials panel)")
    s.click(s.main, row)  # opens the record with one node that holds Notes.pdf
    wait_for(lambda: "资料测试" in s.title(), step,
             "the record \"资料测试\" did not open from its row at %s" % (row,))

    def open_panel(step):
        panel = [w for w in s.others() if d.panel_like(w)]
        if panel:
            return panel[0]
        button = wait_steady(lambda: materials_button(s), step,
                             "found no node with its green frame and materials button on the map")
        s.click(s.main, button)
        return wait_for(lambda: next((w for w in s.others() if d.panel_like(w)), None), step,
                        "the materials panel did not open (a click at %s)" % (button,))

    source = d.place("Plan.pdf")
    with open(source, "wb") as f:
        f.write(PLAN_PDF)
    panel = open_panel(step)
    add = find_add_button(s, panel, step)
    s.click(panel, add[:2])
    d.file_dialog(step, source)

    def held():
        kept = [r for r in read_library(s, step)["records"] if r["id"] == holder["id"]]
        return attachments_of(kept)

    wait_for(lambda: len(held()) == 2, step, "no second attachment reached library.json")
    names = [a["name"] for a in held()]
    if names != ["Notes.pdf", "Plan.pdf"]:
        fail(step, "the node's attachments are %s, not Notes.pdf then Plan.pdf" % names)
    attachment = held()[1]
    stored = os.path.join(s.storage, "Attachments", attachment["filename"])
    if not os.path.isfile(stored) or open(stored, "rb").read() != PLAN_PDF:
        fail(step, "the stored copy %s is missing or differs" % stored)
    if attachment["image"] or not attachment["filename"].endswith(".pdf"):
        fail(step, "the attachment is %s" % attachment)
    d.done(step)

    step = d.begin("opening an attachment that nothing can open")
    panel = open_panel(step)
    add = find_add_button(s, panel, step)
    s.click(panel, (80, add[2] + 10 + 14))  # the first row, Notes.pdf, under the buttons
    alert = d.alert(step)
    d.dismiss(step, alert)
    d.done(step)
    if [a["name"] for a in held()] != names:
        fail(step, "the node's attachments changed to %s" % [a["name"] for a in held()])


def copy_too_large(d, row):
    s = d.s
    step = d.begin("复制为图片 (map too large)")
    s.click(s.main, row)
    wait_for(lambda: "大图" in s.title(), step,
             "the record \"大图\" did not open from its row at %s" % (row,))
    s.hold_clipboard("held before the copy")
    d.share(step, 2)
    alert = d.alert(step)
    if s.clipboard_text() != "held before the copy" or "image/png" in s.clipboard_targets():
        fail(step, "the clipboard changed although the image was refused")
    d.dismiss(step, alert)
    d.done(step)


def rename_and_delete(d, row, big, first):
    s = d.s
    step = d.begin("重命名…")
    title = "renamed in the window test"
    d.row_menu(step, row, 1)
    alert = d.alert(step)
    s.keys("ctrl+a")
    s.type(title)
    s.keys("Return")
    d.gone(step, alert, "the rename alert")
    wait_for(lambda: any(r["title"] == title for r in read_library(s, step)["records"]), step,
             "library.json has no record titled \"%s\" (typed at once into the alert, whose "
             "text field should have the keyboard)" % title)
    wait_for(lambda: s.title() == APP_NAME + " · " + title, step,
             lambda: "the window is titled \"%s\", not after the open record's new title"
             % s.title())
    d.done(step)

    step = d.begin("删除（移到最近删除）")
    d.row_menu(step, row, 3)
    wait_for(lambda: all(r["id"] != big["id"] for r in read_library(s, step)["records"]), step,
             "the record stayed in library.json")
    d.done(step)
    if read_library(s, step)["active"] != first["id"] or first["title"] not in s.title():
        fail(step, "deleting the open record did not open the first remaining one, \"%s\""
             % first["title"])
    bin_folder = os.path.join(s.storage, "RecentlyDeleted")
    files = os.listdir(bin_folder)
    if len(files) != 1 or not files[0].endswith(".json"):
        fail(step, "the bin holds %s, not one record file" % files)
    with open(os.path.join(bin_folder, files[0]), encoding="utf-8") as f:
        binned = json.load(f)
    if binned["id"] != big["id"] or binned["title"] != title:
        fail(step, "the bin file holds %s, not the renamed record" % binned.get("title"))


def external_import(d):
    s = d.s
    step = d.begin("导入 (FreeMind file)")
    source = d.place("outside.mm")
    with open(source, "w", encoding="utf-8") as f:
        f.write(FREEMIND)
    before = read_library(s, step)["records"]
    s.click(s.main, wait_steady(lambda: import_button(s), step,
                                "found no \"导入\" beside \"＋ 新建记录\" in the sidebar"))
    d.file_dialog(step, source, "导入飞书 / FreeMind / XMind 思维图")
    alert = d.alert(step)
    d.dismiss(step, alert)
    d.done(step)
    library = read_library(s, step)
    first = library["records"][0]
    if len(library["records"]) != len(before) + 1 or \
            first["roots"][0]["text"] != "外部导入的中心":
        fail(step, "library.json does not start with the imported map")
    if library["active"] != first["id"] or s.title() != APP_NAME + " · " + first["title"]:
        fail(step, "the imported map is not the open record")
    kept = first["roots"][0].get("attachments") or []
    if len(kept) != 1 or open(os.path.join(s.storage, "Attachments", kept[0]["filename"]),
                              encoding="utf-8").read() != FREEMIND:
        fail(step, "the root does not keep the original file: %s" % kept)


def import_backup(d, target, backed_up):
    s = d.s
    step = d.begin("从备份导入…")
    library = read_library(s, step)
    before = library["records"]
    d.share(step, 5, 1)
    d.file_dialog(step, target, "选择 .pondrilbackup 备份文件夹")
    wait_for(lambda: len(read_library(s, step)["records"]) == len(before) + len(backed_up), step,
             "library.json did not gain the %d records of the backup" % len(backed_up))
    d.done(step)
    after = read_library(s, step)
    records = after["records"]
    if after["active"] != library["active"]:
        fail(step, "the import changed the open record")
    titles = [r["title"] for r in records[:len(backed_up)]]
    if titles != [r["title"] + "（导入）" for r in backed_up]:
        fail(step, "the imported records are %s" % titles)
    if [r["id"] for r in records[len(backed_up):]] != [r["id"] for r in before]:
        fail(step, "the existing records changed")
    safety = [n for n in os.listdir(s.storage) if n.startswith("before-import-")]
    if len(safety) != 1:
        fail(step, "expected one safety copy beside library.json, found %s" % safety)
    for old, new in zip(attachments_of(backed_up), attachments_of(records[:len(backed_up)])):
        with open(os.path.join(target, "Attachments", old["filename"]), "rb") as a, \
                open(os.path.join(s.storage, "Attachments", new["filename"]), "rb") as b:
            if new["filename"] == old["filename"] or a.read() != b.read():
                fail(step, "attachment %s was not copied in under a new name" % old["name"])


def menu_by_keyboard(d):
    """Alt opens the menu bar while a node's text is edited: 编辑 › 复制 copies that text, and
    Escape gives the caret back, so that the next letter goes into the node."""
    s = d.s
    step = d.begin("编辑 › 复制 by keyboard while editing a node")
    s.focus(s.main)
    s.click(s.main, wait_steady(lambda: selected_node(s), step,
                                "found no selected node's green frame on the map"))
    typed = "typed for the menu"
    s.keys("Tab")  # a new child, its empty text being edited
    s.type(typed)
    s.keys("ctrl+a", "alt", "Right", "Return", "Down", "Down", "Return")  # 撤销, 剪切, 复制
    wait_for(lambda: s.clipboard_text() == typed, step,
             lambda: "the clipboard holds %r, not the node's selected text" % s.clipboard_text())
    s.keys("End", "alt", "Escape", "z")

    def texts():
        return [n["text"] for r in read_library(s, step)["records"] for n in walk(r["roots"])]
    wait_for(lambda: typed + "z" in texts(), step,
             lambda: "no node holds %r after Alt, Escape and z" % (typed + "z"))


def escape(d):
    """Escape clears the search field and closes each kind of popover; the keyboard goes back
    to the field, or to the map with its selection, where Tab adds a child."""
    s = d.s
    results = lambda: next((w for w in s.others() if w.w == 442), None)  # 440 and its edge

    step = d.begin("Escape (search field)")
    s.focus(s.main)
    s.keys("ctrl+f")
    s.type("xq")
    shown = wait_for(results, step, "the search results did not open for \"xq\"")
    s.keys("Escape")
    wait_for(lambda: not results(), step, "the results stayed open after Escape")
    # "n" alone finds the attachments named Notes.pdf; "xqn" would find nothing.
    s.type("n")
    wait_for(lambda: results() and results().h > shown.h, step,
             lambda: "the next letter did not start a new query in the field (results: %s)"
             % results())
    s.keys("Escape")
    wait_for(lambda: not results(), step, "the results stayed open after the second Escape")
    s.keys("Escape")  # an empty field: nothing happens
    d.done(step)

    def nodes():
        library = read_library(s, step)
        active = next(r for r in library["records"] if r["id"] == library["active"])
        return {n["id"]: [c["id"] for c in n.get("children", [])] for n in walk(active["roots"])}

    def tab_adds_a_child(before, parent=None):
        """Tab, then library.json holds one new node, a child of `parent` when given."""
        s.keys("Tab")

        def added():
            now = nodes()
            new = [i for i in now if i not in before]
            if len(new) != 1 or len(now) != len(before) + 1:
                return None
            owner = next(i for i, children in now.items() if new[0] in children)
            return (new[0], owner) if parent in (None, owner) else None
        return wait_for(added, step, "Tab added no child to the selected node")

    step = d.begin("Escape (materials panel)")
    panel = open_note(d, step)
    before = nodes()
    s.keys("Escape")
    d.gone(step, panel, "the materials panel")
    child, _ = tab_adds_a_child(before)
    d.done(step)

    step = d.begin("Escape (thinking aids' list)")
    extend = wait_steady(lambda: (top_bar_row(s) or [None] * 3)[2], step,
                         "found no \"延展 ▾\" button in the top bar")
    menu_before = s.others()
    s.click(s.main, extend)
    d.popup(step, "the extend menu (a click on \"延展 ▾\" at %s)" % (extend,), menu_before)
    s.keys("Down", "Down", "Return")  # 换个角度…
    ideas = lambda: next((w for w in s.others() if w.w == 412), None)  # 410 and its edge
    wait_for(ideas, step, "the list of perspective prompts did not open")
    before = nodes()
    s.keys("Escape")
    wait_for(lambda: not ideas(), step, "the list stayed open after Escape")
    tab_adds_a_child(before, child)
    d.done(step)


def run(session):
    records = write_library(session.storage)
    os.makedirs(session.out)
    session.start_display()
    session.start_program()
    d = Driver(session)
    rows = sidebar_rows(session, len(records))

    timings = []

    def timed(name, action, *args):
        started = time.monotonic()
        result = action(d, *args)
        timings.append((name, time.monotonic() - started))
        return result

    timed("save images", save_images)
    timed("outline", export_outline)
    target = timed("backup", backup, records)
    timed("materials", materials, rows[1], records[1])
    timed("copy too large", copy_too_large, rows[2])
    timed("rename and delete", rename_and_delete, rows[2], records[2], records[0])
    timed("external import", external_import)
    timed("backup import", import_backup, target, records)
    timed("menu by keyboard", menu_by_keyboard)
    timed("escape", escape)
    timed("quit", quit_program)
    return timings
