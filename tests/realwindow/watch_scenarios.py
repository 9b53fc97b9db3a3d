"""Real-window scenarios in which a second program acts on the data files while Tarvoner runs:
an editor started by Print, a sync tool replacing files by rename, a hand edit in place, a close
that must leave untouched files alone.

realwindow.py takes these in with scenarios(realwindow); each function gets the desktop.
"""

import os
import stat

from desktop import (centre, check, descendants, extents, find_node, luminance, poll, refreshed,
                     role_of, text_of, write_png)

rw = None  # the realwindow module, for its helpers and fixture


def scenarios(realwindow):
    global rw
    rw = realwindow
    return {
        "watch_editor": editor_flow,
        "watch_rename_in_place": rename_and_in_place,
        "watch_merge": merged_and_conflicting,
        "watch_close_untouched": close_leaves_untouched_files,
        "watch_looping_link": looping_link_kept,
    }


def data_file(desk, name):
    return os.path.join(desk.home, "tarvon", name)


def shown(text):
    """A text as the memo reports it through the accessibility tree: one LF per line break."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def memo_text(app, memo_name):
    memo = poll(lambda: find_node(app, "text", memo_name), f"{memo_name} on screen")
    return shown(text_of(refreshed(memo)))


def show_tab(desk, app, tab):
    desk.click(*centre(poll(lambda: find_node(app, "page tab", tab), f"the tab {tab!r}")))


def replace_by_rename(path, content):
    """What an editor or a sync tool does: a new file renamed over the old one."""
    with open(path + ".sync~", "wb") as file:
        file.write(content)
    os.replace(path + ".sync~", path)


def rewrite_in_place(path, content):
    with open(path, "r+b") as file:
        file.truncate(0)
        file.write(content)


def stamps(home, names):
    found = {}
    for name in names:
        info = os.lstat(os.path.join(home, name))
        found[name] = (info.st_size, info.st_mtime_ns, info.st_ino)
    return found


def started_and_shown(desk, prepare=lambda: None):
    rw.write_files(desk.home, rw.FIXTURE)
    prepare()
    program = rw.start_program(desk)
    window = rw.wait_minimised(desk, program)
    app, _ = rw.restore(desk, program, window)
    return program, window, app


def close(desk, program, window):
    desk.close_window(window)
    rw.wait_exit(program, "closed by the window manager")


def editor_flow(desk):
    # The viewer Print starts is an editor here: it saves the file with a line added, the way
    # editors save, and the memo shows it without a restart.
    viewer = os.path.join(desk.bin, "xdg-open")
    with open(viewer, "w") as script:
        script.write('#!/bin/sh\nsleep 1\ncp "$1" "$1.edit~" && printf "\\r\\nadded in the editor" '
                     '>> "$1.edit~" && mv "$1.edit~" "$1"\n')
    os.chmod(viewer, 0o755)
    program, window, app = started_and_shown(desk)
    rw.type_into_memo(desk, app, "C", "Memo C", "Print me")
    desk.click(*centre(poll(lambda: find_node(app, "menu item", "Search"), "the Search menu")))
    desk.click(*centre(poll(lambda: find_node(app, "menu item", "Print"), "the Print item")))
    expected = "Grüße\r\nPrint me\r\nadded in the editor"
    with_editor = expected.encode()
    poll(lambda: open(data_file(desk, "Tarvon.rb3"), "rb").read() == with_editor,
         "the editor to save the file")
    poll(lambda: rw.HIDDEN not in desk.wm_state(window), "the window to be back after Print")
    show_tab(desk, app, "C")
    poll(lambda: memo_text(app, "Memo C") == shown(expected), "memo C to show the editor's save",
         timeout=5)
    check(program.poll() is None, "the program ended")
    close(desk, program, window)
    expected_files = dict(rw.FIXTURE)
    expected_files["tarvon/Tarvon.rb3"] = with_editor
    rw.compare_files(desk.home, expected_files)


def rename_and_in_place(desk):
    program, window, app = started_and_shown(desk)
    replace_by_rename(data_file(desk, "Tarvon.rb2"), b"replaced\nby rename\n")
    rewrite_in_place(data_file(desk, "Tarvon.rb5"), b"rewritten in place")
    show_tab(desk, app, "Home")
    poll(lambda: memo_text(app, "Memo Home") == "replaced\nby rename\n",
         "the memo of tab Home to show the file replaced by rename", timeout=5)
    show_tab(desk, app, "E")
    poll(lambda: memo_text(app, "Memo E") == "rewritten in place",
         "memo E to show the file rewritten in place", timeout=5)
    # Again, now that the first file is a new one.
    replace_by_rename(data_file(desk, "Tarvon.rb2"), b"and again")
    show_tab(desk, app, "Home")
    poll(lambda: memo_text(app, "Memo Home") == "and again", "the second save to show", timeout=5)
    close(desk, program, window)
    expected = dict(rw.FIXTURE)
    expected["tarvon/Tarvon.rb2"] = b"and again"
    expected["tarvon/Tarvon.rb5"] = b"rewritten in place"
    rw.compare_files(desk.home, expected)


def box_naming(app, words):
    for node in descendants(refreshed(app)):
        try:
            if role_of(node) == "label" and all(w in node.name for w in words):
                return node
        except Exception:
            continue
    return None


def readable_shot(desk, box):
    """A screenshot if the box's region in it shows dark text on a light background."""
    width, height, rows = desk.screenshot()
    pixels = rw.region(rows, box)
    background = max(set(pixels), key=pixels.count)
    if luminance(background) > 0.3 and rw.text_contrast(pixels) >= 4.5:
        return width, height, rows
    return None


def merged_and_conflicting(desk):
    program, window, app = started_and_shown(desk)
    # Different lines: both kept.
    rw.type_into_memo(desk, app, "Work", "Memo Work", " typed")
    replace_by_rename(data_file(desk, "Tarvon.rb1"), b"from elsewhere\r\nalpha\r\nbeta")
    poll(lambda: memo_text(app, "Memo Work") == "from elsewhere\nalpha\nbeta typed",
         "both changes of memo Work to be merged", timeout=5)
    # The same line: both versions kept, marked, and a box names the tab.
    rw.type_into_memo(desk, app, "C", "Memo C", "mine")
    replace_by_rename(data_file(desk, "Tarvon.rb3"), "Grüße\r\ntheirs".encode())
    conflict = ("Grüße\n<<<<<<< tab C, as typed here\nmine\n=======\ntheirs\n"
                ">>>>>>> Tarvon.rb3, as another program saved it\n")
    poll(lambda: memo_text(app, "Memo C") == conflict, "memo C to hold both versions", timeout=5)
    label = poll(lambda: box_naming(app, ["Tarvon.rb3", "Tab C"]), "the box naming tab C")
    # The box, shown without holding up the window, is drawn: its text readable on its own
    # background, not a black hole in a frame.
    x, y, width, height = extents(label)
    shot = poll(lambda: readable_shot(desk, (x, y, width, height)), "the box's text on screen")
    if os.environ.get("TARVONER_RW_SHOTS"):
        write_png(os.environ["TARVONER_RW_SHOTS"], *shot)
    # The box does not hold up typing.
    rw.type_into_memo(desk, app, "Work", "Memo Work", "!")
    check(box_naming(app, ["Tarvon.rb3", "Tab C"]) is not None, "the box went away")
    close(desk, program, window)
    expected = dict(rw.FIXTURE)
    expected["tarvon/Tarvon.rb1"] = b"from elsewhere\r\nalpha\r\nbeta typed!"
    expected["tarvon/Tarvon.rb3"] = conflict.replace("\n", "\r\n").encode()
    rw.compare_files(desk.home, expected)


def close_leaves_untouched_files(desk):
    others = [name for name in rw.FIXTURE if name != "tarvon/Tarvon.rb1"]

    def dated_back():
        # Times long past, so that any write shows.
        for name in others:
            os.utime(os.path.join(desk.home, name), ns=(1_000_000_000, 1_000_000_000))
    program, window, app = started_and_shown(desk, dated_back)
    before = stamps(desk.home, others)
    rw.type_into_memo(desk, app, "Work", "Memo Work", rw.TYPED)
    close(desk, program, window)
    rw.compare_files(desk.home, rw.AFTER_CLOSE)
    after = stamps(desk.home, others)
    changed = [name for name in others if after[name] != before[name]]
    check(not changed, f"files written though their memos did not change: {changed}")


def looping_link_kept(desk):
    rw.write_files(desk.home, rw.FIXTURE)
    link = data_file(desk, "Tarvon.rb3")
    os.remove(link)
    os.symlink(link, link)
    program = rw.start_program(desk)
    box = desk.window_of(program.pid, rw.FIRST_TITLE)
    poll(lambda: find_node(rw.application_of(program.pid), "label", f"Cannot open file {link}."),
         "the message 'Cannot open file' naming the link")
    desk.activate(box)
    desk.key("Return")
    window = poll(lambda: next((w for w in desk.windows_of(program.pid)
                                if desk.geometry(w)[2] == rw.OUTER[0]), None), "the main window")
    close(desk, program, window)
    check(stat.S_ISLNK(os.lstat(link).st_mode), "the looping link was replaced")
    check(os.readlink(link) == link, f"the link now leads to {os.readlink(link)}")
    check(not os.path.exists(link + ".unsaved"), "text was set aside though nothing was typed")
