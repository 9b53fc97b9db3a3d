#!/usr/bin/python3
"""The command users start: ~/tarvon made whole (each missing file created, none touched), the
options handed on, the working folder, the program's own file name, and XWayland on a Wayland
desktop. A stand-in program records how it was started.

Usage: launcher.py   (TARVONER_START names the launcher)
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

LAUNCHER = os.environ["TARVONER_START"]

STAND_IN = """#!/bin/sh
{ echo "argv0=$0"; echo "cwd=$PWD"; echo "qpa=${QT_QPA_PLATFORM-<unset>}";
  echo "program=${TARVONER_PROGRAM-<unset>}"; echo "args=$#"; n=0
  for arg in "$@"; do n=$((n + 1)); printf 'arg%d=%s\\n' "$n" "$arg"; done; } > "$HOME/started"
"""

DEFAULTS = {f"Tarvon.rb{k}": b"" for k in range(1, 9)}
DEFAULTS["tarvon.mwt"] = b"A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14\r\n"
DEFAULTS["com.tvn"] = b""

failures = []
roots = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def snapshot(folder, links=False):
    """Every file with its content and modification time; a symbolic link, when asked, by where
    it leads."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if links and os.path.islink(path):
            found[name] = (os.readlink(path), os.lstat(path).st_mtime_ns)
            continue
        with open(path, "rb") as file:
            found[name] = (file.read(), os.stat(path).st_mtime_ns)
    return found


def launch(home, program, cwd=None, args=(), **extra):
    """Runs the launcher on an X display unless told otherwise, with the program TARVONER_PROGRAM
    names (None: the installed one beside the launcher); None leaves a variable unset."""
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": ":5", "TARVONER_PROGRAM": program,
           **extra}
    env = {key: value for key, value in env.items() if value is not None}
    done = subprocess.run([LAUNCHER, *args], env=env, cwd=cwd or home, capture_output=True,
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
    expect(record.get("args") == "0", f"started with {record.get('args')} arguments")
    expect(record.get("program") == "<unset>", "TARVONER_PROGRAM reached the program")
    expect([n for n in os.listdir(home) if n.startswith(".tarvon")] == [],
           "a temporary folder was left behind")

    # Every option reaches the program as it was given, in its order.
    given = ["--save-while-running", "two words", "", "--", "lib/tarvoner"]
    done, record = launch(home, program, args=given)
    expect(done.returncode == 0 and record.get("args") == str(len(given)) and
           [record.get(f"arg{k + 1}") for k in range(len(given))] == given,
           f"options {given} arrived as {record}")

    # A folder holding some of the files (a sync tool brought them in, or only made the folder):
    # each missing one is created as on a first run; the rest keep every byte and their times,
    # also one named in other letter case and a link that leads nowhere, never followed.
    os.remove(os.path.join(data, "Tarvon.rb5"))
    os.remove(os.path.join(data, "tarvon.mwt"))
    os.rename(os.path.join(data, "Tarvon.rb2"), os.path.join(data, "TARVON.RB2"))
    os.remove(os.path.join(data, "Tarvon.rb3"))
    os.symlink(os.path.join(root, "nowhere"), os.path.join(data, "Tarvon.rb3"))
    with open(os.path.join(data, "Tarvon.rb1"), "wb") as file:
        file.write(b"my notes\r\n")
    for name in os.listdir(data):
        os.utime(os.path.join(data, name), ns=(1_000_000_000, 1_000_000_000),
                 follow_symlinks=False)
    before = {name: entry for name, entry in snapshot(data, links=True).items()}
    done, record = launch(home, program)
    expect(done.returncode == 0 and record.get("cwd") == data, f"half-filled: {done.stderr!r}")
    after = snapshot(data, links=True)
    expect({name: after.get(name) for name in before} == before,
           "a file that was there was changed")
    expect(sorted(set(after) - set(before)) == ["Tarvon.rb5", "tarvon.mwt"],
           f"created {sorted(set(after) - set(before))}")
    expect(all(after[name][0] == DEFAULTS[name] for name in ("Tarvon.rb5", "tarvon.mwt")),
           "a missing file was not created with a first run's content")
    expect(not os.path.exists(os.path.join(root, "nowhere")), "followed a dangling link")

    # An empty folder, as a sync tool makes it before anything is synced: a first run's files.
    root, home, program = case("empty folder")
    data = os.path.join(home, "tarvon")
    os.mkdir(data)
    done, record = launch(home, program)
    expect(done.returncode == 0 and record.get("cwd") == data, f"empty folder: {done.stderr!r}")
    expect({name: content for name, (content, _) in snapshot(data).items()} == DEFAULTS,
           f"the empty folder now holds {sorted(os.listdir(data))}")

    # A relative program path still works from the new working folder.
    done, record = launch(home, "lib/tarvoner", cwd=root)
    expect(done.returncode == 0 and record.get("argv0") == program,
           f"relative path: {done.stderr!r} {record}")

    # Installed, the command runs the program beside it, under lib/tarvoner.
    root, home, _ = case("installed")
    prefix = os.path.join(root, "usr")
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(os.path.join(prefix, "lib", "tarvoner"))
    shutil.copy(LAUNCHER, os.path.join(prefix, "bin", "tarvoner"))
    installed = os.path.join(prefix, "lib", "tarvoner", "tarvoner")
    with open(installed, "w") as file:
        file.write(STAND_IN)
    os.chmod(installed, 0o755)
    done = subprocess.run([os.path.join(prefix, "bin", "tarvoner"), "--save-while-running"],
                          env={"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": ":5"},
                          cwd=home, capture_output=True, timeout=60)
    with open(os.path.join(home, "started")) as file:
        record = dict(line.split("=", 1) for line in file.read().splitlines())
    expect(done.returncode == 0 and os.path.realpath(record.get("argv0", "")) == installed and
           record.get("arg1") == "--save-while-running", f"installed: {done.stderr!r} {record}")

    # `make run ARGS=...` hands its options to the command.
    source = os.path.dirname(os.path.dirname(os.path.abspath(LAUNCHER)))
    made = subprocess.run(["make", "-n", "--no-print-directory", "-C", source, "run",
                           "ARGS=--save-while-running"],
                          capture_output=True, text=True, timeout=60)
    # The build is the preset's (a test run under another preset hands its PRESET on to make).
    expect(re.search(r"TARVONER_PROGRAM=build/[\w-]+/tarvoner \./scripts/tarvoner-start "
                     r"--save-while-running$", made.stdout.strip()) is not None,
           f"make run: {made.stdout!r}")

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
