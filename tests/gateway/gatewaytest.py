"""Real processes for the gateway's tests: kktsim on a loopback port and quorvan-gateway in
front of it, reached over HTTP with the standard library's client."""

import http.client
import json
import os
import re
import secrets
import signal
import subprocess
import tempfile
import time

BUILD_DIR = os.environ.get("QUORVAN_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("QUORVAN_SOURCE_DIR", "")


def wait_for(predicate, timeout=20.0, what="a condition"):
    """Polls until predicate() is true; fails the test with what when the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class KktSim:
    """kktsim on a loopback address, its exchange lines in a file of the test's folder."""

    def __init__(self, folder, arguments=(), port=0, state=None, host="127.0.0.1"):
        self.folder = folder
        self.log_path = os.path.join(folder, "kktsim-%d.log" % time.monotonic_ns())
        command = [os.path.join(BUILD_DIR, "sim", "kktsim"), "--listen",
                   "%s:%d" % (host, port), "--registered"]
        if state:
            command += ["--state", state]
        command += list(arguments)
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        listening = r"listening on " + re.escape(host) + r":(\d+)"
        found = wait_for(lambda: re.search(listening, self.text()), 10, "kktsim's listening line")
        self.port = int(found.group(1))

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def count(self, command_name):
        """Requests of this command code name kktsim has handled, e.g. EXTCMD_POS_RECEIPT."""
        return self.text().count(command_name + "(")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


class Gateway:
    """quorvan-gateway serving the registers given as (name, port) pairs, or the registers
    file's text."""

    def __init__(self, folder, registers, state_dir=None, arguments=(), token=None):
        self.folder = folder
        self.token = token or secrets.token_hex(32)
        self.token_path = os.path.join(folder, "gateway.token")
        with open(self.token_path, "w") as file:
            file.write(self.token + "\n")
        os.chmod(self.token_path, 0o600)
        self.registers_path = os.path.join(folder, "registers.conf")
        with open(self.registers_path, "w") as file:
            if isinstance(registers, str):
                file.write(registers)
            else:
                for name, port in registers:
                    file.write("tcp:127.0.0.1:%d name=%s\n" % (port, name))
        self.state_dir = state_dir or os.path.join(folder, "state")
        self.arguments = list(arguments)
        self.process = None
        self.start()

    def start(self):
        self.stderr_path = os.path.join(self.folder, "gateway-%d.err" % time.monotonic_ns())
        self.stderr = open(self.stderr_path, "w")
        env = dict(os.environ, QUORVAN_LOG="stderr")
        self.process = subprocess.Popen(
            [os.path.join(BUILD_DIR, "gateway", "quorvan-gateway"), "--registers",
             self.registers_path, "--token-file", self.token_path, "--state-dir",
             self.state_dir, "--listen", "127.0.0.1:0"] + self.arguments,
            stdout=subprocess.DEVNULL, stderr=self.stderr, env=env)
        found = wait_for(lambda: re.search(r"serving \d+ registers on http://127\.0\.0\.1:(\d+)/",
                                           self.errors()) or self.process.poll() is not None,
                         10, "the gateway's serving line")
        if self.process.poll() is not None:
            raise AssertionError("the gateway did not start: " + self.errors())
        self.port = int(found.group(1))

    def errors(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def request(self, method, path, body=None, headers=None, token=True):
        """(status, headers, parsed JSON or text) of one request on a connection of its own."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=90)
        sent = dict(headers or {})
        if token is True:
            sent["Authorization"] = "Bearer " + self.token
        elif token:
            sent["Authorization"] = token
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False).encode()
        elif isinstance(body, str):
            body = body.encode()
        connection.request(method, path, body=body, headers=sent)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        answer = data.decode("utf-8", errors="replace")
        if "json" in (response.getheader("Content-Type") or ""):
            answer = json.loads(data)
        return response.status, response, answer

    def post(self, register, operation, document, key):
        return self.request("POST", "/v1/registers/%s/%s" % (register, operation), document,
                            {"Idempotency-Key": key, "Content-Type": "application/json"})

    def wait_task(self, task_id, seconds=30):
        """The task once it has left queued and sending."""
        deadline = time.monotonic() + seconds
        while True:
            status, _, task = self.request("GET", "/v1/tasks/%s?wait=10" % task_id)
            assert status == 200, (status, task)
            if task["state"] not in ("queued", "sending"):
                return task
            if time.monotonic() > deadline:
                raise AssertionError("task %s still %s" % (task_id, task["state"]))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(60)
        self.stderr.close()

    def kill(self):
        os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(10)
        self.stderr.close()


def receipt(cash="100.00", name="Хлеб"):
    """A receipt of one item paid in cash, as quorvan-cli's documents write it."""
    return {"document": "receipt", "type": "income", "tax_system": "general",
            "items": [{"article": "1", "name": name, "price": cash, "quantity": "1", "tax": "vat18"}],
            "payments": {"cash": cash}}


def folder():
    return tempfile.mkdtemp(prefix="gateway-", dir=os.environ.get("TMPDIR"))
