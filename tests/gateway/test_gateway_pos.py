"""Registers behind Linux POS terminals: two fake POS (real OpenSSH servers), a kktsim behind
each, and a register of the local port 6667 in the same registers file, all served at once."""

import os
import shutil
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gatewaytest import SOURCE_DIR, Gateway, KktSim, folder, receipt  # noqa: E402

RECEIPT = "EXTCMD_POS_RECEIPT"
POS_FIXTURE = os.path.join(SOURCE_DIR, "tests", "fixtures", "pos")


def read_env(path):
    with open(path) as file:
        return dict(line.strip().split("=", 1) for line in file if "=" in line)


class FakePos:
    """A fake POS of its own state directory; its PPP peer (the KKT's address) is peer."""

    def __init__(self, state, peer):
        self.state = state
        subprocess.run(["bash", os.path.join(POS_FIXTURE, "start"), state], check=True,
                       stdout=subprocess.DEVNULL)
        env_path = os.path.join(state, "pos.env")
        self.started = os.path.exists(env_path)
        if not self.started:
            return
        self.env = read_env(env_path)
        with open(os.path.join(self.env["POS_RUN"], "control", "ppp_peer"), "w") as file:
            file.write(peer + "\n")
        # The fingerprint as OpenSSH's own tool prints it.
        listed = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f",
                                 os.path.join(state, "ssh_host_ed25519_key.pub")],
                                check=True, capture_output=True, text=True).stdout
        self.fingerprint = listed.split()[1]

    def address(self):
        return "%s:%s" % (self.env["POS_HOST"], self.env["POS_PORT"])

    def stop(self):
        subprocess.run(["bash", os.path.join(POS_FIXTURE, "stop"), self.state],
                       stdout=subprocess.DEVNULL)


class ThroughPos(unittest.TestCase):
    def setUp(self):
        self.folder = folder()
        self.cleanups = []
        self.poses = []
        for name, peer in (("a", "127.0.0.12"), ("b", "127.0.0.13")):
            pos = FakePos(os.path.join(self.folder, "pos-" + name), peer)
            self.cleanups.append(pos.stop)
            if not pos.started:
                self.skipTest("the fake POS needs root")
            self.poses.append(pos)

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_two_pos_registers_and_a_local_one_at_once(self):
        sims = {}
        for name, host in (("a", "127.0.0.12"), ("b", "127.0.0.13"), ("local", "127.0.0.1")):
            sims[name] = KktSim(self.folder, port=6667, host=host)
            self.cleanups.append(sims[name].stop)
        credentials = os.path.join(self.folder, "credentials")
        with open(credentials, "w") as file:
            for pos in self.poses:
                file.write("%s %s %s\n" % (pos.address(), pos.env["POS_USER"],
                                           pos.env["POS_PASSWORD"]))
        os.chmod(credentials, 0o600)
        registers = "".join("pos:%s name=%s hostkey=%s\n" % (pos.address(), name, pos.fingerprint)
                            for name, pos in zip(("a", "b"), self.poses))
        registers += "tcp:127.0.0.1:6667 name=local\n"
        gateway = Gateway(self.folder, registers,
                          arguments=["--credentials", credentials, "--timeout", "10"])
        self.cleanups.append(gateway.stop)

        names = ("a", "b", "local")
        for name in names:
            _, _, opened = gateway.post(name, "shift/open", {}, "open-" + name)
            done = gateway.wait_task(opened["id"], 60)
            self.assertEqual(done["state"], "done", (name, done, gateway.errors()))

        # Three receipts to each register from clients of their own, all at once.
        posted = {name: [] for name in names}
        failures = []

        def client(name):
            try:
                for n in range(3):
                    status, _, task = gateway.post(name, "receipts", receipt("%d.00" % (n + 1)),
                                                   "%s-%d" % (name, n))
                    assert status == 202, (status, task)
                    posted[name].append(task["id"])
            except Exception as error:  # noqa: BLE001 - reported below
                failures.append(error)

        threads = [threading.Thread(target=client, args=(name,)) for name in names]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        self.assertEqual(failures, [])
        for name in names:
            numbers = []
            for task_id in posted[name]:
                task = gateway.wait_task(task_id, 60)
                self.assertEqual((task["state"], task["register"]), ("done", name), task)
                numbers.append(task["result"]["fiscal_document_number"])
            # The shift's opening is document 2 of each register: its receipts follow it.
            self.assertEqual(numbers, [3, 4, 5], name)
            # Each tunnel reached its own POS's KKT only.
            self.assertEqual(sims[name].count(RECEIPT), 3, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
