#!/usr/bin/env python3
"""quorvan-gateway against quorvan-cli and a raw socket, each to the same kktsim: receipts per
second and the time from sending a receipt to knowing it done (median, 99th percentile), with
one client and with 50; then the gateway's own cost per receipt.

    bench/gateway/bench_gateway.py BUILD_DIR [RECEIPTS_PER_CLIENT]

Run it through the same loopback as the tests (e.g. /work/bin/isolate); it starts and stops
its own kktsim and gateway in a temporary folder."""

import http.client
import json
import os
import platform
import re
import secrets
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PER_CLIENT = int(sys.argv[2]) if len(sys.argv) > 2 else 20
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECEIPT = {"document": "receipt", "type": "income", "tax_system": "general",
           "items": [{"article": "1", "name": "Хлеб", "price": "46.00", "quantity": "1",
                      "tax": "vat10"}],
           "payments": {"cash": "46.00"}}


def wait_for(predicate, seconds=15):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit("bench_gateway: timed out")
        time.sleep(0.01)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


class Sim:
    def __init__(self, folder):
        log = os.path.join(folder, "kktsim.log")
        self.process = subprocess.Popen([os.path.join(BUILD, "sim", "kktsim"), "--listen",
                                         "127.0.0.1:0", "--registered", "--quiet"],
                                        stdout=open(log, "w"), stderr=subprocess.STDOUT)
        wait_for(lambda: "listening on" in open(log).read())
        self.port = int(re.search(r"127\.0\.0\.1:(\d+)", open(log).read()).group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait(60)


class Gateway:
    """A gateway in front of the kktsim, its database in state_dir."""

    def __init__(self, folder, sim_port, state_dir):
        os.makedirs(folder, exist_ok=True)
        self.token = secrets.token_hex(32)
        token_path = os.path.join(folder, "token")
        with open(token_path, "w") as file:
            file.write(self.token)
        os.chmod(token_path, 0o600)
        with open(os.path.join(folder, "registers.conf"), "w") as file:
            file.write("tcp:127.0.0.1:%d name=shop\n" % sim_port)
        self.err = os.path.join(folder, "gateway.err")
        self.process = subprocess.Popen(
            [os.path.join(BUILD, "gateway", "quorvan-gateway"), "--registers",
             os.path.join(folder, "registers.conf"), "--token-file", token_path, "--state-dir",
             state_dir, "--listen", "127.0.0.1:0"],
            stderr=open(self.err, "w"), env=dict(os.environ, QUORVAN_LOG="stderr"))
        wait_for(lambda: "serving" in open(self.err).read())
        self.port = int(re.search(r"127\.0\.0\.1:(\d+)/v1/", open(self.err).read()).group(1))

    def request(self, method, path, body=None, headers=None, connection=None):
        """On the client's kept-alive connection, or on one of its own."""
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        sent = dict(headers or {}, Authorization="Bearer " + self.token)
        connection.request(method, path, body=body, headers=sent)
        response = connection.getresponse()
        data = json.loads(response.read())
        if own:
            connection.close()
        return response.status, data

    def receipt(self, document, connection=None):
        status, task = self.request("POST", "/v1/registers/shop/receipts", document,
                                    {"Idempotency-Key": str(uuid.uuid4())}, connection)
        assert status == 202, task
        while task["state"] in ("queued", "sending"):
            status, task = self.request("GET", "/v1/tasks/%s?wait=30" % task["id"],
                                        connection=connection)
        assert task["state"] == "done", task

    def client(self, document):
        """A client that keeps its connection, as shop software does."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        return lambda: self.receipt(document, connection)

    def envelopes(self):
        """The request envelopes of a receipt, and of the status read before it (the identity
        is read once a connection), as the gateway wrote them into its log."""
        self.receipt(json.dumps(RECEIPT).encode())
        found = {}
        for line in open(self.err, encoding="utf-8"):
            command = re.search(r">> Send data: .*<Command>(\d+)</Command>", line)
            if command and command.group(1) not in found:
                text = line.split(">> Send data: ", 1)[1].rstrip("\n")
                found[command.group(1)] = text.replace("\\n", "\n").encode()
        if not {"32", "2", "8"} <= set(found):
            raise SystemExit("bench_gateway: no receipt in the gateway's log")
        return found["8"], [found["2"], found["8"]]

    def stop(self):
        self.process.terminate()
        self.process.wait(60)


def raw_client(port, envelopes):
    """Sends the envelopes one after another on one connection, each with a fresh RequestId."""
    connection = socket.create_connection(("127.0.0.1", port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send():
        for envelope in envelopes:
            request = re.sub(rb"<RequestId>[^<]*</RequestId>",
                             b"<RequestId>{%s}</RequestId>" % str(uuid.uuid4()).encode(),
                             envelope)
            connection.sendall(request)
            answer = b""
            while b"</ArmResponse>" not in answer:
                part = connection.recv(65536)
                if not part:
                    raise SystemExit("bench_gateway: kktsim closed the connection")
                answer += part
            assert b"<Result>0</Result>" in answer, answer[:300]

    return send


def run(name, clients, per_client, make_sender):
    """Each client sends per_client receipts one after another; all clients at once."""
    times = []
    lock = threading.Lock()
    senders = [make_sender() for _ in range(clients)]
    barrier = threading.Barrier(clients + 1)

    def client(send):
        barrier.wait()
        own = []
        for _ in range(per_client):
            start = time.perf_counter()
            send()
            own.append(time.perf_counter() - start)
        with lock:
            times.extend(own)

    threads = [threading.Thread(target=client, args=(sender,)) for sender in senders]
    for thread in threads:
        thread.start()
    barrier.wait()
    start = time.perf_counter()
    for thread in threads:
        thread.join()
    wall = time.perf_counter() - start
    row = {"name": name, "clients": clients, "receipts": len(times), "per_second": len(times) / wall,
           "median_ms": statistics.median(times) * 1000, "p99_ms": percentile(times, 0.99) * 1000}
    print("  %-14s %3d clients %5d receipts  %8.1f receipts/s  median %8.2f ms  p99 %8.2f ms"
          % (name, clients, row["receipts"], row["per_second"], row["median_ms"], row["p99_ms"]))
    sys.stdout.flush()
    return row


def main():
    folder = tempfile.mkdtemp(prefix="bench-gateway-")
    # A second gateway with its database in memory (tmpfs): its cost without the disk's syncs.
    memory = tempfile.mkdtemp(prefix="bench-gateway-", dir="/dev/shm") \
        if os.path.isdir("/dev/shm") else None
    sim = Sim(folder)
    gateway = Gateway(os.path.join(folder, "disk"), sim.port, os.path.join(folder, "state"))
    in_memory = Gateway(os.path.join(folder, "memory"), sim.port, memory) if memory else None
    try:
        status, opened = gateway.request("POST", "/v1/registers/shop/shift/open", b"{}",
                                         {"Idempotency-Key": "open"})
        assert status == 202, opened
        receipt_only, settled = gateway.envelopes()
        document = json.dumps(RECEIPT).encode()
        document_path = os.path.join(folder, "receipt.json")
        with open(document_path, "wb") as file:
            file.write(document)
        cli = os.path.join(BUILD, "cli", "quorvan-cli")
        cli_env = dict(os.environ, QUORVAN_DATA_DIR=os.path.join(folder, "cli"))
        cli_failures = []

        def cli_sender():
            def send():
                # Clients that do not wait for each other: a baseline another client's receipt
                # moved leaves the outcome to be settled (exit 2), which is counted.
                done = subprocess.run([cli, "--tcp", "127.0.0.1:%d" % sim.port, "--yes",
                                       "receipt", document_path], env=cli_env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if done.returncode != 0:
                    cli_failures.append(done.returncode)
            return send

        cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                    if line.startswith("model name")), platform.processor())
        print("receipts to one kktsim on %s (%s, %d cores), each client one receipt after "
              "another" % (platform.node(), cpu, os.cpu_count()))
        rows = []
        for clients in (1, 50):
            count = PER_CLIENT * 10 if clients == 1 else PER_CLIENT
            rows.append(run("raw socket", clients, count,
                            lambda: raw_client(sim.port, [receipt_only])))
            rows.append(run("raw 2 requests", clients, count,
                            lambda: raw_client(sim.port, settled)))
            rows.append(run("gateway", clients, count, lambda: gateway.client(document)))
            if in_memory:
                rows.append(run("gateway tmpfs", clients, count,
                                lambda: in_memory.client(document)))
            rows.append(run("quorvan-cli", clients, max(2, count // 10), cli_sender))
            if cli_failures:
                print("    of them %d not told by their answer (exit %s): the clients' "
                      "receipts crossed" % (len(cli_failures), sorted(set(cli_failures))))
                cli_failures.clear()

        def median(name):
            return next(row["median_ms"] for row in rows
                        if row["name"] == name and row["clients"] == 1)

        for name in ("gateway", "gateway tmpfs"):
            if any(row["name"] == name for row in rows):
                print("%s's own cost per receipt, one client, at the median: %.2f ms beyond the "
                      "raw receipt exchange, %.2f ms beyond the two exchanges it makes (the "
                      "status before the receipt)"
                      % (name, median(name) - median("raw socket"),
                         median(name) - median("raw 2 requests")))
    finally:
        for process in (gateway, in_memory, sim):
            if process:
                process.stop()
        shutil.rmtree(folder, ignore_errors=True)
        if memory:
            shutil.rmtree(memory, ignore_errors=True)


if __name__ == "__main__":
    main()
