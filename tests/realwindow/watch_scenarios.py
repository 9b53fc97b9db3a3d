"""Real-window scenarios in which a second program acts on the data files while Tarvoner runs:
an editor started by Print, a sync tool replacing files by rename, a hand edit in place, a close
that must leave untouched files alone.

realwindow.py takes these in with scenarios(realwindow); each function gets the desktop.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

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
        "watch_writer_stops_halfway": writer_stops_halfway,
        "watch_renamed_over_open_file": renamed_over_open_file,
        "watch_folder_made_again": folder_made_again,
        "watch_set_aside_moved_out": set_aside_moved_out,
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


def git_merge(base, ours, theirs):
    """git's own merge of three texts: the result, and whether it found no conflict."""
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in (("ours", ours), ("base", base), ("theirs", theirs)):
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as file:
                file.write(text.encode())
        done = subprocess.run(["git", "merge-file", "-p", *paths], capture_output=True)
    return done.stdout.decode(), done.returncode == 0


def type_at_end_of_line(desk, app, memo_name, line, text):
    memo = poll(lambda: find_node(app, "text", memo_name), f"{memo_name} on screen")
    before = shown(text_of(memo)).split("\n")
    desk.click(*centre(memo))
    desk.key("ctrl+Home", *["Down"] * line, "End")
    desk.type(text)
    before[line] += text
    poll(lambda: memo_text(app, memo_name) == "\n".join(before), f"{text!r} to reach {memo_name}")


# Writes the first part of a file in place, stops for a second, then writes the rest.
STOPPING_WRITER = """
import sys, time
path, source, half = sys.argv[1], sys.argv[2], int(sys.argv[3])
content = open(source, "rb").read()
with open(path, "r+b") as file:
    file.truncate(0)
    file.write(content[:half])
    file.flush()
    time.sleep(1)
    file.write(content[half:])
"""


def writer_stops_halfway(desk):
    # Another program rewrites the file of tab Home in place and stops for a second in the middle
    # of a line, while the user has typed into the part it has not written yet: the memo ends as
    # git merges the three texts, both sides' changes and no conflict.
    lines = [f"line {k}" for k in range(1, 21)]
    before = "\r\n".join(lines) + "\r\n"
    path = data_file(desk, "Tarvon.rb2")

    def twenty_lines():
        with open(path, "wb") as file:
            file.write(before.encode())
    program, window, app = started_and_shown(desk, twenty_lines)
    show_tab(desk, app, "Home")
    type_at_end_of_line(desk, app, "Memo Home", 14, " typed here")
    ours = memo_text(app, "Memo Home").replace("\n", "\r\n")
    lines[1] += ", changed elsewhere"
    lines[17] += ", changed elsewhere"
    lines.append("line 21, added elsewhere")
    theirs = "\n".join(lines) + "\n"
    with tempfile.NamedTemporaryFile(suffix=".txt") as source:
        source.write(theirs.encode())
        source.flush()
        writer = subprocess.run([sys.executable, "-c", STOPPING_WRITER, path, source.name,
                                 str(theirs.index("line 10") + 3)], timeout=30)
    check(writer.returncode == 0, "the writer failed")
    expected, clean = git_merge(before, ours, theirs.replace("\n", "\r\n"))
    check(clean, f"git found a conflict: {expected!r}")
    poll(lambda: memo_text(app, "Memo Home") == shown(expected),
         "memo Home to hold both sides' changes", timeout=5)
    check(box_naming(app, ["Tarvon.rb2"]) is None, "a box tells of conflicts")
    close(desk, program, window)
    files = dict(rw.FIXTURE)
    files["tarvon/Tarvon.rb2"] = expected.encode()
    rw.compare_files(desk.home, files)


def renamed_over_open_file(desk):
    # A save by rename while another program keeps the replaced file open, so that it lives on;
    # then saves in place, to the file that now has the name: each is seen.
    program, window, app = started_and_shown(desk)
    path = data_file(desk, "Tarvon.rb5")
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import sys\nkept = open(sys.argv[1], 'rb')\nprint('open', flush=True)\nsys.stdin.read()",
         path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        check(holder.stdout.readline() == b"open\n", "the file was not kept open")
        show_tab(desk, app, "E")
        replace_by_rename(path, b"renamed over the open file")
        poll(lambda: memo_text(app, "Memo E") == "renamed over the open file",
             "memo E to show the file renamed over the open one", timeout=5)
        for text in ("then in place", "and in place again"):
            rewrite_in_place(path, text.encode())
            poll(lambda: memo_text(app, "Memo E") == text, f"memo E to show {text!r}", timeout=5)
    finally:
        holder.stdin.close()
        holder.wait(timeout=10)
    close(desk, program, window)
    expected = dict(rw.FIXTURE)
    expected["tarvon/Tarvon.rb5"] = b"and in place again"
    rw.compare_files(desk.home, expected)


def folder_made_again(desk):
    # The program runs in ~/tarvon, the term file there too, as the launcher has it. The folder is
    # removed with every file and made again: a file saved into the new folder shows, and the
    # close writes every file there, the term file included.
    program, window, app = started_and_shown(desk)
    folder = os.path.join(desk.home, "tarvon")
    shutil.rmtree(folder)
    os.mkdir(folder)
    # Once a first file saved there is shown, the watch has dealt with the removal; a later one
    # shows too.
    for name, tab in (("Tarvon.rb2", "Home"), ("Tarvon.rb3", "C")):
        with open(data_file(desk, name), "wb") as file:
            file.write(f"{name} saved into the new folder".encode())
        show_tab(desk, app, tab)
        poll(lambda: memo_text(app, f"Memo {tab}") == f"{name} saved into the new folder",
             f"memo {tab} to show the file saved into the new folder", timeout=5)
    close(desk, program, window)
    # Each file is made anew from what its memo holds, as one removed alone would be: every
    # line break as CR LF, the term list's last line ended.
    expected = dict(rw.FIXTURE)
    expected["tarvon/Tarvon.rb2"] = b"Tarvon.rb2 saved into the new folder"
    expected["tarvon/Tarvon.rb3"] = b"Tarvon.rb3 saved into the new folder"
    expected["tarvon/Tarvon.rb7"] = b"tab\there\r\nand lone CR"
    expected["tarvon/com.tvn"] = b"alpha\r\n\r\nbeta\r\n"
    rw.compare_files(desk.home, expected)


def set_aside_moved_out(desk):
    # Text an older close set aside in a folder a sync tool shares, which no record tells of: the
    # start moves it out of the folder, beside the recovery journal, so that it travels to no
    # other machine, and a notice names the tab and where it went. The memo is left as it was.
    unsaved = data_file(desk, "Tarvon.rb3.unsaved")

    def shared():
        os.makedirs(data_file(desk, ".stfolder"), exist_ok=True)
        with open(unsaved, "wb") as file:
            file.write(b"typed long ago\r\n")
    program, window, app = started_and_shown(desk, shared)
    aside = os.path.join(rw.journal_folder(desk), "tarvoner.aside-sync", "Tarvon.rb3.unsaved")
    poll(lambda: os.path.exists(aside) and not os.path.exists(unsaved),
         "the text set aside to be moved out of the shared folder")
    check(open(aside, "rb").read() == b"typed long ago\r\n", "the text set aside changed")
    poll(lambda: box_naming(app, ["Tab C", "Tarvon.rb3.unsaved"]), "the notice naming tab C")
    show_tab(desk, app, "C")
    check(memo_text(app, "Memo C") == shown("Grüße\r\n"), "memo C changed")
    close(desk, program, window)
    os.rmdir(data_file(desk, ".stfolder"))
    rw.compare_files(desk.home, rw.FIXTURE)
