"""Two machines sharing their notes through a real sync engine: two Syncthing daemons on loopback,
each syncing the ~/tarvon of its own desktop, where a copy of Tarvoner runs with
save-while-running on. Each machine is a Desktop of its own (own X display, buses, HOME and so
own lock and journal).

The accessibility tree of each desktop is read by a reader process started in that desktop's
environment (the bindings connect to one bus per process), asked over a pipe.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, Desktop, Failure, _die_with_parent, check, poll  # noqa: E402

EXE = os.environ.get("TARVONER_EXE", "")
TITLE = "Tarvoner"
HIDDEN = "_NET_WM_STATE_HIDDEN"
FOLDER_ID = "tarvon"
API_KEY = "tarvoner-sync-test-key"

# The ten data files the launcher would create, with text in memos A and B to edit.
MEMO_B = b"one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\n"
FILES = {f"Tarvon.rb{k}": b"" for k in range(1, 9)}
FILES["Tarvon.rb1"] = b"first line\r\n"
FILES["Tarvon.rb2"] = MEMO_B
FILES["Tarvon.rb3"] = b"shared line\r\nsecond\r\n"
FILES["tarvon.mwt"] = b"A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14\r\n"
FILES["com.tvn"] = b""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def set_text(parent, tag, value):
    node = parent.find(tag)
    if node is None:
        node = ElementTree.SubElement(parent, tag)
    node.text = value


# ---- the sync engine ----


def end_by_sigterm(process, timeout=20):
    """Ends a process of this test as an orderly end would, by its own id; killed if it does not."""
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

class Syncthing:
    """One daemon below the desktop's folder, syncing ~/tarvon; nothing leaves 127.0.0.1."""

    def __init__(self, desk, name):
        self.desk, self.name = desk, name
        # Where Syncthing keeps its configuration for the user, so that Tarvoner finds there the
        # names the machines are given.
        self.home = os.path.join(desk.home, ".local", "state", "syncthing")
        self.folder = os.path.join(desk.home, "tarvon")
        os.makedirs(os.path.join(self.folder, ".stfolder"), exist_ok=True)
        self.env = dict(desk.env, STNODEFAULTFOLDER="1", STNOUPGRADE="1", STNORESTART="1")
        desk.run(["syncthing", "generate", f"--home={self.home}", "--no-default-folder",
                  "--skip-port-probing"])
        self.config_path = os.path.join(self.home, "config.xml")
        self.tree = ElementTree.parse(self.config_path)
        self.device_id = self.tree.getroot().find("device").get("id")
        self.port, self.gui_port = free_port(), free_port()
        self.process = None

    def configure(self, peer):
        root = self.tree.getroot()
        # The machine's own name, as its peer knows it too.
        root.find("device").set("name", self.name)
        root.find("gui").find("address").text = f"127.0.0.1:{self.gui_port}"
        root.find("gui").find("apikey").text = API_KEY
        options = root.find("options")
        for tag, value in {
            "listenAddress": f"tcp://127.0.0.1:{self.port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "crashReportingEnabled": "false",
            "startBrowser": "false",
            "autoUpgradeIntervalH": "0",
            "reconnectionIntervalS": "1",
            "stunKeepaliveStartS": "0",
            "announceLANAddresses": "false",
        }.items():
            set_text(options, tag, value)
        for tag in ("globalAnnounceServer", "stunServer"):
            for node in options.findall(tag):
                options.remove(node)
        device = ElementTree.SubElement(root, "device", id=peer.device_id, name=peer.name,
                                        compression="metadata", introducer="false")
        set_text(device, "address", f"tcp://127.0.0.1:{peer.port}")
        folder = ElementTree.SubElement(root, "folder", id=FOLDER_ID, label=FOLDER_ID,
                                        path=self.folder, type="sendreceive",
                                        rescanIntervalS="5", fsWatcherEnabled="true",
                                        fsWatcherDelayS="1", ignorePerms="false")
        for member in (self.device_id, peer.device_id):
            ElementTree.SubElement(folder, "device", id=member)
        set_text(folder, "maxConflicts", "-1")
        self.tree.write(self.config_path)

    def configure_devices(self, peers):
        """The options of configure and the peers' devices; the folder comes through the REST API,
        with the engine's own defaults (see create_folder)."""
        root = self.tree.getroot()
        root.find("gui").find("address").text = f"127.0.0.1:{self.gui_port}"
        root.find("gui").find("apikey").text = API_KEY
        options = root.find("options")
        for tag, value in {
            "listenAddress": f"tcp://127.0.0.1:{self.port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "crashReportingEnabled": "false",
            "startBrowser": "false",
            "autoUpgradeIntervalH": "0",
            "reconnectionIntervalS": "1",
            "stunKeepaliveStartS": "0",
            "announceLANAddresses": "false",
        }.items():
            set_text(options, tag, value)
        for tag in ("globalAnnounceServer", "stunServer"):
            for node in options.findall(tag):
                options.remove(node)
        for peer in peers:
            device = ElementTree.SubElement(root, "device", id=peer.device_id, name=peer.name,
                                            compression="metadata", introducer="false")
            set_text(device, "address", f"tcp://127.0.0.1:{peer.port}")
        self.tree.write(self.config_path)

    def send(self, method, path, body):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", method=method,
                                         data=json.dumps(body).encode(),
                                         headers={"X-API-Key": API_KEY,
                                                  "Content-Type": "application/json"})
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as reply:
            reply.read()

    def create_folder(self, members):
        """The shared folder as a user adds it: the engine's defaults, a short watcher delay."""
        folder = self.get("/rest/config/defaults/folder")
        folder.update(id=FOLDER_ID, label=FOLDER_ID, path=self.folder, fsWatcherDelayS=1,
                      devices=[{"deviceID": member.device_id} for member in members])
        self.send("POST", "/rest/config/folders", folder)

    def start(self):
        self.process = self.desk.start(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade", "--no-default-folder", f"--logfile={self.desk.logs}/st-{self.name}.log"],
            "syncthing-" + self.name, env=self.env)

    def stop(self):
        end_by_sigterm(self.process)

    def get(self, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}",
                                         headers={"X-API-Key": API_KEY})
        # Loopback only: no proxy from the environment may take this.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as reply:
            return json.loads(reply.read())

    def connected_to(self, peer):
        connections = self.get("/rest/system/connections")["connections"]
        return connections.get(peer.device_id, {}).get("connected", False)

    def in_sync_with(self, peer):
        """Idle, nothing needed locally, and the peer has all of this side's files."""
        status = self.get(f"/rest/db/status?folder={FOLDER_ID}")
        completion = self.get(f"/rest/db/completion?folder={FOLDER_ID}&device={peer.device_id}")
        return (status["state"] == "idle" and status["needTotalItems"] == 0 and
                completion["completion"] == 100 and completion["needItems"] == 0)


def all_in_sync(machines):
    return all(one.sync.in_sync_with(other.sync)
               for one in machines for other in machines if one is not other)


def both_in_sync(one, other):
    return one.in_sync_with(other) and other.in_sync_with(one)


# ---- the accessibility tree of one desktop, read in a process of its own ----

class Reader:
    def __init__(self, desk):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--reader"],
            env=dict(desk.env, PYTHONDONTWRITEBYTECODE="1"),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent, text=True, bufsize=1)
        self.lock = threading.Lock()

    def ask(self, **question):
        with self.lock:
            self.process.stdin.write(json.dumps(question) + "\n")
            self.process.stdin.flush()
            line = self.process.stdout.readline()
        check(line, "the accessibility reader ended")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def reader_main():
    from desktop import application_of, centre, find_node, refreshed, text_of
    found = {}  # the node last found for each question, asked again without a walk of the tree
    for line in sys.stdin:
        question = json.loads(line)
        key = (question["pid"], question["role"], question.get("name"))
        if question.get("again") and key in found:
            try:
                answer = {"found": True, "text": text_of(refreshed(found[key]))}
                sys.stdout.write(json.dumps(answer) + "\n")
                sys.stdout.flush()
                continue
            except Exception:
                del found[key]
        try:
            app = application_of(question["pid"])
            node = find_node(app, question["role"], question.get("name"))
            if node is not None:
                found[key] = node
            if node is None:
                answer = {"found": False}
            else:
                answer = {"found": True, "centre": list(centre(node))}
                if question.get("text"):
                    answer["text"] = text_of(refreshed(node))
        except Exception as error:
            answer = {"error": repr(error)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


# ---- one machine: a desktop, its sync daemon, its Tarvoner ----

class Machine:
    def __init__(self, name, desk=None):
        self.name = name
        self.own_desk = desk is None
        self.desk = desk or Desktop()
        self.folder = os.path.join(self.desk.home, "tarvon")
        os.makedirs(self.folder, exist_ok=True)
        self.sync = Syncthing(self.desk, name)
        self.reader = None
        self.program = None
        self.window = None

    def start_program(self):
        self.program = self.desk.start([EXE, "--save-while-running"], "tarvoner-" + self.name,
                                       cwd=self.folder)
        self.window = self.desk.window_of(self.program.pid, TITLE)
        self.desk.activate(self.window)
        poll(lambda: HIDDEN not in self.desk.wm_state(self.window),
             f"{self.name}: the window to be restored")
        if self.reader is None:
            self.reader = Reader(self.desk)

    def node(self, role, name, text=False, again=False):
        answer = self.reader.ask(pid=self.program.pid, role=role, name=name, text=text,
                                 again=again)
        return answer if answer["found"] else None

    def memo_text(self, tab, again=False):
        """The memo's text; `again`: read from the node found last time, without walking the
        tree, so that a change is seen within moments."""
        return self.node("text", f"Memo {tab}", text=True, again=again)["text"]

    def show_tab(self, tab):
        tab_node = poll(lambda: self.node("page tab", tab), f"{self.name}: the tab {tab!r}")
        self.desk.click(*tab_node["centre"])
        return poll(lambda: self.node("text", f"Memo {tab}", text=True),
                    f"{self.name}: memo {tab} on screen")

    def type_at_line_end(self, tab, line, text):
        """Puts the caret at the end of a line of a memo (0 = the first) and types."""
        memo = self.show_tab(tab)
        self.desk.click(*memo["centre"])
        self.desk.key("ctrl+Home")
        if line:
            self.desk.key(*["Down"] * line)
        self.desk.key("End")
        self.desk.type(text)

    def notices(self):
        """The program's windows besides its main window: boxes that do not wait."""
        return [window for window in self.desk.windows_of(self.program.pid)
                if window != self.window]

    def dismiss_notices(self):
        """Closes the boxes as a user would, and says how many there were."""
        boxes = self.notices()
        for box in boxes:
            self.desk.close_window(box)
        poll(lambda: not self.notices(), f"{self.name}: the boxes to close")
        return len(boxes)

    def data_files(self):
        found = {}
        for name in FILES:
            with open(os.path.join(self.folder, name), "rb") as file:
                found[name] = file.read()
        return found

    def leftovers(self):
        """Conflict copies and set-aside texts in the data folder."""
        return sorted(name for name in os.listdir(self.folder)
                      if ".sync-conflict-" in name or name.endswith(".unsaved"))

    def sync_copies_aside(self):
        """The conflict copies the program moved beside its journal."""
        folder = os.path.join(self.desk.home, ".local/state/tarvoner/tarvoner.aside-sync")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def close_program(self):
        self.desk.close_window(self.window)
        try:
            code = self.program.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name}: the program did not end when closed")
        check(code == 0, f"{self.name}: the program ended with {code}")

    def close(self):
        try:
            end_by_sigterm(self.program)
            if self.reader:
                self.reader.stop()
            self.sync.stop()
        finally:
            if self.own_desk:
                self.desk.close()

    def print_state(self):
        """What a failure is to be read from: memo B as shown and as saved, the copies, the
        records."""
        try:
            print(f"---- {self.name}: memo B shown {self.memo_text('B')!r}", file=sys.stderr)
        except Exception as error:  # the program may be gone
            print(f"---- {self.name}: memo B not read: {error!r}", file=sys.stderr)
        for name in sorted(os.listdir(self.folder)):
            if name.startswith("Tarvon.") and name.endswith(".rb2") or ".versions" in name:
                with open(os.path.join(self.folder, name), "rb") as file:
                    print(f"---- {self.name}: {name}: {file.read()!r}", file=sys.stderr)
        print(f"---- {self.name}: aside {self.sync_copies_aside()}", file=sys.stderr)

    def print_logs(self):
        for name in sorted(os.listdir(self.desk.logs)):
            print(f"---- {self.name}: {name}\n{self.desk.log(name[:-4])}", file=sys.stderr)


def start_engines(one, other):
    one.sync.configure(other.sync)
    other.sync.configure(one.sync)
    one.sync.start()
    other.sync.start()
    poll(lambda: one.sync.connected_to(other.sync) and other.sync.connected_to(one.sync),
         "the two sync daemons to connect", timeout=90, interval=0.5)


def wait_in_sync(one, other, what, timeout=90):
    poll(lambda: both_in_sync(one.sync, other.sync), what, timeout=timeout, interval=0.5)


# ---- the scenario ----

# Typed on the first machine, then seen on the second: within this time of the last key (the save
# waits 2 s for typing to pause, the engine 1 s for the file to settle, then the copy and the
# program's own settle time).
SEEN_WITHIN = 20
LINE_END = "\n"  # as the accessibility tree gives a memo's lines


def wait_memo(machine, tab, probe, what, timeout=90, interval=0.3):
    """Polls the memo's text until probe(text) holds; returns the text."""
    return poll(lambda: (lambda text: text if probe(text) else None)(machine.memo_text(tab)),
                f"{machine.name}: {what}", timeout=timeout, interval=interval)


def at_once(*actions):
    """Runs the actions side by side (one per machine), as two people typing at the same moment."""
    errors = []

    def run(action):
        try:
            action()
        except BaseException as error:  # reported below, on the scenario's thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(action,)) for action in actions]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]


def settled(one, other, what, timeout=120):
    """Both machines' data files equal, nothing left to sync or to merge, and so for a while."""
    def state():
        if not both_in_sync(one.sync, other.sync) or one.leftovers() or other.leftovers():
            return None
        files = one.data_files()
        return files if files == other.data_files() else None

    deadline = time.monotonic() + timeout
    last = None
    while True:
        now = poll(state, what, timeout=max(1.0, deadline - time.monotonic()), interval=0.5)
        if now == last:
            return now
        last = now
        check(time.monotonic() < deadline, f"{what}: the files kept changing")
        # A save still to come follows its last change within 2 s; the engine carries it in 1 s.
        time.sleep(4)


def sync_engine(desk):
    """1. typed on one machine, in the other's memo within SEEN_WITHIN s, without a restart;
    2. both typing in different lines of a memo at once: both edits on both, nothing left over;
    3. both changing the same line: both texts on both, marked, the engine's copy set aside;
    4. both closed: the ten files byte for byte the same on both."""
    started = time.monotonic()
    # The desktop given is the first machine's; the second brings its own.
    one, other = Machine("one", desk), None
    try:
        other = Machine("two")
        # The first machine has the notes; the second joins with an empty folder.
        for name, content in FILES.items():
            with open(os.path.join(one.folder, name), "wb") as file:
                file.write(content)
        start_engines(one, other)
        poll(lambda: other.data_files() == FILES, "the notes to reach the second machine",
             timeout=90, interval=0.5)
        wait_in_sync(one, other, "the two folders to be in sync")
        for machine in (one, other):
            machine.start_program()
        print(f"set up in {time.monotonic() - started:.1f} s")

        # 1. Typed on one machine, in the other's memo without a restart.
        other.show_tab("A")
        one.type_at_line_end("A", 0, " typed on one")
        typed = time.monotonic()
        expected_a = "first line typed on one" + LINE_END
        wait_memo(other, "A", lambda text: text == expected_a, "memo A to show what one typed",
                  timeout=SEEN_WITHIN)
        print(f"step 1: seen on the other machine {time.monotonic() - typed:.1f} s after typing")

        # 2. Both typing in different lines of memo B at the same moment: both edits on both.
        at_once(lambda: one.type_at_line_end("B", 0, " and one"),
                lambda: other.type_at_line_end("B", 4, " and two"))
        expected_b = LINE_END.join(["one and one", "two", "three", "four", "five and two", "six",
                                    "seven", ""])
        for machine in (one, other):
            wait_memo(machine, "B", lambda text: text == expected_b, "memo B to hold both edits")
        settled(one, other, "both machines to settle after step 2")
        for machine in (one, other):
            check(machine.memo_text("B") == expected_b, f"{machine.name}: memo B changed again")
            # A conflict copy, if the engine made one, was told of once.
            told = machine.dismiss_notices()
            check(told <= 1, f"{machine.name}: {told} boxes")
        print(f"step 2 done at {time.monotonic() - started:.1f} s")

        # 3. Both changing the same line of memo C: both texts kept on both, marked.
        at_once(lambda: one.type_at_line_end("C", 0, " from one"),
                lambda: other.type_at_line_end("C", 0, " from two"))
        both = ("shared line from one", "shared line from two")
        for machine in (one, other):
            wait_memo(machine, "C", lambda text: all(part in text for part in both),
                      "memo C to hold both versions of the line")
        settled(one, other, "both machines to settle after step 3")
        for machine in (one, other):
            text = machine.memo_text("C")
            check(all(part in text for part in both) and "second" in text,
                  f"{machine.name}: memo C lost text: {text!r}")
            check("<<<<<<<" in text or ">>>>>>>" in text,
                  f"{machine.name}: the two versions are not marked: {text!r}")
            # The markers name the tab and, for a sync tool's copy, the machine by its name;
            # never a device code.
            codes = [sync.device_id[:7] for sync in (one.sync, other.sync)]
            check(not any(code in text for code in codes),
                  f"{machine.name}: memo C names a device by its code: {text!r}")
            closing = [line for line in text.splitlines() if line.startswith(">>>>>>>")]
            print(f"{machine.name}: memo C's closing markers: {closing}")
            named = (">>>>>>> tab C, as typed on one", ">>>>>>> tab C, as typed on two",
                     ">>>>>>> Tarvon.rb3, as another program saved it")
            check(all(line in named for line in closing),
                  f"{machine.name}: a marker names no machine: {closing}")
            check(not machine.leftovers(), f"{machine.name}: left {machine.leftovers()}")
            told = machine.dismiss_notices()
            check(told <= 1, f"{machine.name}: {told} boxes")
        copies = [name for machine in (one, other) for name in machine.sync_copies_aside()]
        print(f"step 3 done at {time.monotonic() - started:.1f} s; conflict copies set aside: "
              f"{len(copies)}")

        # 4. Both windows closed: the ten files byte for byte the same on both machines.
        at_once(one.close_program, other.close_program)
        wait_in_sync(one, other, "the folders to be in sync after the close")
        files_one, files_two = one.data_files(), other.data_files()
        differing = [name for name in FILES if files_one[name] != files_two[name]]
        check(not differing, f"files differ between the machines: {differing}")
        check(files_one["Tarvon.rb2"] == expected_b.replace("\n", "\r\n").encode(),
              "memo B's file lost an edit")
        for machine in (one, other):
            check(not machine.leftovers(), f"{machine.name}: left {machine.leftovers()}")
    except BaseException:
        if other:
            other.print_logs()
        raise
    finally:
        for machine in (other, one):
            if machine:
                machine.close()
    print(f"wall time {time.monotonic() - started:.1f} s")


# ---- three machines at once ----

MEMO_LINES = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
OWN_LINE = {"one": 0, "two": 4, "three": 8}  # each machine types on a line of its own
BURST_EVERY = 5.0
# One character a burst: the lines stay shorter than the memo is wide, so that Down goes from line
# to line (a wrapped line above takes a Down for each of its rows, and the burst would land on
# another machine's line).
STEP_ONE_MARKS = "abcdefghijklmnopqrstuvwxyz0123456789"
STEP_TWO_MARKS = "ABCDEFGHIJ"
LATENCY_MARKS = "KLM"
SAVE_PAUSE = 2.0  # the save waits that long for typing to stop
# What taking a burst in may add to the engine's own delay and the save's pause.
LATENCY_ALLOWED = 0.5


def start_three(machines):
    for machine in machines:
        machine.sync.configure_devices([other.sync for other in machines if other is not machine])
    for machine in machines:
        machine.sync.start()
    for machine in machines:
        poll(lambda: all(machine.sync.connected_to(other.sync) for other in machines
                         if other is not machine), f"{machine.name}: its engine to connect",
             timeout=90, interval=0.5)
    for machine in machines:
        poll(lambda: machine.sync.get("/rest/system/status").get("myID"),
             f"{machine.name}: the engine's API", timeout=60, interval=0.5)
        machine.sync.create_folder([member.sync for member in machines])


def settled_all(machines, what, timeout=150):
    """Every machine's data files equal, nothing left to sync or merge, and so for a while."""
    def state():
        if not all_in_sync(machines) or any(machine.leftovers() for machine in machines):
            return None
        files = machines[0].data_files()
        return files if all(machine.data_files() == files for machine in machines) else None

    deadline = time.monotonic() + timeout
    last = None
    while True:
        now = poll(state, what, timeout=max(1.0, deadline - time.monotonic()), interval=0.5)
        if now == last:
            return now
        last = now
        check(time.monotonic() < deadline, f"{what}: the files kept changing")
        time.sleep(5)


def check_bursts(machine, typed):
    """Memo B holds every burst once, on the line it was typed on, in order, and no marks."""
    lines = machine.memo_text("B").split(LINE_END)
    check(not any(line.startswith(("<<<<<<<", "=======", ">>>>>>>")) for line in lines),
          f"{machine.name}: marker lines in memo B: {lines!r}")
    for name, bursts in typed.items():
        line = lines[OWN_LINE[name]]
        # Once a line wraps, End puts the caret at the end of its first row: later bursts go in
        # there, so their order tells nothing; each is there once.
        words = line.split(" ")
        check(words[0] == MEMO_LINES[OWN_LINE[name]] and
              sorted(words[1:]) == sorted(burst.strip() for burst in bursts),
              f"{machine.name}: the line of {name} is {line!r}; typed {''.join(bursts)!r}")
    check(len(lines) == len(MEMO_LINES) + 1, f"{machine.name}: memo B has {len(lines)} lines")


def arrived(machine, typed, timeout=60):
    """check_bursts, once a save still held back by a file being taken in has come: the folders
    agree while a machine's last bursts wait in its memo."""
    def holds():
        try:
            check_bursts(machine, typed)
            return True
        except Failure:
            return None
    try:
        poll(holds, f"{machine.name}: every burst", timeout=timeout, interval=1)
    except Failure:
        check_bursts(machine, typed)


def deferred_pulls(machines):
    """How often an engine found a file changed under it and put its pull off, by machine."""
    return {machine.name: machine.desk.log(f"st-{machine.name}").count("modified but not rescanned")
            for machine in machines}


def deferred_items(machines):
    """The files whose pulls were put off, with how often: the data file, or a conflict copy."""
    items = {}
    for machine in machines:
        for line in machine.desk.log(f"st-{machine.name}").splitlines():
            if "modified but not rescanned" in line and 'item "' in line:
                item = line.split('item "', 1)[1].split('"', 1)[0]
                kind = "a conflict copy" if ".sync-conflict-" in item else item
                items[kind] = items.get(kind, 0) + 1
    return items


class SaveCounter:
    """The saves each machine makes of memo B's file, as its own record tells them: a thread reads
    the records every 0.2 s and keeps every version each one names, with its parents."""

    def __init__(self, machines):
        self.machines = machines
        self.saves = {machine.name: {} for machine in machines}  # version: parents, in order
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def record_of(self, machine):
        try:
            with open(os.path.join(machine.desk.home, ".local/state/tarvoner/machine-id")) as file:
                own = file.read().strip()
            with open(os.path.join(machine.folder, f".tarvoner-{own}.versions"), "rb") as file:
                return file.read()
        except OSError:
            return b""

    def look(self):
        for machine in self.machines:
            for line in self.record_of(machine).splitlines():
                parts = line.decode(errors="replace").split(" ")
                if len(parts) >= 2 and parts[0] == "Tarvon.rb2":
                    parents = parts[2].split(",") if len(parts) > 2 and parts[2] else []
                    self.saves[machine.name].setdefault(parts[1], parents)

    def run(self):
        while not self.stopping.wait(0.2):
            self.look()

    def counts(self):
        self.look()
        return {name: len(versions) for name, versions in self.saves.items()}

    def resaved(self):
        """Saves whose bytes were those of a version they were made from: nothing changed."""
        return {name: sum(version in parents for version, parents in versions.items())
                for name, versions in self.saves.items()}

    def stop(self):
        self.stopping.set()
        self.thread.join()


def engine_delay(source, targets, index):
    """Seconds from a file written by a script in one folder to its arrival in the others'."""
    name = f"probe-{index}.txt"
    content = f"probe {index}\n".encode()
    path = os.path.join(source.folder, name)
    with open(path, "wb") as file:
        file.write(content)
    written = time.monotonic()

    def there(machine):
        try:
            with open(os.path.join(machine.folder, name), "rb") as file:
                return file.read() == content
        except OSError:
            return False
    poll(lambda: all(there(machine) for machine in targets), f"{name} to arrive", timeout=60,
         interval=0.05)
    delay = time.monotonic() - written
    os.remove(path)
    return delay


def shown_delay(source, target, mark, typed):
    """Seconds from the last key of a burst on one machine to its text in another's memo."""
    source.type_at_line_end("B", OWN_LINE[source.name], f" {mark}")
    keyed = time.monotonic()
    typed[source.name].append(f" {mark}")
    line = OWN_LINE[source.name]
    target.memo_text("B")  # the node found, to be read again quickly
    poll(lambda: target.memo_text("B", again=True).split(LINE_END)[line].endswith(f" {mark}"),
         f"{target.name}: {mark} from {source.name}", timeout=60, interval=0.02)
    return time.monotonic() - keyed


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def sync_three_machines(desk):
    """Three machines typing at once, each on its own line of one memo, a burst every 5 s:
    0. a burst typed on one machine shows on another within the save's pause, the engine's delay
       for a file a script wrote and LATENCY_ALLOWED (both delays printed);
    1. every burst once on every machine, no marks, no copy left, the folders the same;
    2. one machine cut off for ten saves, another typing meanwhile: nothing lost once back.
    Each machine's saves are counted from its record (none may hold what it was made from), and
    so are the pulls the engines put off ("modified but not rescanned"), by file."""
    started = time.monotonic()
    machines = [Machine("one", desk)]
    try:
        machines += [Machine("two"), Machine("three")]
        one, two, three = machines
        files = dict(FILES, **{"Tarvon.rb2": "\r\n".join(MEMO_LINES).encode() + b"\r\n"})
        for name, content in files.items():
            with open(os.path.join(one.folder, name), "wb") as file:
                file.write(content)
        start_three(machines)
        for machine in machines[1:]:
            poll(lambda: machine.data_files() == files, f"{machine.name}: the notes to arrive",
                 timeout=90, interval=0.5)
        poll(lambda: all_in_sync(machines), "the three folders in sync", timeout=90, interval=0.5)
        for machine in machines:
            machine.start_program()
            machine.desk.run(["wmctrl", "-i", "-r", machine.window, "-b",
                              "add,maximized_vert,maximized_horz"])
            machine.show_tab("B")
        print(f"set up in {time.monotonic() - started:.1f} s")
        typed = {machine.name: [] for machine in machines}

        # 0. How long the engines take to carry a file a script wrote, and how long a burst typed
        # on one machine takes to show on another: the save's pause for typing to stop, the
        # engine's delay and the taking in, which is to add little to the pause.
        engine, shown = [], []
        for index, (source, target) in enumerate(((one, two), (two, three), (three, one))):
            engine.append(engine_delay(source, [other for other in machines
                                                if other is not source], index))
            poll(lambda: all_in_sync(machines), "the folders in sync after a probe", timeout=90,
                 interval=0.5)
            shown.append(shown_delay(source, target, LATENCY_MARKS[index], typed))
            poll(lambda: all_in_sync(machines), "the folders in sync after a burst", timeout=90,
                 interval=0.5)
        print(f"latency: a script's file carried in {', '.join(f'{d:.2f}' for d in engine)} s; "
              f"a burst shown on another machine in {', '.join(f'{d:.2f}' for d in shown)} s "
              f"after its last key (the save waits {SAVE_PAUSE} s for typing to stop)")
        counter = SaveCounter(machines)
        saves_before = counter.counts()

        # 1. A burst from each machine every 5 s, all at the same moment.
        rounds = int(os.environ.get("TARVONER_SYNC_ROUNDS", "24"))
        for burst in range(rounds):
            began = time.monotonic()
            texts = {machine.name: f" {STEP_ONE_MARKS[burst]}" for machine in machines}
            at_once(*[lambda machine=machine: machine.type_at_line_end(
                "B", OWN_LINE[machine.name], texts[machine.name]) for machine in machines])
            for machine in machines:
                typed[machine.name].append(texts[machine.name])
            time.sleep(max(0.0, BURST_EVERY - (time.monotonic() - began)))
        settled_all(machines, "the three machines to settle after typing")
        for machine in machines:
            arrived(machine, typed)
        saves = {name: count - saves_before[name] for name, count in counter.counts().items()}
        print(f"step 1: {rounds} bursts each, all once; saves of memo B by machine {saves}; "
              f"engines put a pull off {deferred_pulls(machines)} times; done at "
              f"{time.monotonic() - started:.1f} s")
        # A machine saves its own burst and what it merged of the two others', no more.
        for name, count in saves.items():
            check(count <= 3 * rounds, f"{name}: {count} saves for {rounds} bursts")

        # 2. The third machine cut off for ten saves while the first types too.
        three.sync.stop()
        for burst in range(10):
            texts = {"three": f" {STEP_TWO_MARKS[burst]}", "one": f" {STEP_TWO_MARKS[burst]}"}
            at_once(lambda: three.type_at_line_end("B", OWN_LINE["three"], texts["three"]),
                    lambda: one.type_at_line_end("B", OWN_LINE["one"], texts["one"]))
            typed["three"].append(texts["three"])
            typed["one"].append(texts["one"])
            time.sleep(3)  # each burst saved on its own: the save waits 2 s for typing to pause
        three.sync.start()
        settled_all(machines, "the three machines to settle once the third is back")
        for machine in machines:
            arrived(machine, typed)
            check(not machine.leftovers(), f"{machine.name}: left {machine.leftovers()}")
        print(f"step 2: ten saves offline, none lost; done at {time.monotonic() - started:.1f} s")

        at_once(*[machine.close_program for machine in machines])
        poll(lambda: all_in_sync(machines), "the folders in sync after the close", timeout=90,
             interval=0.5)
        first = one.data_files()
        for machine in machines[1:]:
            differing = [name for name in FILES if machine.data_files()[name] != first[name]]
            check(not differing, f"{machine.name}: files differ from the first machine's: "
                                 f"{differing}")
        counter.stop()
        check(not any(counter.resaved().values()),
              f"saves that changed nothing, by machine: {counter.resaved()}")
        print(f"saves of memo B in all by machine {counter.counts()}; engines put a pull off "
              f"{deferred_pulls(machines)} times in all, of {deferred_items(machines)}; "
              f"conflict copies merged and moved aside by machine "
              f"{ {machine.name: len(machine.sync_copies_aside()) for machine in machines} }")
        # Checked last, so that a run that is slow to show still tells the rest.
        check(median(shown) <= median(engine) + SAVE_PAUSE + LATENCY_ALLOWED,
              f"a burst took {median(shown):.2f} s to show, the engine {median(engine):.2f} s")
    except BaseException:
        for machine in machines[1:]:
            machine.print_logs()
        for machine in machines:
            machine.print_state()
        raise
    finally:
        for machine in reversed(machines):
            machine.close()
    print(f"wall time {time.monotonic() - started:.1f} s")


SYNC_SCENARIOS = {"sync_engine": sync_engine, "sync_three_machines": sync_three_machines}

if __name__ == "__main__" and sys.argv[1:] == ["--reader"]:
    reader_main()
