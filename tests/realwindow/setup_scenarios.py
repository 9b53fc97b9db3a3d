"""Real-window scenarios of a new user's first minutes, on a second machine as on the first: the
tarvoner command as installed, with an option; a ~/tarvon a sync tool made, empty or holding some
files; typing on while a notice comes up; a full disk while saving while running; the redo key.

realwindow.py takes these in with scenarios(realwindow); each function gets the desktop, and may
return SKIPPED when the machine cannot play its part.
"""

import os
import shlex
import shutil
import subprocess
import threading
import time

from desktop import (Failure, centre, check, descendants, extents, find_node, poll, refreshed,
                     role_of, text_of, write_png)

rw = None  # the realwindow module, for its helpers and fixture

SKIPPED = 77  # what CTest takes for a skipped test


def scenarios(realwindow):
    global rw
    rw = realwindow
    return {
        "command_installed": installed_command,
        "command_empty_folder": empty_data_folder,
        "command_half_filled_folder": half_filled_data_folder,
        "notice_typing": typing_through_a_notice,
        "disk_full_saving": disk_full_while_saving,
        "redo_key": redo_key,
    }


# ---- helpers ----

def data_folder(desk):
    return os.path.join(desk.home, "tarvon")


def data_files(desk):
    """The regular files of ~/tarvon by their path below HOME (a sync tool's folder marker and
    other folders left out)."""
    found = {}
    folder = data_folder(desk)
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        # A machine's record of its saves, made in a folder a sync tool shares.
        if name.startswith(".tarvoner-") and name.endswith(".versions"):
            continue
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as file:
                found["tarvon/" + name] = file.read()
    return found


def compare(desk, expected):
    actual = data_files(desk)
    problems = [f"{name}: {actual.get(name)!r}, expected {expected.get(name)!r}"
                for name in sorted(set(expected) | set(actual))
                if actual.get(name) != expected.get(name)]
    check(not problems, "files differ:\n  " + "\n  ".join(problems))


def shown(text):
    """A text as the memo reports it through the accessibility tree: one LF per line break."""
    return text.replace("\r\n", "\n").replace("\r", "\n")


def memo_text(app, memo_name):
    memo = poll(lambda: find_node(app, "text", memo_name), f"{memo_name} on screen")
    return shown(text_of(refreshed(memo)))


def notice_labels(app):
    """The texts of the notices up: each notice's heading and its text, as labels of its own
    window."""
    found = []
    for window in refreshed(app):
        if window is None:
            continue
        labels = [node.name for node in descendants(window)
                  if role_of(node) == "label" and node.name]
        if any(name.startswith(("Tab ", "Not saved", "Saved again", "The settings",
                                "The search terms")) for name in labels):
            found.append((window, labels))
    return found


def notice_saying(app, words):
    """The accessible window of the notice whose labels hold every one of the words."""
    for window, labels in notice_labels(app):
        text = "\n".join(labels)
        if all(word in text for word in words):
            return window
    return None


def other_windows(desk, program, window):
    """The program's windows besides its main one; a window that goes while it is looked at is
    looked at again."""
    return poll(lambda: [[other for other in desk.windows_of(program.pid) if other != window]],
                "the program's windows")[0]


def keep_shot(desk, name):
    """A screenshot in the logs, and where TARVONER_RW_SHOTS names a folder, there too."""
    width, height, rows = poll(lambda: desk.screenshot(), "a screenshot")
    write_png(os.path.join(desk.logs, name), width, height, rows)
    folder = os.environ.get("TARVONER_RW_SHOTS", "")
    if folder and os.path.isdir(folder):
        write_png(os.path.join(folder, name), width, height, rows)
    return width, height, rows


def started_and_shown(desk, files=None, args=()):
    rw.write_files(desk.home, files or rw.FIXTURE)
    program = desk.start([rw.EXE, *args], "tarvoner", cwd=data_folder(desk))
    window = rw.wait_minimised(desk, program)
    app, _ = rw.restore(desk, program, window)
    return program, window, app


def close(desk, program, window):
    desk.close_window(window)
    rw.wait_exit(program, "closed by the window manager")


# ---- the command ----

def installed_command(desk):
    """Installed with `cmake --install` into a folder of its own, the menu entry's command with the
    option added (as a user adds it to the entry) starts a first run that saves while running:
    what is typed is in its file while the window is still open."""
    build = os.environ.get("TARVONER_BUILD_DIR", "")
    check(os.path.isdir(build), f"TARVONER_BUILD_DIR is not a build folder: {build!r}")
    prefix = os.path.join(desk.root, "prefix")
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                          capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, f"cmake --install failed: {done.stderr}")
    entry = os.path.join(prefix, "share", "applications", "tarvoner.desktop")
    with open(entry) as file:
        exec_line = next(line for line in file.read().splitlines() if line.startswith("Exec="))
    argv = shlex.split(exec_line[len("Exec="):]) + ["--save-while-running"]
    check(argv[0] == "tarvoner", f"the menu entry runs {argv[0]!r}")
    argv[0] = os.path.join(prefix, "bin", "tarvoner")
    program = desk.start(argv, "installed", cwd=desk.home)
    window = rw.wait_minimised(desk, program)
    check(len(desk.windows_of(program.pid)) == 1, "more than one window: an error box?")
    app, _ = rw.restore(desk, program, window)
    rw.type_into_memo(desk, app, "A", "Memo A", "saved while running")
    memo_file = os.path.join(data_folder(desk), "Tarvon.rb1")
    poll(lambda: open(memo_file, "rb").read() == b"saved while running",
         "the memo to be saved with the window still open", timeout=20)
    check(program.poll() is None, "the program ended")
    close(desk, program, window)
    compare(desk, dict(rw.FIRST_RUN, **{"tarvon/Tarvon.rb1": b"saved while running"}))


def empty_data_folder(desk):
    """~/tarvon as a sync tool makes it when a folder is shared before any run: empty but for the
    tool's own marker. The command makes a first run's files; the program starts without an error,
    closes, and starts again without one."""
    os.makedirs(os.path.join(data_folder(desk), ".stfolder"))
    for attempt in ("first", "second"):
        program = rw.start_command(desk, attempt)
        window = rw.wait_minimised(desk, program)
        check(len(desk.windows_of(program.pid)) == 1, f"{attempt} start: an error box")
        app, _ = rw.restore(desk, program, window)
        if attempt == "first":
            rw.type_into_memo(desk, app, "A", "Memo A", "first note")
        close(desk, program, window)
        compare(desk, dict(rw.FIRST_RUN, **{"tarvon/Tarvon.rb1": b"first note"}))
    check(os.path.isdir(os.path.join(data_folder(desk), ".stfolder")),
          "the sync tool's marker went")


def half_filled_data_folder(desk):
    """~/tarvon holding what a sync tool brought in so far: a memo and the term list. The command
    makes the other files; the program shows what came in and keeps every byte of it."""
    folder = data_folder(desk)
    os.makedirs(os.path.join(folder, ".stfolder"))
    synced = {"tarvon/Tarvon.rb2": b"synced in\r\n", "tarvon/com.tvn": b"from the laptop\r\n"}
    rw.write_files(desk.home, synced)
    stamps = {name: os.stat(os.path.join(desk.home, name)).st_mtime_ns for name in synced}
    program = rw.start_command(desk, "command")
    window = rw.wait_minimised(desk, program)
    check(len(desk.windows_of(program.pid)) == 1, "an error box")
    app, _ = rw.restore(desk, program, window)
    desk.click(*centre(poll(lambda: find_node(app, "page tab", "B"), "the tab 'B'")))
    poll(lambda: memo_text(app, "Memo B") == "synced in\n", "memo B to show what came in")
    close(desk, program, window)
    compare(desk, dict(rw.FIRST_RUN, **synced))
    check({name: os.stat(os.path.join(desk.home, name)).st_mtime_ns for name in synced} == stamps,
          "a file that came in was written")


# ---- notices ----

# Typed at 60 ms a key while another program's save of the same line comes in: every key must
# reach the memo, none the notice (its OK button takes a Space).
TYPED_ON = "hello world, typed on while a notice comes up!"


def typing_through_a_notice(desk):
    program, window, app = started_and_shown(desk)
    desk.click(*centre(poll(lambda: find_node(app, "page tab", "C"), "the tab 'C'")))
    memo = poll(lambda: find_node(app, "text", "Memo C"), "memo C on screen")
    desk.click(*centre(memo))
    desk.key("ctrl+End")
    # xdotool waits half its delay after pressing a key and half after letting it go: 120 is a
    # key every 60 ms.
    typist = threading.Thread(target=lambda: desk.run(["xdotool", "type", "--delay", "120",
                                                       TYPED_ON]))
    typist.start()
    # Early enough that the save, once still for the watch's wait, is taken in while keys still
    # come.
    time.sleep(0.2)
    path = os.path.join(data_folder(desk), "Tarvon.rb3")
    with open(path + ".new~", "wb") as file:
        file.write("Grüße\r\ntheirs".encode())
    os.replace(path + ".new~", path)
    seen_while_typing = False
    focus = set()
    while typist.is_alive():
        focus.add(poll(desk.active_window, "the active window"))
        seen_while_typing = seen_while_typing or bool(other_windows(desk, program, window))
        time.sleep(0.05)
    typist.join()
    check(seen_while_typing, "the notice came only after the typing ended: nothing was tried")
    check(focus == {window}, f"the focus left the memo's window: {focus} besides {window}")
    expected = ("Grüße\n<<<<<<< tab C, as typed here\n" + TYPED_ON + "\n=======\ntheirs\n"
                ">>>>>>> Tarvon.rb3, as another program saved it\n")
    poll(lambda: memo_text(app, "Memo C") == expected, "every key in the memo", timeout=5)
    # The caret stayed at the end of what was typed, inside this side of the block.
    caret = refreshed(memo).queryText().caretOffset
    check(caret == expected.index(TYPED_ON) + len(TYPED_ON),
          f"the caret is at {caret}, not after the typed text")
    notice = poll(lambda: notice_saying(app, ["Tab C", "Tarvon.rb3", "delete"]),
                  "the notice naming tab C")
    check(len(other_windows(desk, program, window)) == 1, "more than one notice")
    nx, ny, nwidth, nheight = extents(notice)
    mx, my, mwidth, mheight = extents(memo)
    check(ny >= my + mheight or ny + nheight <= my or nx >= mx + mwidth or nx + nwidth <= mx,
          f"the notice at {(nx, ny, nwidth, nheight)} lies over the memo at "
          f"{(mx, my, mwidth, mheight)}")
    keep_shot(desk, "notice-typing.png")
    # A second conflict on the same tab, in its first line: its notice takes the first's place.
    desk.key("ctrl+Home", "End")
    desk.type(" again")
    poll(lambda: memo_text(app, "Memo C").startswith("Grüße again\n"), "the first line typed in")
    # Later than a save's rest would come: a save of its own, not the end of the first one.
    time.sleep(5.5)
    with open(path + ".new~", "wb") as file:
        file.write("Grüße there\r\ntheirs".encode())
    os.replace(path + ".new~", path)
    poll(lambda: memo_text(app, "Memo C").count("<<<<<<<") == 2, "the second conflict")
    time.sleep(1)
    check(len(other_windows(desk, program, window)) == 1, "a second notice for the same tab")
    close(desk, program, window)


def redo_key(desk):
    """Ctrl+Y redoes in a memo, as the manual page lists it, and Ctrl+Shift+Z still does."""
    program, window, app = started_and_shown(desk)
    rw.type_into_memo(desk, app, "Work", "Memo Work", rw.TYPED)
    for redo in ("ctrl+y", "ctrl+shift+z"):
        desk.key("ctrl+z")
        poll(lambda: memo_text(app, "Memo Work") == "alpha\nbeta", "Ctrl+Z to undo", timeout=5)
        desk.key(redo)
        poll(lambda: memo_text(app, "Memo Work") == "alpha\nbeta" + rw.TYPED,
             f"{redo} to redo", timeout=5)
    close(desk, program, window)
    rw.compare_files(desk.home, rw.AFTER_CLOSE)


# ---- a full disk ----

def fill(folder, leave):
    """Fills the file system of the folder, then frees `leave` bytes of it again."""
    filler = os.path.join(folder, ".filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)
    size = os.path.getsize(filler)
    os.truncate(filler, max(0, size - leave))
    return filler


def disk_full_while_saving(desk):
    """Saving while running on a disk with room for a short memo but not a long one: the short one
    is saved, one notice says the long one is not, however many saves fail while typing goes on,
    and no box comes; once there is room again, it is saved without another key."""
    if os.geteuid() != 0:
        print("SKIP: mounting a small file system for ~/tarvon needs root")
        return SKIPPED
    folder = data_folder(desk)
    os.makedirs(folder)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k,mode=0700", "tarvoner-full", folder],
                   check=True, timeout=30)
    program = None
    try:
        long_memo = b"".join(b"line %d of a memo too long for the room left\r\n" % k
                             for k in range(1000))
        files = dict(rw.FIXTURE, **{"tarvon/Tarvon.rb1": long_memo})
        program, window, app = started_and_shown(desk, files, args=["--save-while-running"])
        filler = fill(folder, 8192)
        rw.type_into_memo(desk, app, "Work", "Memo Work", " A")
        rw.type_into_memo(desk, app, "Home", "Memo Home", " B")
        short_file = os.path.join(folder, "Tarvon.rb2")
        poll(lambda: open(short_file, "rb").read() == b"line one\r\nline two\r\n B",
             "the short memo to be saved", timeout=20)
        poll(lambda: notice_saying(app, ["Not saved", "Tab Work", "Tarvon.rb1"]),
             "the notice that memo Work is not saved")
        keep_shot(desk, "disk-full-notice.png")
        # Typing goes on, each pause brings a save that fails as the first did.
        for _ in range(3):
            rw.type_into_memo(desk, app, "Work", "Memo Work", " again")
            time.sleep(3)
        check(other_windows(desk, program, window) and
              len(other_windows(desk, program, window)) == 1,
              f"{len(other_windows(desk, program, window))} windows besides the main one")
        long_file = os.path.join(folder, "Tarvon.rb1")
        check(open(long_file, "rb").read() == long_memo, "the long memo's file changed")
        # Room again: saved without another key.
        os.remove(filler)
        typed = long_memo + b" A again again again"
        poll(lambda: open(long_file, "rb").read() == typed, "the long memo to be saved once "
             "there is room", timeout=10)
        poll(lambda: notice_saying(app, ["Saved again"]), "the notice that all is saved again",
             timeout=5)
        check(len(other_windows(desk, program, window)) == 1, "a notice more")
        close(desk, program, window)
        expected = dict(files, **{"tarvon/Tarvon.rb1": typed,
                                  "tarvon/Tarvon.rb2": b"line one\r\nline two\r\n B"})
        compare(desk, expected)
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait()
        subprocess.run(["umount", "-l", folder], timeout=30)
