"""Real-window scenarios for reaching the program in any way: the keyboard alone, a screen reader,
another language, another session. realwindow.py runs them by name, as its own.
"""

import os
import signal

import realwindow as rw
from desktop import (Failure, accessibility, centre, check, descendants, extents, find_node,
                     luminance, poll, refreshed, role_of, text_of, write_png)

# The Config page's controls as Tab reaches them, as a screen reader names them: the column of
# letters, then the panel from top to bottom and left to right, then the web link below it. The
# size box's edit field stands for the box.
CONFIG_ORDER = ([("radio button", letter) for letter in "ABCDEFGH"] + [
    ("push button", "E"),
    ("text", "Change Tab Name"),
    ("push button", "D"),
    ("combo box", "Colour Chart"),
    ("radio button", "Background Colour"),
    ("radio button", "Text Colour"),
    ("radio button", "Font Size"),
    ("combo box", "Font Size"),
    ("link", "tarvoner.example.org"),
])
STAMP = ("label", "Date and Time")


def focused(app):
    """(role, name) of the node on screen that has the keyboard focus, or None. The current page
    tab, and the current row of a drop-down's list once it has closed, say they are focused also
    while the focus is elsewhere: the tab counts only when no control is focused, the row only
    when nothing else is."""
    pyatspi = accessibility()
    found = []
    for node in descendants(refreshed(app)):
        try:
            state = refreshed(node).getState()
            # A closed list's current item may still say it is focused.
            if state.contains(pyatspi.STATE_FOCUSED) and state.contains(pyatspi.STATE_SHOWING):
                role, name = role_of(node), node.name
                # An editable drop-down's field is the drop-down to the user.
                if role == "text" and node.parent is not None and \
                        role_of(node.parent) == "combo box":
                    role, name = "combo box", node.parent.name
                found.append((role, name))
        except Exception:
            continue
    controls = [entry for entry in found
                if entry[0] not in ("page tab", "page tab list", "list", "list item")]
    tabs = [entry for entry in found if entry[0] == "page tab"]
    return (controls or tabs or found or [None])[-1]


def checked(node):
    return refreshed(node).getState().contains(accessibility().STATE_CHECKED)


def expect_focus(desk, app, key, expected, step):
    desk.key(key)
    try:
        poll(lambda: focused(app) == expected, f"{key} #{step} to reach {expected}", timeout=10)
    except Failure:
        raise Failure(f"{key} #{step} reached {focused(app)} instead of {expected}")


def config_tab_order(desk):
    """Tab and Shift+Tab go through every control of the Config page in the order they stand,
    however its buttons were left: as started, a letter clicked, a colour chosen (which leaves
    the check with a button nobody sees)."""
    rw.write_files(desk.home, rw.FIXTURE)
    program = rw.start_program(desk)
    window = rw.wait_minimised(desk, program)
    app, _ = rw.restore(desk, program, window)
    config = poll(lambda: find_node(app, "page tab", "Config"), "the Config tab")

    def walk(state):
        desk.click(*centre(config))
        try:
            poll(lambda: focused(app) == ("page tab", "Config"), "the focus", timeout=10)
        except Failure:
            raise Failure(f"{state}: a click on the tabs left the focus on {focused(app)}")
        for step, control in enumerate(CONFIG_ORDER + [STAMP], 1):
            expect_focus(desk, app, "Tab", control, step)
        for step, control in enumerate(list(reversed(CONFIG_ORDER)) + [("page tab", "Config")],
                                       1):
            expect_focus(desk, app, "shift+Tab", control, step)

    walk("as started")
    desk.click(*centre(find_node(app, "radio button", "C")))
    walk("a letter clicked")
    text_colour = find_node(app, "radio button", "Text Colour")
    desk.click(*centre(text_colour))
    poll(lambda: checked(text_colour), "Text Colour to be checked")
    desk.click(*centre(find_node(app, "combo box", "Colour Chart")))
    desk.click(*centre(poll(lambda: find_node(app, "list item", "Red"), "the colour list")))
    # The choice leaves the check with the button nobody sees.
    poll(lambda: not checked(text_colour), "the colour choice to uncheck Text Colour")
    walk("a colour chosen")
    check(program.poll() is None, "the program ended")


def accessible_names(desk):
    """What a screen reader is told: the stamp named for what it is, before the clock first ticks
    too, with the stamp as its text; E and D described by what they do; the size box named
    "Font Size" whatever size it shows; the Find dialog's Cancel; nothing of the controls the
    program never shows."""
    rw.write_files(desk.home, rw.FIXTURE)
    program = rw.start_program(desk)
    window = rw.wait_minimised(desk, program)
    app = rw.application_of(program.pid)
    # Minimised, the clock has not ticked yet.
    stamp = poll(lambda: find_node(app, *STAMP, showing=False), "the stamp, named")
    check(text_of(stamp) == "Finds", f"the stamp's text before the first tick: {text_of(stamp)!r}")

    app, _ = rw.restore(desk, program, window)
    stamp = poll(lambda: find_node(app, *STAMP), "the stamp on screen")
    poll(lambda: text_of(refreshed(stamp)).startswith("<"), "the stamp's text to be the time")
    check(refreshed(stamp).name == "Date and Time", f"the ticking stamp is named {stamp.name!r}")

    for caption, description in (("E", "Erase Text"), ("D", "Default Background")):
        button = poll(lambda: find_node(app, "push button", caption), f"the button {caption}")
        check(button.description == description,
              f"{caption} is described as {button.description!r}")
    poll(lambda: find_node(app, "combo box", "Font Size"), "the size box by its name")
    check(find_node(app, "combo box", "20") is None, "a drop-down named by the size it shows")

    # What the program keeps unseen is not there at all, shown or not.
    everything = list(descendants(refreshed(app), depth=16))
    radios = sorted(node.name for node in everything if role_of(node) == "radio button")
    check(radios == sorted(list("ABCDEFGH") + ["Background Colour", "Text Colour", "Font Size"]),
          f"radio buttons in the tree: {radios}")
    def settings_text(node):
        try:
            return text_of(node).startswith("Work\nHome\n")
        except Exception:  # no text interface
            return False

    check(not any(settings_text(node) for node in everything), "the settings memo is in the tree")
    lists = [node for node in everything if role_of(node) == "list"
             and (node.parent is None or role_of(node.parent) != "combo box")]
    check(not lists, f"a list outside the drop-downs is in the tree: {len(lists)}")

    # The Find dialog's buttons by their captions.
    desk.key("ctrl+f")
    finder = poll(lambda: find_node(app, "push button", "Find Next"), "the Find dialog")
    dialog = finder.parent
    buttons = sorted(node.name for node in descendants(dialog)
                     if role_of(node) == "push button")
    check(buttons == ["Cancel", "Find Next"], f"the Find dialog's buttons read as {buttons}")
    desk.key("Escape")
    poll(lambda: find_node(app, "push button", "Find Next") is None, "the Find dialog to close")
    check(program.poll() is None, "the program ended")


def stamp_in_its_room(locale):
    """In this locale the stamp lies wholly before the search-term box, its text drawn in it."""
    def scenario(desk):
        rw.write_files(desk.home, rw.FIXTURE)
        desk.env["LC_ALL"] = desk.env["LANG"] = locale
        program = rw.start_program(desk)
        window = rw.wait_minimised(desk, program)
        app, form = rw.restore(desk, program, window)
        stamp = poll(lambda: find_node(app, *STAMP), "the stamp")
        poll(lambda: text_of(refreshed(stamp)).startswith("<"), "the stamp to show the time")
        box = poll(lambda: find_node(app, "combo box", "Search Term List"), "the term box")
        sx, sy, swidth, sheight = extents(stamp)
        bx, _, _, _ = extents(box)
        check(sx + swidth <= bx, f"{text_of(stamp)!r} ({sx}..{sx + swidth}) runs under the box "
                                 f"at {bx}")

        width, height, rows = poll(lambda: desk.screenshot(), "a screenshot")
        x, y, w, h = desk.geometry(window)
        crop = [row[x:x + w] for row in rows[y:y + h]]
        name = locale.split(".")[0]
        write_png(os.path.join(desk.logs, f"stamp-{name}.png"), w, h, crop)
        if os.environ.get("TARVONER_RW_SHOTS_DIR"):
            write_png(os.path.join(os.environ["TARVONER_RW_SHOTS_DIR"], f"{name}.png"), w, h,
                      crop)
        # The stamp's ink (black text) lies inside it: none in the gap before the box.
        band = range(sy, sy + sheight)
        ink = [column for column in range(sx - 4, bx)
               if any(luminance(rows[row][column]) < 0.05 for row in band)]
        check(ink, "no text drawn for the stamp")
        check(min(ink) >= sx and max(ink) < sx + swidth,
              f"the stamp's text is drawn from {min(ink)} to {max(ink)}, outside "
              f"{sx}..{sx + swidth - 1}")
        check(program.poll() is None, "the program ended")
    return scenario


def environ_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as file:
        pairs = [entry.split(b"=", 1) for entry in file.read().split(b"\0") if b"=" in entry]
    return {key.decode(): value.decode(errors="replace") for key, value in pairs}


def holds_open(pid, path):
    folder = f"/proc/{pid}/fd"
    return any(os.path.realpath(os.path.join(folder, fd)) == os.path.realpath(path)
               for fd in os.listdir(folder))


def runs_the_program(pid):
    return os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(rw.EXE)


def start_command_platform(desk):
    """The tarvoner command on a Wayland desktop with XWayland: with no platform set it runs the
    program on X11; a platform the user set is kept; with no X display and no Wayland platform
    installed it says so in one line and ends with status 1."""
    rw.write_files(desk.home, rw.FIXTURE)
    cwd = os.path.join(desk.home, "tarvon")
    wayland = dict(desk.env, WAYLAND_DISPLAY="wayland-none")
    del wayland["QT_QPA_PLATFORM"]

    chosen = rw.start_command(desk, "chosen", cwd=cwd, env=wayland)
    window = rw.wait_minimised(desk, chosen)
    check(environ_of(chosen.pid).get("QT_QPA_PLATFORM") == "xcb", "xcb was not chosen")
    desk.close_window(window)
    rw.wait_exit(chosen, "closed by the window manager")

    # The user's own choice, one this desktop cannot see: the program runs without a window here.
    kept = rw.start_command(desk, "kept", cwd=cwd,
                            env=dict(wayland, QT_QPA_PLATFORM="offscreen"))
    poll(lambda: runs_the_program(kept.pid), "the command to start the program")
    check(environ_of(kept.pid).get("QT_QPA_PLATFORM") == "offscreen",
          f"the platform became {environ_of(kept.pid).get('QT_QPA_PLATFORM')!r}")
    lock = os.path.join(desk.runtime, "tarvoner-instance-tarvoner.lock")
    # The file stays from the run before: the program holds it once it has it open.
    poll(lambda: holds_open(kept.pid, lock), "the program to hold its lock")
    check(desk.windows_of(kept.pid) == [], "the program opened a window on X11 all the same")
    kept.send_signal(signal.SIGTERM)
    rw.wait_exit(kept, "ended by SIGTERM")

    if not any(os.path.exists(os.path.join(root, "platforms"))
               and any(name.startswith("libqwayland") for name in
                       os.listdir(os.path.join(root, "platforms")))
               for root in _qt_plugin_roots()):
        bare = {key: value for key, value in wayland.items() if key != "DISPLAY"}
        missing = rw.start_command(desk, "missing", cwd=cwd, env=bare)
        try:
            code = missing.wait(timeout=rw.TIMEOUT)
        except Exception:
            raise Failure("without any usable display the command did not end")
        said = desk.log("missing").strip().splitlines()
        check(code == 1 and len(said) == 1 and "qt6-wayland" in said[0],
              f"without a display: status {code}, said {said}")


def _qt_plugin_roots():
    return [os.path.join("/usr/lib", entry, "qt6", "plugins") for entry in os.listdir("/usr/lib")
            if os.path.isdir(os.path.join("/usr/lib", entry, "qt6", "plugins"))]


SCENARIOS = {
    "config_tab_order": config_tab_order,
    "accessible_names": accessible_names,
    "stamp_en_US": stamp_in_its_room("en_US.UTF-8"),
    "stamp_ja_JP": stamp_in_its_room("ja_JP.UTF-8"),
    "stamp_ar_EG": stamp_in_its_room("ar_EG.UTF-8"),
    "stamp_de_DE": stamp_in_its_room("de_DE.UTF-8"),
    "start_command_platform": start_command_platform,
}
