#!/usr/bin/python3
"""Tarvoner in a real window: started on a private X desktop with a window manager and driven
from outside with the mouse, the keyboard, the window manager and the accessibility tree.

Usage: realwindow.py SCENARIO   (TARVONER_EXE names the program, TARVONER_START the launcher)
"""

import os
import signal
import stat
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (TIMEOUT, Desktop, Failure, application_of, centre, check,  # noqa: E402
                     contrast, descendants, extents, find_node, luminance, poll, refreshed,
                     text_of, write_png)
from sync_scenarios import SYNC_SCENARIOS  # noqa: E402
import setup_scenarios  # noqa: E402
import watch_scenarios  # noqa: E402

EXE = os.environ.get("TARVONER_EXE", "")
LAUNCHER = os.environ.get("TARVONER_START", "")

TITLE = "Tarvoner"
FIRST_TITLE = "Tarvoner 1.0"
HIDDEN = "_NET_WM_STATE_HIDDEN"
ABOVE = "_NET_WM_STATE_ABOVE"
BORDER, CAPTION = 3, 22
OUTER = (832, 467)

# Stored files as a user may have them: line ends of every kind, a text in the Windows code page,
# tab names and settings of their own, a term list without a last line end.
FIXTURE = {
    "tarvon/Tarvon.rb1": b"alpha\r\nbeta",
    "tarvon/Tarvon.rb2": b"line one\nline two\n",
    "tarvon/Tarvon.rb3": "Grüße\r\n".encode(),
    "tarvon/Tarvon.rb4": b"caf\xe9 cr\xe8me\r\n",
    "tarvon/Tarvon.rb5": b"",
    "tarvon/Tarvon.rb6": b"\r\n\r\n",
    "tarvon/Tarvon.rb7": b"tab\there\rand lone CR",
    "tarvon/Tarvon.rb8": b"",
    "tarvon/tarvon.mwt": b"Work\r\nHome\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n20\r\n",
    "tarvon/com.tvn": b"alpha\r\n\r\nbeta",
}

# What closing writes after " typed" was typed at the end of the first memo: that memo, and
# nothing else: the other files keep every byte, their line ends included.
TYPED = " typed"
AFTER_CLOSE = dict(FIXTURE)
AFTER_CLOSE.update({
    "tarvon/Tarvon.rb1": b"alpha\r\nbeta" + TYPED.encode(),
})

# What the launcher creates on a first run.
FIRST_RUN = {f"tarvon/Tarvon.rb{k}": b"" for k in range(1, 9)}
FIRST_RUN["tarvon/tarvon.mwt"] = b"A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14\r\n"
FIRST_RUN["tarvon/com.tvn"] = b""


# ---- helpers ----

def write_files(home, files):
    for relative, content in files.items():
        path = os.path.join(home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(content)


def read_files(home):
    """Every file below ~/tarvon, by its path relative to HOME."""
    found = {}
    folder = os.path.join(home, "tarvon")
    for name in sorted(os.listdir(folder)):
        # The machine's own record of the versions it saved is checked where machines share it.
        if name.startswith(".tarvoner-") and name.endswith(".versions"):
            continue
        with open(os.path.join(folder, name), "rb") as file:
            found["tarvon/" + name] = file.read()
    return found


def read_files_except(home, skipped):
    """Every regular file below ~/tarvon but those named."""
    found = {}
    folder = os.path.join(home, "tarvon")
    for name in sorted(os.listdir(folder)):
        if "tarvon/" + name not in skipped:
            with open(os.path.join(folder, name), "rb") as file:
                found["tarvon/" + name] = file.read()
    return found


def compare_files(home, expected):
    actual = read_files(home)
    problems = []
    for name in sorted(set(expected) | set(actual)):
        if name not in actual:
            problems.append(f"{name}: missing")
        elif name not in expected:
            problems.append(f"{name}: unexpected file {actual[name]!r}")
        elif actual[name] != expected[name]:
            problems.append(f"{name}: {actual[name]!r}, expected {expected[name]!r}")
    check(not problems, "files differ:\n  " + "\n  ".join(problems))


def start_program(desk, name="tarvoner"):
    """Starts the built program in ~/tarvon, as the launcher does."""
    return desk.start([EXE], name, cwd=os.path.join(desk.home, "tarvon"))


def start_command(desk, name, args=(), env=None, cwd=None):
    """Starts the tarvoner command, as the desktop entry and `make run` do, running the built
    program with the options given."""
    env = dict(env or desk.env, TARVONER_PROGRAM=EXE)
    return desk.start([LAUNCHER, *args], name, cwd=cwd, env=env)


def wait_minimised(desk, process):
    window = desk.window_of(process.pid, TITLE)
    poll(lambda: HIDDEN in desk.wm_state(window), "the window to come up minimised")
    return window


def form_of(app, title=TITLE):
    """The main window in the accessibility tree (named by the window-manager title)."""
    return poll(lambda: next((child for child in refreshed(app)
                              if child is not None and child.name == title), None),
                "the main window in the accessibility tree")


def caption_bar_of(form):
    """The form's child lying where the caption bar is drawn: 3 px in, 22 px high."""
    fx, fy, fwidth, _ = extents(form)
    for child in refreshed(form):
        if child is not None and extents(child) == (fx + BORDER, fy + BORDER,
                                                    fwidth - 2 * BORDER, CAPTION):
            return child
    return None


def restore(desk, process, window):
    desk.activate(window)
    poll(lambda: HIDDEN not in desk.wm_state(window), "the window to be restored")
    app = application_of(process.pid)
    form = form_of(app)
    poll(lambda: extents(form)[2] == OUTER[0], "the restored window's extents")
    return app, form


def type_into_memo(desk, app, tab, memo_name, text):
    """Picks the tab with the mouse, clicks into its memo and types at the end of the text."""
    desk.click(*centre(poll(lambda: find_node(app, "page tab", tab), f"the tab {tab!r}")))
    memo = poll(lambda: find_node(app, "text", memo_name), f"{memo_name} on screen")
    before = text_of(memo)
    desk.click(*centre(memo))
    desk.key("ctrl+End")
    desk.type(text)
    poll(lambda: text_of(refreshed(memo)) == before + text, f"{text!r} to reach {memo_name}")


def wait_exit(process, what):
    try:
        code = process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the program did not end")
    check(code == 0, f"{what}: the program ended with {code}")


# ---- scenarios ----

def first_start(desk):
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    check(ABOVE in desk.wm_state(window), "the window is not on top")
    check(len(desk.windows_of(program.pid)) == 1, "more than one window: an error box?")

    app, form = restore(desk, program, window)
    check(ABOVE in desk.wm_state(window), "the restored window is not on top")
    check(desk.title(window) == TITLE, f"window-manager title {desk.title(window)!r}")
    check(form.getRoleName() == "frame", f"the window is a {form.getRoleName()!r} to a screen reader")
    check(desk.geometry(window)[2:] == OUTER, f"outer size {desk.geometry(window)[2:]}")
    caption = poll(lambda: caption_bar_of(form), "the caption bar in the accessibility tree")
    poll(lambda: refreshed(caption).name == "Tarvoner Config",
         "the caption 'Tarvoner Config'")
    # The Config page is the one on screen: its controls show, no memo does.
    poll(lambda: find_node(app, "radio button", "Background Colour"), "the Config page")
    check(find_node(app, "text", "Memo Work") is None, "a memo page is shown")
    poll(lambda: find_node(app, "page tab", "Work"), "the tab names read from the settings")


def second_copy(desk):
    write_files(desk.home, FIXTURE)
    first = start_program(desk, "first")
    window = wait_minimised(desk, first)
    state, geometry, files = desk.wm_state(window), desk.geometry(window), read_files(desk.home)

    # OK, Escape and the window manager's close each dismiss the message and end the copy.
    for way in ("Return", "Escape", "close"):
        second = start_program(desk, "second-" + way)
        box = desk.window_of(second.pid, FIRST_TITLE)
        poll(lambda: find_node(application_of(second.pid), "label", "Tarvoner is on Taskbar"),
             "the message 'Tarvoner is on Taskbar'")
        if way == "close":
            desk.close_window(box)
        else:
            desk.activate(box)
            desk.key(way)
        wait_exit(second, f"second copy dismissed by {way}")
        check(first.poll() is None, "the first copy ended")
        check(desk.wm_state(window) == state, f"first copy's state now {desk.wm_state(window)}")
        check(desk.geometry(window) == geometry, "first copy's window moved")
        compare_files(desk.home, files)


def second_copy_over_shown_window(desk):
    """With the first copy's always-on-top window on screen, the second copy's box comes up above
    it, centred and with the focus, so that Return dismisses it."""
    write_files(desk.home, FIXTURE)
    first = start_program(desk, "first")
    window = wait_minimised(desk, first)
    restore(desk, first, window)
    poll(lambda: desk.active_window() == window, "the first copy's window to have the focus")
    state, geometry, files = desk.wm_state(window), desk.geometry(window), read_files(desk.home)

    second = start_program(desk, "second")
    box = desk.window_of(second.pid, FIRST_TITLE)
    poll(lambda: find_node(application_of(second.pid), "label", "Tarvoner is on Taskbar"),
         "the message 'Tarvoner is on Taskbar'")
    poll(lambda: ABOVE in desk.wm_state(box), "the box to stay on top")
    poll(lambda: desk.stacking().index(box) > desk.stacking().index(window),
         "the box to lie above the first copy's window")
    poll(lambda: desk.active_window() == box, "the box to have the focus")
    x, y, width, height = desk.geometry(box)
    screen_width, screen_height = desk.screen_size()
    check(abs(x + width // 2 - screen_width // 2) <= 30 and
          abs(y + height // 2 - screen_height // 2) <= 30,
          f"the box at {(x, y, width, height)} is not centred on {screen_width}x{screen_height}")

    desk.key("Return")  # no click first: the focus is already on the box
    wait_exit(second, "second copy dismissed by Return")
    check(first.poll() is None, "the first copy ended")
    check(desk.wm_state(window) == state, f"first copy's state now {desk.wm_state(window)}")
    check(desk.geometry(window) == geometry, "first copy's window moved")
    compare_files(desk.home, files)


def own_icon(desk):
    """The panel shows the program's own icon: the window carries it in _NET_WM_ICON, and names
    the desktop file it belongs to."""
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    words = poll(lambda: desk.property_words(window, "_NET_WM_ICON"), "the window's icon")
    sizes, colours, at = [], set(), 0
    while at + 2 <= len(words):
        width, height = words[at], words[at + 1]
        sizes.append(width)
        colours.update(word & 0xFFFFFFFF for word in words[at + 2: at + 2 + width * height])
        at += 2 + width * height
    check(sizes and all(size > 0 for size in sizes), f"icon sizes {sizes}")
    # The drawing's own colours: the sheet and the caption bar.
    check(0xFFEED163 in colours and 0xFF000080 in colours,
          f"the icon is not Tarvoner's (sizes {sizes})")
    names = desk.run(["xprop", "-id", window, "_KDE_NET_WM_DESKTOP_FILE", "_GTK_APPLICATION_ID",
                      "WM_CLASS"])
    check('"tarvoner"' in names, f"the window names no desktop file tarvoner: {names}")


# A dark desktop theme, as a KDE colour scheme that Qt's own platform theme reads.
DARK_KDEGLOBALS = """[General]
ColorScheme=BreezeDark
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241
[Colors:Tooltip]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
"""

# Controls with text a dark theme used to turn light on light: (role, name, inset on each side).
READABLE = [
    ("menu item", "Search", 2),
    ("page tab", "Config", 3),
    ("page tab", "Work", 3),
    ("radio button", "Background Colour", 1),
    ("radio button", "Text Colour", 1),
    ("radio button", "Font Size", 1),
    ("label", "Finds", 0),
    ("push button", "Add", 4),
]


def region(rows, box):
    x, y, width, height = box
    return [rows[row][column] for row in range(y, y + height) for column in range(x, x + width)]


def text_contrast(pixels):
    """How far the text stands out: the contrast of the pixel furthest from the background (the
    commonest colour) against it."""
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    return max(contrast([background, pixel]) for pixel in pixels)


def dark_theme(desk):
    write_files(desk.home, FIXTURE)
    config = os.path.join(desk.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w") as file:
        file.write(DARK_KDEGLOBALS)
    env = dict(desk.env, QT_QPA_PLATFORMTHEME="kde", KDE_SESSION_VERSION="5",
               KDE_FULL_SESSION="true", XDG_CURRENT_DESKTOP="KDE")
    program = desk.start([EXE], "tarvoner", cwd=os.path.join(desk.home, "tarvon"), env=env)
    window = wait_minimised(desk, program)
    app, form = restore(desk, program, window)
    nodes = [(role, name, inset, poll(lambda: find_node(app, role, name), f"{role} {name!r}"))
             for role, name, inset in READABLE]
    # The size box: its text field, left of the arrow.
    size_box = poll(lambda: find_node(app, "combo box", "Font Size"), "the size box")

    width, height, rows = poll(lambda: desk.screenshot(), "a screenshot")
    shot = os.path.join(desk.logs, "dark-theme.png")
    write_png(shot, width, height, rows)
    if os.environ.get("TARVONER_RW_SHOTS"):
        write_png(os.environ["TARVONER_RW_SHOTS"], width, height, rows)

    problems = []
    measured = [(role, name, extents(node), inset) for role, name, inset, node in nodes]
    sx, sy, swidth, sheight = extents(size_box)
    measured.append(("combo box", "Font Size", (sx, sy, swidth // 2, sheight), 4))
    for role, name, (x, y, w, h), inset in measured:
        pixels = region(rows, (x + inset, y + inset, w - 2 * inset, h - 2 * inset))
        ratio = text_contrast(pixels)
        if ratio < 4.5:
            problems.append(f"{role} {name!r}: text contrast {ratio:.1f}")
    # The memo field keeps its own colours too: dark text on the stored background.
    check(not problems, "text hard to read under a dark theme:\n  " + "\n  ".join(problems))
    fx, fy, fwidth, fheight = extents(form)
    background = region(rows, (fx + 10, fy + fheight - 30, 4, 4))
    check(min(luminance(p) for p in background) > 0.3,
          f"the status bar is dark under a dark theme: {background[0]}")


def roll_up(desk):
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    _, form = restore(desk, program, window)
    x, y, width, height = desk.geometry(window)
    check((width, height) == OUTER, f"outer size {(width, height)}")
    caption = poll(lambda: caption_bar_of(form), "the caption bar in the accessibility tree")
    cx, cy = centre(caption)

    desk.click(cx, cy, count=2)
    folded = (x, y, width, BORDER + CAPTION + BORDER)
    poll(lambda: desk.geometry(window) == folded, f"the window to fold to {folded}")
    desk.click(cx, cy, count=2)
    poll(lambda: desk.geometry(window) == (x, y, width, height), "the window to unfold")
    state = desk.wm_state(window)
    check(HIDDEN not in state and not any("MAXIMIZED" in atom for atom in state),
          f"folding changed the window state: {state}")
    check(program.poll() is None, "the program ended")


def typed_then_ended(desk, end, how):
    """Text typed into a memo, then the program ended from outside: every file is written."""
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", TYPED)
    end(program, window)
    wait_exit(program, how)
    compare_files(desk.home, AFTER_CLOSE)


def close_by_window_manager(desk):
    typed_then_ended(desk, lambda program, window: desk.close_window(window),
                     "closed by the window manager")


def close_by_sigterm(desk):
    typed_then_ended(desk, lambda program, window: program.send_signal(signal.SIGTERM),
                     "ended by SIGTERM")


def print_memo(desk):
    write_files(desk.home, FIXTURE)
    record = os.path.join(desk.root, "viewer-arguments")
    viewer = os.path.join(desk.bin, "xdg-open")
    with open(viewer, "w") as script:
        script.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$0.tmp" && mv "$0.tmp" "' + record + '"\n')
    os.chmod(viewer, 0o755)

    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "C", "Memo C", "Print me")

    desk.click(*centre(poll(lambda: find_node(app, "menu item", "Search"), "the Search menu")))
    desk.click(*centre(poll(lambda: find_node(app, "menu item", "Print"), "the Print item")))
    poll(lambda: os.path.exists(record), "the viewer to be started")
    with open(record) as file:
        arguments = file.read().splitlines()
    memo_file = os.path.join(desk.home, "tarvon", "Tarvon.rb3")
    check(arguments == [memo_file], f"the viewer was given {arguments}")
    with open(memo_file, "rb") as file:
        check(file.read() == "Grüße\r\nPrint me".encode(), "the memo file was not written")
    poll(lambda: ABOVE not in desk.wm_state(window), "the window to stop staying on top")
    poll(lambda: HIDDEN not in desk.wm_state(window), "the window to be restored after Print")
    check(program.poll() is None, "the program ended")


def first_run(desk):
    # A new user: no ~/tarvon. The launcher prepares it; the program starts with no error box.
    program = start_command(desk, "launcher")
    window = wait_minimised(desk, program)
    check(len(desk.windows_of(program.pid)) == 1, "more than one window: an error box?")
    check(os.path.exists(os.path.join(desk.runtime, "tarvoner-instance-tarvoner.lock")),
          "the instance lock is not named after the program's file name")
    desk.close_window(window)
    wait_exit(program, "closed by the window manager")
    compare_files(desk.home, FIRST_RUN)


def fifo_memo(desk):
    # A FIFO where the first memo belongs: the program neither waits for a writer nor takes the
    # FIFO for a file; start-up stops at the usual error, and the window is there.
    write_files(desk.home, FIXTURE)
    memo_file = os.path.join(desk.home, "tarvon", "Tarvon.rb1")
    os.remove(memo_file)
    os.mkfifo(memo_file)
    program = start_program(desk)
    box = desk.window_of(program.pid, FIRST_TITLE)
    poll(lambda: find_node(application_of(program.pid), "label",
                           f"Cannot open file {memo_file}."),
         "the message 'Cannot open file' naming the memo file")
    desk.activate(box)
    # The box takes no key in its first moment with the focus: a key then was not meant for it.
    time.sleep(1)
    desk.key("Return")
    window = poll(lambda: next((w for w in desk.windows_of(program.pid)
                                if desk.geometry(w)[2] == OUTER[0]), None), "the main window")
    check(program.poll() is None, "the program ended")
    desk.close_window(window)
    wait_exit(program, "closed by the window manager")
    check(stat.S_ISFIFO(os.lstat(memo_file).st_mode), "the FIFO was replaced")
    # Start-up stopped before the other memos and the settings were read, and the term file,
    # read before it, did not change: nothing is touched.
    files = read_files_except(desk.home, {"tarvon/Tarvon.rb1"})
    expected = {name: content for name, content in FIXTURE.items() if name != "tarvon/Tarvon.rb1"}
    changed = sorted(name for name in set(files) | set(expected)
                     if files.get(name) != expected.get(name))
    check(not changed, f"files differ: {[(name, files.get(name)) for name in changed]}")


def planted_fallback(desk):
    # No runtime folder, and another user's folder planted where the lock used to fall back to
    # (below the temporary folder): the guard still holds, from a folder of the user's own.
    write_files(desk.home, FIXTURE)
    tmp = os.path.join(desk.root, "tmp")
    planted = os.path.join(tmp, f"tarvoner-{os.getuid()}")
    os.makedirs(planted)
    os.chmod(planted, 0o777)
    env = dict(desk.env)
    del env["XDG_RUNTIME_DIR"]
    env["TMPDIR"] = tmp
    cwd = os.path.join(desk.home, "tarvon")
    first = desk.start([EXE], "first", cwd=cwd, env=env)
    window = wait_minimised(desk, first)
    lock = os.path.join(desk.home, ".cache", "tarvoner", "tarvoner-instance-tarvoner.lock")
    check(os.path.exists(lock), "the lock is not in ~/.cache/tarvoner")
    check(stat.S_IMODE(os.stat(os.path.dirname(lock)).st_mode) == 0o700,
          "~/.cache/tarvoner is open to others")
    second = desk.start([EXE], "second", cwd=cwd, env=env)
    desk.window_of(second.pid, FIRST_TITLE)
    poll(lambda: find_node(application_of(second.pid), "label", "Tarvoner is on Taskbar"),
         "the second copy's message 'Tarvoner is on Taskbar'")
    desk.key("Return")
    wait_exit(second, "second copy dismissed")
    check(first.poll() is None, "the first copy ended")
    check(os.listdir(planted) == [], f"something was put in the planted folder: {os.listdir(planted)}")
    desk.close_window(window)
    wait_exit(first, "closed by the window manager")
    check("running without" not in desk.log("first"), "the first copy ran without the guard")


def paste_empty_clipboard(desk):
    # Ctrl+V with nothing on the clipboard (no program owns it, as after logging in) pastes
    # nothing: the program goes on and what was typed is saved.
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", TYPED)
    memo = find_node(app, "text", "Memo Work")
    before = text_of(memo)
    desk.key("ctrl+v")
    desk.key("shift+Insert")
    time.sleep(1)
    check(program.poll() is None, f"the program ended on pasting nothing ({program.returncode})")
    check(text_of(refreshed(memo)) == before, f"pasting nothing changed the memo: {text_of(memo)!r}")
    desk.close_window(window)
    wait_exit(program, "closed by the window manager")
    compare_files(desk.home, AFTER_CLOSE)


# ---- the recovery journal ----

def journal_folder(desk):
    return os.path.join(desk.home, ".local/state/tarvoner")


def journal_of(desk):
    return os.path.join(journal_folder(desk), "tarvoner.journal")


def set_aside_journals(desk):
    folder = journal_folder(desk)
    return sorted(name for name in os.listdir(folder) if name.startswith("tarvoner.aside-"))


# Typed into the first memo and into the fourth, which is in the Windows code page.
TYPED_D = " encore"
AFTER_RESTORE = dict(AFTER_CLOSE)
AFTER_RESTORE["tarvon/Tarvon.rb4"] = FIXTURE["tarvon/Tarvon.rb4"] + TYPED_D.encode("cp1252")


def typed_then_killed(desk, memo_d=True):
    """Text typed into memos, journalled, then the program killed outright: no file is written."""
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", TYPED)
    if memo_d:
        type_into_memo(desk, app, "D", "Memo D", TYPED_D)
    time.sleep(3)  # a change is in the journal within 2 s of the last key
    program.kill()
    program.wait()
    compare_files(desk.home, FIXTURE)
    check(os.path.isdir(journal_of(desk)), "the kill left no journal")


def question_of(desk, program):
    """The box asking about the earlier run's journal: its window and its text."""
    app = application_of(program.pid)
    label = poll(lambda: next((node for node in descendants(refreshed(app))
                               if node.getRoleName() == "label"
                               and "recovery journal" in (node.name or "")), None),
                 "the question about the recovery journal")
    return app, label.name


def answer(desk, app, button):
    desk.click(*centre(poll(lambda: find_node(app, "push button", button), f"the {button!r} button")))


def main_window_alone(desk, program):
    """The main window, once the question box has gone: shown, not minimised."""
    window = poll(lambda: (lambda found: found[0] if len(found) == 1 else None)(
        desk.windows_of(program.pid)), "the question box to close")
    check(HIDDEN not in desk.wm_state(window), "the window is minimised after the question")
    return window


def close_and_compare(desk, program, window, expected):
    desk.close_window(window)
    wait_exit(program, "closed by the window manager")
    compare_files(desk.home, expected)
    check(not os.path.exists(journal_of(desk)), "an orderly close left the journal")


def journal_restore_after_kill(desk):
    typed_then_killed(desk)
    program = start_program(desk, "again")
    app, text = question_of(desk, program)
    check("the memos of tabs Work, D" in text, f"the question names the wrong tabs: {text!r}")
    answer(desk, app, "Restore")
    window = main_window_alone(desk, program)
    check(set_aside_journals(desk) != [], "the restored journal was not kept aside")
    close_and_compare(desk, program, window, AFTER_RESTORE)


def journal_long_memo(desk):
    """A long memo's journal names its data file rather than copying it: typed into, killed,
    restored and closed, the file holds the text as typed, byte for byte, and the journal set
    aside holds a copy of the file it started from."""
    long_memo = b"".join(b"line %d of a long memo\r\n" % k for k in range(8000))
    files = dict(FIXTURE, **{"tarvon/Tarvon.rb1": long_memo})
    write_files(desk.home, files)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", TYPED)
    time.sleep(3)  # a change is in the journal within 2 s of the last key
    part = os.path.join(journal_of(desk), "memo1")
    check(os.path.getsize(part) < 1000,
          f"the first key wrote {os.path.getsize(part)} bytes of journal for a {len(long_memo)} byte memo")
    program.kill()
    program.wait()
    compare_files(desk.home, files)

    program = start_program(desk, "again")
    app, text = question_of(desk, program)
    check("the memo of tab Work" in text, f"the question names the wrong tabs: {text!r}")
    answer(desk, app, "Restore")
    window = main_window_alone(desk, program)
    close_and_compare(desk, program, window,
                      dict(AFTER_CLOSE, **{"tarvon/Tarvon.rb1": long_memo + TYPED.encode()}))
    aside = set_aside_journals(desk)
    check(len(aside) == 1, f"journals set aside: {aside}")
    with open(os.path.join(journal_folder(desk), aside[0], "memo1.base"), "rb") as base:
        check(base.read() == long_memo, "the journal set aside has no copy of the file it starts from")


def journal_save_kill(desk):
    """A long memo saved while running (or by Ctrl+S at once), the program killed by its pid the
    moment the file has the text, again and again: no start asks about text the file holds, none
    keeps anything beside it, and every start has all that was typed."""
    long_memo = b"".join(b"line %d of a long memo\r\n" % k for k in range(8000))
    files = dict(FIXTURE, **{"tarvon/Tarvon.rb1": long_memo})
    write_files(desk.home, files)
    rb1 = os.path.join(desk.home, "tarvon/Tarvon.rb1")

    def saved():
        with open(rb1, "rb") as file:
            return file.read()

    def start_without_question(name):
        program = desk.start([EXE, "--save-while-running"], name,
                             cwd=os.path.join(desk.home, "tarvon"))
        window = desk.window_of(program.pid, TITLE)
        # An earlier journal that holds nothing the files lack is removed at once, unasked.
        poll(lambda: not os.path.exists(journal_of(desk)) or len(desk.windows_of(program.pid)) > 1,
             "the earlier journal to be answered for")
        check(len(desk.windows_of(program.pid)) == 1, "a start after a save asked about the journal")
        aside = set_aside_journals(desk) if os.path.isdir(journal_folder(desk)) else []
        check(aside == [], f"journals set aside: {aside}")
        return program, window

    expected = long_memo
    for cycle in range(4):
        program, window = start_without_question(f"cycle{cycle}")
        app, _ = restore(desk, program, window)
        words = f" cycle {cycle}"
        type_into_memo(desk, app, "Work", "Memo Work", words)
        expected += words.encode()
        if cycle % 2:
            desk.key("ctrl+s")  # before the journal has had time to write what was typed
        poll(lambda: saved() == expected, "the save to reach Tarvon.rb1")
        os.kill(program.pid, signal.SIGKILL)
        program.wait()
        unsaved = [name for name in os.listdir(os.path.dirname(rb1)) if name.endswith(".unsaved")]
        check(unsaved == [], f"kept beside the files: {unsaved}")

    program, window = start_without_question("last")
    close_and_compare(desk, program, window, dict(files, **{"tarvon/Tarvon.rb1": expected}))


def journal_restore_after_display_lost(desk):
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", TYPED)
    type_into_memo(desk, app, "D", "Memo D", TYPED_D)
    # At once: what the journal gets now is written on the way out.
    desk.kill_display()
    try:
        program.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end when its display went away")
    compare_files(desk.home, FIXTURE)
    check(os.path.isdir(journal_of(desk)), "losing the display left no journal")

    # The accessibility bus went with the display: the box is answered from the keyboard, where
    # Restore is the default button.
    desk.restart_display()
    program = start_program(desk, "again")
    box = poll(lambda: next((w for w in desk.windows_of(program.pid)
                             if desk.geometry(w)[2:] != OUTER), None), "the question box")
    desk.activate(box)
    # The box takes no key in its first moment with the focus: a key then was not meant for it.
    time.sleep(1)
    desk.key("Return")
    window = main_window_alone(desk, program)
    close_and_compare(desk, program, window, AFTER_RESTORE)


def journal_question_stays(desk):
    """Neither Escape nor the window manager closing the box answers the question (keys in its
    first moment are tested on the box itself, without the timing of a desktop); Return, once the
    box has had the focus a moment, restores."""
    typed_then_killed(desk)
    program = start_program(desk, "again")
    app, _ = question_of(desk, program)
    box = poll(lambda: next((w for w in desk.windows_of(program.pid)
                             if desk.geometry(w)[2:] != OUTER), None), "the question box")
    desk.activate(box)
    poll(lambda: desk.active_window() == box, "the box to have the focus")
    time.sleep(1)
    desk.key("Escape")
    desk.close_window(box)
    time.sleep(1)
    check(box in desk.windows_of(program.pid), "the question went away without a choice")
    check(os.path.isdir(journal_of(desk)), "the journal was set aside without a choice")
    desk.activate(box)
    time.sleep(1)
    desk.key("Return")
    window = main_window_alone(desk, program)
    close_and_compare(desk, program, window, AFTER_RESTORE)


def journal_discard(desk):
    typed_then_killed(desk, memo_d=False)
    program = start_program(desk, "again")
    app, _ = question_of(desk, program)
    answer(desk, app, "Discard")
    window = main_window_alone(desk, program)
    compare_files(desk.home, FIXTURE)
    check(not os.path.exists(journal_of(desk)), "Discard left the journal in place")
    aside = set_aside_journals(desk)
    check(len(aside) == 1, f"journals set aside: {aside}")
    with open(os.path.join(journal_folder(desk), aside[0], "memo1"), "rb") as part:
        check(part.read().endswith(FIXTURE["tarvon/Tarvon.rb1"] + TYPED.encode()),
              "the journal set aside lost the typed text")

    # This run journals its own changes, and closing removes its journal.
    type_into_memo(desk, app, "Home", "Memo Home", " again")
    poll(lambda: os.path.exists(os.path.join(journal_of(desk), "memo2")), "the new journal")
    expected = dict(AFTER_CLOSE)
    expected["tarvon/Tarvon.rb1"] = FIXTURE["tarvon/Tarvon.rb1"]
    expected["tarvon/Tarvon.rb2"] = b"line one\r\nline two\r\n again"
    close_and_compare(desk, program, window, expected)


def caret_rests(desk):
    """Ten seconds after the last key the caret stops blinking and stays shown; a key has it
    blink again."""
    write_files(desk.home, FIXTURE)
    program = start_program(desk)
    window = wait_minimised(desk, program)
    app, _ = restore(desk, program, window)
    type_into_memo(desk, app, "Work", "Memo Work", " x")
    memo = find_node(app, "text", "Memo Work")
    x, y, width, height = extents(memo)

    def frames(seconds):
        """The memo's pixels as the screen showed them, about every 0.1 s for `seconds`."""
        seen = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            _, _, rows = desk.screenshot()
            seen.append(tuple(tuple(row[x:x + width]) for row in rows[y:y + height]))
            time.sleep(0.1)
        return seen

    def dark(frame):
        return sum(1 for row in frame for pixel in row if luminance(pixel) < 0.2)

    # Just after the last key it blinks: shown and hidden in turn.
    blinking = set(frames(2.5))
    check(len(blinking) >= 2, "the caret does not blink after a key")
    caret_shown = max(blinking, key=dark)
    last_key = time.monotonic()
    # Ten seconds after the key it rests, shown: the memo looks the same for seconds on end,
    # with the caret drawn.
    time.sleep(max(0.0, last_key + 10.5 - time.monotonic()))
    resting = set(frames(2.5))
    check(len(resting) == 1, f"the caret still blinks 10 s after the last key ({len(resting)} looks)")
    check(resting == {caret_shown}, "the resting caret is not shown")
    # A key that changes nothing in the text has it blink again.
    desk.key("End")
    check(len(set(frames(2.5))) >= 2, "the caret does not blink again after a key")
    close_and_compare(desk, program, window, {
        **AFTER_CLOSE, "tarvon/Tarvon.rb1": FIXTURE["tarvon/Tarvon.rb1"] + b" x"})


SCENARIOS = {
    "caret_rests": caret_rests,
    "first_start": first_start,
    "second_copy": second_copy,
    "second_copy_over_shown_window": second_copy_over_shown_window,
    "own_icon": own_icon,
    "dark_theme": dark_theme,
    "roll_up": roll_up,
    "close_wm": close_by_window_manager,
    "close_sigterm": close_by_sigterm,
    "print": print_memo,
    "first_run": first_run,
    "fifo_memo": fifo_memo,
    "planted_fallback": planted_fallback,
    "paste_empty_clipboard": paste_empty_clipboard,
    "journal_kill": journal_restore_after_kill,
    "journal_long_memo": journal_long_memo,
    "journal_save_kill": journal_save_kill,
    "journal_display": journal_restore_after_display_lost,
    "journal_discard": journal_discard,
    **SYNC_SCENARIOS,
    "journal_question_stays": journal_question_stays,
}
SCENARIOS.update(watch_scenarios.scenarios(sys.modules[__name__]))
SCENARIOS.update(setup_scenarios.scenarios(sys.modules[__name__]))


def main():
    # Scenarios kept in modules of their own; imported here, as they use the helpers above.
    import access_scenarios
    SCENARIOS.update(access_scenarios.SCENARIOS)
    if len(sys.argv) != 2 or sys.argv[1] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} {{{'|'.join(SCENARIOS)}}}", file=sys.stderr)
        return 2
    check(os.access(EXE, os.X_OK), f"TARVONER_EXE is not a program: {EXE!r}")
    # CTest ends a test with SIGTERM on its way out; clean up then as well.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    desk = Desktop()
    try:
        if SCENARIOS[sys.argv[1]](desk) == setup_scenarios.SKIPPED:
            return setup_scenarios.SKIPPED
        print(f"PASS {sys.argv[1]}")
        return 0
    except Exception:
        traceback.print_exc()
        for name in sorted(os.listdir(desk.logs)):
            print(f"---- {name}\n{desk.log(name[:-4])}", file=sys.stderr)
        return 1
    finally:
        desk.close()


if __name__ == "__main__":
    sys.exit(main())
