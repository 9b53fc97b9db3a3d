#!/usr/bin/python3
"""The command users start: the first-run set-up of ~/tarvon, the working folder, the program's
own file name, and XWayland on a Wayland desktop. A stand-in program records how it was started.

Usage: launcher.py   (TARVONER_START names the launcher)
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

LAUNCHER = os.environ["TARVONER_START"]

STAND_IN = """#!/bin/sh
{ echo "argv0=$0"; echo "cwd=$PWD"; echo "qpa=${QT_QPA_PLATFORM-<unset>}"; } > "$HOME/started"
"""

DEFAULTS = {f"Tarvon.rb{k}": b"" for k in range(1, 9)}
DEFAULTS["tarvon.mwt"] = b"A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14\r\n"
DEFAULTS["com.tvn"] = b""

failures = []
roots = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def snapshot(folder):
    """Every file with its content and modification time."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as file:
            found[name] = (file.read(), os.stat(path).st_mtime_ns)
    return found


def launch(home, program, cwd=None, **extra):
    """Runs the launcher on an X display unless told otherwise; None leaves a variable unset."""
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": ":5", **extra}
    env = {key: value for key, value in env.items() if value is not None}
    done = subprocess.run([LAUNCHER, program], env=env, cwd=cwd or home, capture_output=True,
                          timeout=60)
    record = {}
    started = os.path.join(home, "started")
    if os.path.exists(started):
        with open(started) as file:
            record = dict(line.split("=", 1) for line in file.read().splitlines())
        os.remove(started)
    return done, record


def case(name):
    root = tempfile.mkdtemp(prefix="tarvoner-launcher-")
    roots.append(root)
    home = os.path.join(root, "home")
    os.mkdir(home)
    program = os.path.join(root, "lib", "tarvoner")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as file:
        file.write(STAND_IN)
    os.chmod(program, 0o755)
    print(f"-- {name}")
    return root, home, program


def main():
    # A first run creates the ten files and starts the program in the new folder, under its name.
    root, home, program = case("first run")
    done, record = launch(home, program)
    data = os.path.join(home, "tarvon")
    expect(done.returncode == 0, f"first run failed: {done.stderr!r}")
    expect({name: content for name, (content, _) in snapshot(data).items()} == DEFAULTS,
           f"first run made {sorted(os.listdir(data))}")
    expect(record.get("cwd") == data, f"started in {record.get('cwd')}")
    expect(os.path.basename(record.get("argv0", "")) == "tarvoner",
           f"started as {record.get('argv0')}")
    expect(record.get("qpa") == "<unset>", f"platform {record.get('qpa')} without Wayland")
    expect([n for n in os.listdir(home) if n.startswith(".tarvon")] == [],
           "a temporary folder was left behind")

    # An existing folder is used as it is: nothing added, nothing rewritten, even files missing.
    os.remove(os.path.join(data, "Tarvon.rb5"))
    with open(os.path.join(data, "Tarvon.rb1"), "wb") as file:
        file.write(b"my notes\r\n")
    before = snapshot(data)
    done, record = launch(home, program)
    expect(done.returncode == 0 and record.get("cwd") == data, "second start failed")
    expect(snapshot(data) == before, "the existing folder was changed")

    # A relative program path still works from the new working folder.
    done, record = launch(home, "lib/tarvoner", cwd=root)
    expect(done.returncode == 0 and record.get("argv0") == program,
           f"relative path: {done.stderr!r} {record}")

    # On Wayland with XWayland the program runs as an X client, where it can stay on top; a
    # platform the user chose is kept whatever the displays. Qt's Wayland platform is found where
    # QT_PLUGIN_PATH says.
    plugins = os.path.join(root, "plugins")
    os.makedirs(os.path.join(plugins, "platforms"))
    open(os.path.join(plugins, "platforms", "libqwayland-generic.so"), "wb").close()
    for extra, platform in (({"WAYLAND_DISPLAY": "wayland-0"}, "xcb"),
                            ({"WAYLAND_DISPLAY": "wayland-0", "QT_QPA_PLATFORM": "wayland"},
                             "wayland"),
                            ({"WAYLAND_DISPLAY": "wayland-0", "QT_QPA_PLATFORM": "offscreen"},
                             "offscreen"),
                            ({}, "<unset>"),
                            ({"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0",
                              "QT_PLUGIN_PATH": "/nowhere:" + plugins}, "<unset>"),
                            ({"DISPLAY": None, "QT_QPA_PLATFORM": "offscreen"}, "offscreen")):
        done, record = launch(home, program, **extra)
        expect(done.returncode == 0 and record.get("qpa") == platform,
               f"{extra}: platform {record.get('qpa')}, {done.stderr!r}")

    # Nothing to show the window on: one line says what is missing, nothing is started, no
    # folder is made. Wayland without XWayland can be tried only where Qt's Wayland platform is
    # not installed.
    no_display = [({"DISPLAY": None}, b"neither DISPLAY nor WAYLAND_DISPLAY")]
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*.so"):
        no_display.append(({"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}, b"qt6-wayland"))
    else:
        print("-- Qt's Wayland platform is installed: its absence is not tried")
    for extra, named in no_display:
        root, home, program = case(f"no display {extra}")
        done, record = launch(home, program, **extra)
        lines = done.stderr.splitlines()
        expect(done.returncode == 1 and not record and len(lines) == 1 and named in lines[0],
               f"{extra}: {done.returncode} {done.stderr!r}")
        expect(os.listdir(home) == [], f"{extra}: left {os.listdir(home)}")

    # ~/tarvon that is not a folder: nothing started, nothing created, an error said.
    root, home, program = case("not a folder")
    with open(os.path.join(home, "tarvon"), "wb") as file:
        file.write(b"x")
    done, record = launch(home, program)
    expect(done.returncode != 0 and not record and done.stderr, "started with ~/tarvon a file")
    expect(sorted(os.listdir(home)) == ["tarvon"], f"left {sorted(os.listdir(home))}")

    # A dangling link is left alone rather than followed to create the folder elsewhere.
    root, home, program = case("dangling link")
    os.symlink(os.path.join(root, "elsewhere"), os.path.join(home, "tarvon"))
    done, record = launch(home, program)
    expect(done.returncode != 0 and not record, "started through a dangling link")
    expect(not os.path.exists(os.path.join(root, "elsewhere")), "followed the link")

    # A program that is not there: a clear error, no folder made.
    root, home, program = case("no program")
    done, record = launch(home, os.path.join(root, "missing"))
    expect(done.returncode == 127 and b"cannot run" in done.stderr, f"{done.returncode}")
    expect(not os.path.exists(os.path.join(home, "tarvon")), "made the folder anyway")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        for folder in roots:
            shutil.rmtree(folder, ignore_errors=True)
