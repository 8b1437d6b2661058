"""quorvan-gateway killed in the middle of a receipt, and a register that cannot be reached:
the outcome comes from the register's FN, nothing goes out twice, and the queue keeps its
order."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gatewaytest import Gateway, KktSim, folder, receipt, wait_for  # noqa: E402

RECEIPT = "EXTCMD_POS_RECEIPT"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Recovery(unittest.TestCase):
    def setUp(self):
        self.folder = folder()
        self.sims = []
        self.gateways = []

    def tearDown(self):
        for gateway in self.gateways:
            if gateway.process.poll() is None:
                gateway.stop()
        for sim in self.sims:
            sim.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def state(self, gateway, task_id):
        status, _, task = gateway.request("GET", "/v1/tasks/" + task_id)
        self.assertEqual(status, 200, task)
        return task["state"]

    def test_killed_with_a_receipt_carried_out_and_one_never_carried_out(self):
        # The register carries out the first receipt and loses its answer, and never sees
        # the second: a gateway killed while it waits knows neither from an answer.
        sim = KktSim(self.folder, ["--fault", "lost:8@1", "--fault", "silent:8@2"])
        self.sims.append(sim)
        state_dir = os.path.join(self.folder, "state")
        gateway = Gateway(self.folder, [("shop", sim.port)], state_dir, ["--timeout", "120"])
        self.gateways.append(gateway)
        _, _, opened = gateway.post("shop", "shift/open", {}, "open")
        self.assertEqual(gateway.wait_task(opened["id"])["result"]["fiscal_document_number"], 2)

        _, _, carried = gateway.post("shop", "receipts", receipt("10.00"), "carried-out")
        wait_for(lambda: "[fault lost]" in sim.text(), what="the lost answer")
        self.assertEqual(self.state(gateway, carried["id"]), "sending")
        gateway.kill()

        gateway.start()
        done = gateway.wait_task(carried["id"])
        self.assertEqual(done["state"], "done", done)
        self.assertEqual(done["result"]["fiscal_document_number"], 3)
        self.assertEqual(sim.count(RECEIPT), 1)

        _, _, dropped = gateway.post("shop", "receipts", receipt("20.00"), "never-carried-out")
        # Queued behind it: goes out only once the one before is settled.
        _, _, behind = gateway.post("shop", "receipts", receipt("30.00"), "behind")
        wait_for(lambda: "[fault silent]" in sim.text(), what="the request dropped")
        self.assertEqual(self.state(gateway, dropped["id"]), "sending")
        self.assertEqual(self.state(gateway, behind["id"]), "queued")
        gateway.kill()

        gateway.start()
        not_made = gateway.wait_task(dropped["id"])
        self.assertEqual(not_made["state"], "not_made", not_made)
        after = gateway.wait_task(behind["id"])
        self.assertEqual(after["state"], "done", after)
        self.assertEqual(after["result"]["fiscal_document_number"], 4)
        # Three receipts asked of the register, each once: none resent.
        self.assertEqual(sim.count(RECEIPT), 3)
        status, _, answer = gateway.request("GET", "/v1/registers/shop/status")
        self.assertEqual(answer["status"]["FNStatus"]["LastDocNumber"], "4")
        # The first key still names the first task, done: a retry makes no second document.
        status, _, again = gateway.post("shop", "receipts", receipt("10.00"), "carried-out")
        self.assertEqual((status, again["id"], again["state"]), (202, carried["id"], "done"))
        self.assertEqual(sim.count(RECEIPT), 3)

    def test_killed_while_another_program_settles_its_receipt(self):
        # The register never sees the gateway's receipt; the gateway is killed waiting. Before
        # it starts again, quorvan-cli on the same journal makes a document of its own: it must
        # find the gateway's request in the journal (its program gone), settle it as not made,
        # and the gateway must not take the CLI's document for its receipt.
        sim = KktSim(self.folder, ["--fault", "silent:8@1"])
        self.sims.append(sim)
        state_dir = os.path.join(self.folder, "state")
        gateway = Gateway(self.folder, [("shop", sim.port)], state_dir, ["--timeout", "120"])
        self.gateways.append(gateway)
        _, _, opened = gateway.post("shop", "shift/open", {}, "open")
        self.assertEqual(gateway.wait_task(opened["id"])["result"]["fiscal_document_number"], 2)
        _, _, dropped = gateway.post("shop", "receipts", receipt("10.00"), "dropped")
        wait_for(lambda: "[fault silent]" in sim.text(), what="the request dropped")
        self.assertEqual(self.state(gateway, dropped["id"]), "sending")
        gateway.kill()

        environment = dict(os.environ, QUORVAN_DATA_DIR=state_dir)
        cli = subprocess.run(
            [os.path.join(os.environ["QUORVAN_BUILD_DIR"], "cli", "quorvan-cli"), "--tcp",
             "127.0.0.1:%d" % sim.port, "--yes", "settlement-report"],
            env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(cli.returncode, 0, cli.stdout + cli.stderr)
        self.assertIn("завершилась до ответа", cli.stderr + cli.stdout)

        gateway.start()
        task = gateway.wait_task(dropped["id"])
        # The register's FD 3 is the CLI's settlement report, not this receipt.
        self.assertNotEqual(task["state"], "done", task)
        self.assertEqual(sim.count(RECEIPT), 1)
        status, _, answer = gateway.request("GET", "/v1/registers/shop/status")
        self.assertEqual(answer["status"]["FNStatus"]["LastDocNumber"], "3")

    def test_unreachable_register_keeps_its_queue_in_order(self):
        port = free_port()
        gateway = Gateway(self.folder, [("shop", port)], arguments=["--timeout", "5"])
        self.gateways.append(gateway)
        posted = [gateway.post("shop", "shift/open", {}, "open")[2]]
        for n in range(5):
            posted.append(gateway.post("shop", "receipts", receipt("%d.00" % (n + 1)),
                                       "receipt-%d" % n)[2])
        # A wait on a task of an unreachable register ends at its time, the task still queued.
        status, _, waited = gateway.request("GET", "/v1/tasks/%s?wait=1" % posted[1]["id"])
        self.assertEqual((status, waited["state"]), (200, "queued"))
        status, _, registers = gateway.request("GET", "/v1/registers")
        self.assertEqual(registers["registers"][0]["connected"], False)
        self.assertEqual(registers["registers"][0]["queue_depth"], 6)
        status, _, problem = gateway.request("GET", "/v1/registers/shop/status")
        self.assertEqual(status, 503, problem)
        # One of them is taken back before it went out.
        status, _, canceled = gateway.request("DELETE", "/v1/tasks/" + posted[3]["id"])
        self.assertEqual((status, canceled["state"]), (200, "canceled"))
        status, _, problem = gateway.request("DELETE", "/v1/tasks/" + posted[3]["id"])
        self.assertEqual(status, 409)

        # The register comes up: the queue goes out as it came, the canceled one not at all.
        sim = KktSim(self.folder, port=port)
        self.sims.append(sim)
        numbers = []
        for task in posted:
            ended = gateway.wait_task(task["id"])
            if task is posted[3]:
                self.assertEqual(ended["state"], "canceled")
                continue
            self.assertEqual(ended["state"], "done", ended)
            numbers.append(ended["result"]["fiscal_document_number"])
        self.assertEqual(numbers, [2, 3, 4, 5, 6])
        self.assertEqual(sim.count(RECEIPT), 4)
        status, _, listed = gateway.request("GET", "/v1/tasks?register=shop&state=canceled")
        self.assertEqual([task["id"] for task in listed["tasks"]], [posted[3]["id"]])

    def test_identity_read_once_a_connection_and_again_after_a_reconnect(self):
        port = free_port()
        first = KktSim(self.folder, port=port)
        self.sims.append(first)
        gateway = Gateway(self.folder, [("shop", port)], arguments=["--timeout", "5"])
        self.gateways.append(gateway)
        tasks = [gateway.post("shop", "shift/open", {}, "open-1")[2]]
        tasks += [gateway.post("shop", "receipts", receipt("%d.00" % n), "first-%d" % n)[2]
                  for n in range(1, 4)]
        self.assertEqual([gateway.wait_task(task["id"])["state"] for task in tasks], ["done"] * 4)
        # Four fiscal tasks on one connection: the identity once, a fresh status each.
        self.assertEqual(first.count("EXTCMD_POS_GET_SETTINGS"), 1)
        self.assertEqual(first.count("EXTCMD_POS_GETSTATUS"), 4)

        # Another register comes up on the same port: the new connection reads it again.
        first.stop()
        second = KktSim(self.folder, ["--factory-number", "0010398765432109"], port=port)
        self.sims.append(second)
        tasks = [gateway.post("shop", "shift/open", {}, "open-2")[2],
                 gateway.post("shop", "receipts", receipt("5.00"), "second")[2]]
        ended = [gateway.wait_task(task["id"]) for task in tasks]
        self.assertEqual([task["state"] for task in ended], ["done", "done"], ended)
        self.assertEqual(ended[1]["result"]["fiscal_document_number"], 3)
        self.assertEqual(second.count("EXTCMD_POS_GET_SETTINGS"), 1)
        self.assertEqual(second.count(RECEIPT), 1)

    def test_stop_ends_a_long_wait(self):
        gateway = Gateway(self.folder, [("shop", free_port())], arguments=["--timeout", "5"])
        self.gateways.append(gateway)
        _, _, task = gateway.post("shop", "receipts", receipt(), "waits")
        answers = []
        waiter = threading.Thread(target=lambda: answers.append(
            gateway.request("GET", "/v1/tasks/%s?wait=60" % task["id"])))
        waiter.start()
        wait_for(lambda: "a client waits up to 60 s" in gateway.errors(), what="the long wait")
        started = time.monotonic()
        gateway.process.send_signal(signal.SIGTERM)
        self.assertEqual(gateway.process.wait(30), 0)
        waiter.join(30)
        self.assertLess(time.monotonic() - started, 20)
        status, _, answer = answers[0]
        self.assertEqual((status, answer["state"]), (200, "queued"))
        # Still queued after the restart: a stop loses no accepted task.
        gateway.start()
        status, _, again = gateway.request("GET", "/v1/tasks/" + task["id"])
        self.assertEqual(again["state"], "queued")

    def test_register_on_a_serial_line(self):
        # A pty pair stands for the serial cable: kktsim on one end, the gateway on the other.
        kkt = os.path.join(self.folder, "kkt")
        line = os.path.join(self.folder, "line")
        socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + kkt,
                                  "pty,raw,echo=0,link=" + line], stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: os.path.exists(kkt) and os.path.exists(line), what="the pty pair")
            sim = KktSim(self.folder, ["--serial", kkt])
            self.sims.append(sim)
            gateway = Gateway(self.folder,
                              "serial:%s speed=115200 name=cable\n" % os.path.realpath(line),
                              arguments=["--timeout", "5"])
            self.gateways.append(gateway)
            _, _, opened = gateway.post("cable", "shift/open", {}, "serial-open")
            self.assertEqual(gateway.wait_task(opened["id"])["state"], "done")
            _, _, sold = gateway.post("cable", "receipts", receipt("12.00"), "serial-receipt")
            done = gateway.wait_task(sold["id"])
            self.assertEqual(done["state"], "done", done)
            self.assertEqual(done["result"]["fiscal_document_number"], 3)
            self.assertEqual(sim.count(RECEIPT), 1)
        finally:
            socat.terminate()
            socat.wait(10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
