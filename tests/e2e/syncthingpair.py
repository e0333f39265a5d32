"""Two real Syncthing engines on localhost that keep one folder in step.

Each engine has its own home (keys, configuration, database) under a
temporary folder and listens on 127.0.0.1 only: no discovery, no relays,
no NAT, no usage reports, no upgrades.  The shared folder has the file
watcher on with its shortest delay, so a file written on one side is sent
within about a second.  Everything started is stopped by process id.
"""
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

from harness import wait_for

FOLDER_ID = "pavlon-sync"
WATCHER_DELAY_S = 1


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Engine:
    def __init__(self, root, name, folder):
        self.name = name
        self.home = os.path.join(root, "syncthing-" + name)
        self.folder = folder
        self.gui_port = free_port()
        self.listen_port = free_port()
        self.apikey = secrets.token_hex(16)
        self.proc = None
        os.makedirs(folder, exist_ok=True)
        os.makedirs(os.path.join(folder, ".stfolder"), exist_ok=True)
        subprocess.run(["syncthing", "generate", "--home=" + self.home, "--no-default-folder"],
                       check=True, capture_output=True, timeout=60)
        out = subprocess.run(["syncthing", "--home=" + self.home, "--device-id"],
                             check=True, capture_output=True, timeout=60)
        self.device_id = out.stdout.decode().strip()

    def configure(self, peer):
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        conf = tree.getroot()
        options = conf.find("options")
        for key, value in {"listenAddress": "tcp://127.0.0.1:%d" % self.listen_port,
                           "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false",
                           "relaysEnabled": "false", "natEnabled": "false", "urAccepted": "-1",
                           "startBrowser": "false", "autoUpgradeIntervalH": "0",
                           "crashReportingEnabled": "false", "reconnectionIntervalS": "1",
                           "progressUpdateIntervalS": "-1", "setLowPriority": "false"}.items():
            el = options.find(key)
            if el is None:
                el = ET.SubElement(options, key)
            el.text = value
        gui = conf.find("gui")
        gui.find("address").text = "127.0.0.1:%d" % self.gui_port
        gui.find("apikey").text = self.apikey
        me = conf.find("device")
        me.set("name", self.name)
        me.find("address").text = "tcp://127.0.0.1:%d" % self.listen_port
        other = ET.fromstring(ET.tostring(me))
        other.set("id", peer.device_id)
        other.set("name", peer.name)
        other.find("address").text = "tcp://127.0.0.1:%d" % peer.listen_port
        conf.insert(list(conf).index(me) + 1, other)
        folder = ET.fromstring(ET.tostring(conf.find("defaults/folder")))
        folder.set("id", FOLDER_ID)
        folder.set("label", FOLDER_ID)
        folder.set("path", self.folder)
        folder.set("fsWatcherEnabled", "true")
        folder.set("fsWatcherDelayS", str(WATCHER_DELAY_S))
        folder.set("rescanIntervalS", "60")
        for d in folder.findall("device"):
            folder.remove(d)
        for dev in (self.device_id, peer.device_id):
            ET.SubElement(folder, "device", {"id": dev, "introducedBy": ""})
        conf.insert(0, folder)
        tree.write(path)

    def start(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("STNO", "STGUI"))}
        env.update({"STNORESTART": "1", "STNOUPGRADE": "1", "HOME": self.home})
        self.log = open(os.path.join(self.home, "engine.log"), "wb")
        self.proc = subprocess.Popen(["syncthing", "serve", "--home=" + self.home, "--no-browser",
                                      "--no-restart", "--no-upgrade", "--skip-port-probing"],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     env=env)

    def rest(self, path):
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.gui_port, path),
                                     headers={"X-API-Key": self.apikey})
        with urllib.request.urlopen(req, timeout=5) as r:
            return json.loads(r.read().decode() or "null")

    def connected_to(self, peer):
        try:
            c = self.rest("/rest/system/connections")["connections"]
        except Exception:
            return False
        return c.get(peer.device_id, {}).get("connected", False)

    def folder_state(self):
        try:
            return self.rest("/rest/db/status?folder=" + FOLDER_ID).get("state")
        except Exception:
            return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        if self.proc:
            self.log.close()


class SyncthingPair:
    """Engines a and b sharing folders a.folder and b.folder."""

    def __init__(self, folder_a, folder_b, root=None):
        self.root = root or tempfile.mkdtemp(prefix="pavlon-syncthing-")
        self.a = Engine(self.root, "alpha", folder_a)
        self.b = Engine(self.root, "beta", folder_b)
        self.a.configure(self.b)
        self.b.configure(self.a)
        try:
            self.a.start()
            self.b.start()
            wait_for(lambda: self.a.connected_to(self.b) and self.b.connected_to(self.a), 60,
                     "the two engines to connect", interval=0.2)
            wait_for(lambda: self.a.folder_state() == "idle" and self.b.folder_state() == "idle", 60,
                     "both engines to scan the folder", interval=0.2)
        except Exception:
            self.close()
            raise

    def engine_log(self):
        out = []
        for e in (self.a, self.b):
            try:
                with open(os.path.join(e.home, "engine.log"), "rb") as f:
                    out.append("--- %s\n%s" % (e.name, f.read().decode("utf-8", "replace")[-4000:]))
            except OSError:
                pass
        return "\n".join(out)

    def close(self):
        self.a.stop()
        self.b.stop()
        if not os.environ.get("PAVLON_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)
