"""A private X desktop for driving Tarvoner from outside, as a person or a screen reader would.

Desktop() starts Xvfb on a free display, the openbox window manager and a private D-Bus session
with the accessibility bus, all below a temporary folder that also holds HOME and
XDG_RUNTIME_DIR. Every process started from here, also those the buses start on their own, is
ended by its id when the desktop closes, whatever the test's outcome.

Everything waits by polling with generous timeouts: a loaded two-core machine is slow.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)

TIMEOUT = float(os.environ.get("TARVONER_RW_TIMEOUT", "60"))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(probe, what, timeout=TIMEOUT, interval=0.1):
    """Calls probe until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Failure:
            raise
        except Exception as error:  # the window or the bus may not be there yet
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def _die_with_parent():
    # A child of a driver killed outright (a CTest timeout) must not outlive it.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _children_of(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def _descendants(pid):
    found, todo = [], [pid]
    while todo:
        for child in _children_of(todo.pop()):
            found.append(child)
            todo.append(child)
    return found


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            state = stat.read().rsplit(b")", 1)[1].split()[0]
        return state != b"Z"
    except OSError:
        return False


def _read_line(fd, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        check(left > 0, f"timed out waiting for {what}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 4096)
            check(chunk, f"{what}: the process ended before answering")
            data += chunk
    return data.split(b"\n", 1)[0].decode()


class Desktop:
    def __init__(self):
        # Orphans of the buses (activated services) become our children, so they can be found
        # and ended by id.
        _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.root = tempfile.mkdtemp(prefix="tarvoner-realwindow-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        self.logs = os.path.join(self.root, "logs")
        self.bin = os.path.join(self.root, "bin")
        for folder in (self.home, self.runtime, self.logs, self.bin):
            os.makedirs(folder, mode=0o700)
        self.processes = []
        self.env = {
            "PATH": self.bin + ":/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        try:
            self._start_x()
            self._start_window_manager()
            self._start_buses()
        except BaseException:
            self.close()
            raise

    # ---- processes ----

    def start(self, argv, name, cwd=None, env=None):
        """Starts a process on this desktop; its output goes to logs/<name>.log."""
        log = open(os.path.join(self.logs, name + ".log"), "ab")
        process = subprocess.Popen(argv, cwd=cwd or self.root, env=env or self.env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   preexec_fn=_die_with_parent)
        log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.logs, name + ".log"), errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def run(self, argv, timeout=TIMEOUT):
        """Runs a short tool on this desktop and returns its standard output."""
        done = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout,
                              preexec_fn=_die_with_parent)
        if done.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({done.returncode}): "
                               f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def close(self):
        """Ends every process started from here, by its id, then removes the folder."""
        own = os.getpid()
        victims = _descendants(own)
        for pid in victims:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(_alive(pid) for pid in victims):
            time.sleep(0.05)
        for pid in victims:
            if _alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        for pid in _descendants(own):  # orphans adopted by us: reap them
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        if os.environ.get("TARVONER_RW_KEEP"):
            print(f"kept {self.root}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    # ---- the desktop ----

    def _start_x(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.logs, "Xvfb.log"), "ab")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, env=self.env)
        log.close()
        self.processes.append(xvfb)
        self.xvfb = xvfb
        os.close(write_end)
        try:
            number = _read_line(read_end, "Xvfb to choose a display")
        finally:
            os.close(read_end)
        self.env["DISPLAY"] = ":" + number.strip()
        poll(lambda: self.run(["xdpyinfo"]) != "", "the X server")

    def kill_display(self):
        """Kills the X server outright, as a crashed display or a torn-down session does."""
        self.xvfb.kill()
        self.xvfb.wait()

    def restart_display(self):
        """A new X server and window manager in place of a killed one; the buses stay."""
        self._start_x()
        self._start_window_manager()

    def _start_window_manager(self):
        self.start(["openbox", "--sm-disable"], "openbox")

        def managing():
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
            return "window id" in out

        poll(managing, "openbox to manage the screen")

    def _start_buses(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.logs, "dbus.log"), "ab")
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--print-address={write_end}"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, env=self.env)
        log.close()
        self.processes.append(bus)
        os.close(write_end)
        try:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(read_end, "the session bus")
        finally:
            os.close(read_end)
        # Bring the accessibility bus up now, so the program finds it when it starts.
        poll(lambda: self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"]),
             "the accessibility bus")
        # The reader below lives in this process.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR"):
            os.environ[key] = self.env[key]

    # ---- windows, through the window manager ----

    def windows_of(self, pid):
        """The managed top-level windows of a process."""
        try:
            out = self.run(["xdotool", "search", "--pid", str(pid)])
        except RuntimeError:  # xdotool fails when nothing matches
            return []
        # Only windows the window manager manages carry WM_STATE.
        return [window for window in out.split()
                if "window state" in self.run(["xprop", "-id", window, "WM_STATE"])]

    def window_of(self, pid, title=None):
        def find():
            for window in self.windows_of(pid):
                if title is None or self.title(window) == title:
                    return window
            return None

        return poll(find, f"a window of process {pid}" + (f" titled {title!r}" if title else ""))

    def title(self, window):
        out = self.run(["xprop", "-id", window, "_NET_WM_NAME"])
        if "=" not in out:
            return None
        value = out.split("=", 1)[1].strip()
        return value[1:-1] if value.startswith('"') else value

    def wm_state(self, window):
        """The window's _NET_WM_STATE atoms, as a set of names."""
        out = self.run(["xprop", "-id", window, "_NET_WM_STATE"])
        if "=" not in out:
            return set()
        return {atom.strip() for atom in out.split("=", 1)[1].split(",") if atom.strip()}

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        out = self.run(["xwininfo", "-id", window])
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def active_window(self):
        """The window the window manager says has the focus, as xdotool names windows."""
        out = self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"])
        return str(int(out.split("#", 1)[1].split(",")[0].strip(), 16)) if "#" in out else None

    def stacking(self):
        """The managed windows from bottom to top."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        if "#" not in out:
            return []
        return [str(int(w.strip(), 16)) for w in out.split("#", 1)[1].split(",") if w.strip()]

    def screen_size(self):
        out = self.run(["xdpyinfo"])
        for line in out.splitlines():
            if "dimensions:" in line:
                width, height = line.split()[1].split("x")
                return int(width), int(height)
        raise Failure("no screen size")

    def property_words(self, window, name):
        """A window property of 32-bit numbers, as a list of ints (empty when not set)."""
        out = self.run(["xprop", "-id", window, "-notype", "-f", name, "32c", name])
        if "=" not in out:
            return []
        return [int(word.strip()) for word in out.split("=", 1)[1].split(",") if word.strip()]

    def screenshot(self):
        """The whole screen as (width, height, rows of (r, g, b)), read from xwd's dump."""
        done = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                              timeout=TIMEOUT, preexec_fn=_die_with_parent)
        check(done.returncode == 0, f"xwd failed: {done.stderr!r}")
        return parse_xwd(done.stdout)

    def activate(self, window):
        """Asks the window manager to restore, raise and focus the window, as a taskbar does."""
        self.run(["wmctrl", "-i", "-a", window])

    def close_window(self, window):
        """Asks the window manager to close the window, as its close command does."""
        self.run(["wmctrl", "-i", "-c", window])

    # ---- the mouse and the keyboard ----

    def click(self, x, y, count=1):
        """Clicks at a screen position, each click held briefly as a hand would."""
        # --sync waits for the pointer to move, so it must not be asked to stay where it is.
        here = self.run(["xdotool", "getmouselocation", "--shell"]).split()
        argv = ["xdotool"]
        if f"X={x}" not in here or f"Y={y}" not in here:
            argv += ["mousemove", "--sync", str(x), str(y)]
        for k in range(count):
            if k:
                argv += ["sleep", "0.05"]
            argv += ["mousedown", "1", "sleep", "0.03", "mouseup", "1"]
        self.run(argv)

    def key(self, *keys):
        self.run(["xdotool", "key", "--delay", "50", *keys])

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])


# ---- screen images ----

def parse_xwd(data):
    """Reads a 24- or 32-bit ZPixmap XWD dump into (width, height, pixels), pixels[y][x] = (r,g,b)."""
    import struct
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    check(bits_per_pixel in (24, 32), f"xwd: {bits_per_pixel} bits per pixel")
    step = bits_per_pixel // 8
    offset = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        if byte_order == 0:  # least significant byte first: blue, green, red
            rows.append([(line[step * x + 2], line[step * x + 1], line[step * x])
                         for x in range(width)])
        else:
            last = step - 1
            rows.append([(line[step * x + last - 2], line[step * x + last - 1],
                          line[step * x + last]) for x in range(width)])
    return width, height, rows


def write_png(path, width, height, rows):
    """Writes pixels as an 8-bit RGB PNG, for a person to look at what a test saw."""
    import struct
    import zlib
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                       8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def luminance(pixel):
    """Relative luminance of an sRGB colour, as the contrast ratio of readable text uses it."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = pixel
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(pixels):
    """The contrast ratio between the darkest and lightest pixel of a region (1 to 21)."""
    values = [luminance(p) for p in pixels]
    return (max(values) + 0.05) / (min(values) + 0.05)


# ---- the accessibility tree ----

def accessibility():
    import pyatspi  # needs the desktop's buses in the environment
    return pyatspi


def application_of(pid):
    pyatspi = accessibility()

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    return poll(find, f"process {pid} on the accessibility bus")


def refreshed(node):
    node.clear_cache()
    return node


def extents(node):
    pyatspi = accessibility()
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(node):
    x, y, width, height = extents(node)
    return x + width // 2, y + height // 2


def descendants(node, depth=12):
    if depth == 0:
        return
    for child in node:
        if child is not None:
            yield child
            yield from descendants(child, depth - 1)


def role_of(node):
    """The node's role by pyatspi's own names, the same in every release: the library underneath
    renamed some ("push button" is "button" in later ones)."""
    pyatspi = accessibility()
    return pyatspi.ROLE_NAMES.get(node.getRole(), node.getRoleName())


def find_node(root, role, name=None, showing=True):
    """The first node below root with this role name (and name), showing on screen by default."""
    pyatspi = accessibility()
    for node in descendants(refreshed(root)):
        try:
            if role_of(node) != role or (name is not None and node.name != name):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)
