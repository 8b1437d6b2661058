"""What quorvan-gateway promises its clients: every real response of each state and error
checked against the OpenAPI document's schema for it (python3-jsonschema), and /metrics as
promtool reads it."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import unittest

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gatewaytest import SOURCE_DIR, Gateway, KktSim, folder, receipt  # noqa: E402


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Contract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = folder()
        # The second receipt is refused, the third never answered nor carried out, the fourth
        # carried out with its answer lost; the first text is never answered.
        cls.sim = KktSim(cls.folder, ["--fault", "error:8@2:21", "--fault", "silent:8@3",
                                      "--fault", "lost:8@4", "--fault", "silent:30@1"])
        cls.down_port = free_port()
        cls.gateway = Gateway(cls.folder, [("shop", cls.sim.port), ("down", cls.down_port)],
                              arguments=["--timeout", "2"])
        with open(os.path.join(SOURCE_DIR, "gateway", "openapi.json"), encoding="utf-8") as file:
            cls.document = json.load(file)
        cls.checked = []

    @classmethod
    def tearDownClass(cls):
        cls.gateway.stop()
        cls.sim.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def check(self, method, template, status, response, body):
        """The body against the document's schema of that path, method and status."""
        operation = self.document["paths"][template][method.lower()]
        self.assertIn(str(status), operation["responses"], (method, template, body))
        content = operation["responses"][str(status)]["content"]
        media = response.getheader("Content-Type").split(";")[0]
        self.assertIn(media, content)
        schema = content[media]["schema"]
        resolver = jsonschema.RefResolver.from_schema(self.document)
        jsonschema.Draft202012Validator(schema, resolver=resolver).validate(body)
        self.checked.append((method, template, status))

    def call(self, method, path, template, status, body=None, headers=None, token=True):
        code, response, answer = self.gateway.request(method, path, body, headers, token)
        self.assertEqual(code, status, answer)
        self.check(method, template, code, response, answer)
        return answer

    def post(self, register, operation, document, key, status=202):
        return self.call("POST", "/v1/registers/%s/%s" % (register, operation),
                         "/v1/registers/{name}/" + operation, status, document,
                         {"Idempotency-Key": key})

    def finished(self, task):
        ended = self.gateway.wait_task(task["id"])
        _, response, _ = self.gateway.request("GET", "/v1/tasks/" + task["id"])
        self.check("GET", "/v1/tasks/{id}", 200, response, ended)
        return ended

    def test_responses_follow_the_document(self):
        _, response, served = self.gateway.request("GET", "/v1/openapi.json")
        self.assertEqual(served, self.document)
        self.check("GET", "/v1/openapi.json", 200, response, served)
        self.call("GET", "/v1/health", "/v1/health", 200, token=None)
        self.call("GET", "/v1/registers", "/v1/registers", 200)
        self.call("GET", "/v1/registers/shop/status", "/v1/registers/{name}/status", 200)
        self.call("GET", "/v1/registers/shop/counters", "/v1/registers/{name}/counters", 200)
        self.call("GET", "/v1/registers/down/status", "/v1/registers/{name}/status", 503)

        opened = self.finished(self.post("shop", "shift/open", {"cashier": "Сидорова"}, "o"))
        self.assertEqual(opened["state"], "done")
        states = {}
        for n, key in enumerate(["made", "refused", "dropped", "lost"]):
            task = self.post("shop", "receipts", receipt("%d.00" % (n + 1)), key)
            states[key] = self.finished(task)
        self.assertEqual(states["made"]["state"], "done")
        self.assertEqual(states["refused"]["state"], "refused")
        self.assertEqual(states["refused"]["error"]["code"], 21)
        self.assertEqual(states["dropped"]["state"], "not_made")
        self.assertEqual(states["lost"]["state"], "done")
        self.assertEqual(states["lost"]["result"],
                         {"settled": True, "fiscal_document_number": 4,
                          "fn_factory_number": states["made"]["result"]["fn_factory_number"]})
        self.finished(self.post("shop", "cash-in", {"sum": 150000}, "cash"))
        # Non-fiscal text without an answer is not settled: it stays unknown.
        unanswered = self.finished(self.post("shop", "text", {"text": "Добро пожаловать"}, "t"))
        self.assertEqual(unanswered["state"], "unknown")

        # A register that cannot be reached keeps its task queued until it is taken back.
        queued = self.post("down", "x-report", None, "down-x")
        self.assertEqual(queued["state"], "queued")
        canceled = self.call("DELETE", "/v1/tasks/" + queued["id"], "/v1/tasks/{id}", 200)
        self.assertEqual(canceled["state"], "canceled")
        self.call("DELETE", "/v1/tasks/" + queued["id"], "/v1/tasks/{id}", 409)
        self.call("GET", "/v1/tasks?register=shop&limit=3", "/v1/tasks", 200)
        listed = self.call("GET", "/v1/tasks", "/v1/tasks", 200)
        ids = {task["id"] for task in listed["tasks"]}
        self.assertLessEqual({task["id"] for task in states.values()} | {queued["id"]}, ids)
        self.assertIn(unanswered["id"], ids)

        self.post("shop", "receipts", receipt("7.00"), "made", 422)
        self.post("shop", "cash-out", {"sum": 1.5}, "float", 422)
        self.post("shop", "receipts", "{", "broken", 400)
        self.post("shop", "receipts", b"{" + b" " * (1024 * 1024 + 1) + b"}", "big", 413)
        self.post("nowhere", "receipts", receipt(), "nowhere", 404)
        self.call("GET", "/v1/tasks?state=lost", "/v1/tasks", 400)
        self.call("GET", "/v1/tasks/none", "/v1/tasks/{id}", 404)
        self.call("GET", "/v1/tasks/none?wait=600", "/v1/tasks/{id}", 400)
        self.call("GET", "/v1/registers", "/v1/registers", 401, token="Bearer wrong")
        # Each status the document gives, and each state a task ends in, was met.
        self.assertEqual({status for _, _, status in self.checked},
                         {200, 202, 400, 401, 404, 409, 413, 422, 503})
        seen = {task["state"] for task in listed["tasks"]}
        self.assertEqual(seen, {"done", "refused", "not_made", "unknown", "canceled"})

    def test_metrics_as_promtool_reads_them(self):
        status, _, text = self.gateway.request("GET", "/metrics")
        self.assertEqual(status, 200)
        lint = subprocess.run(["promtool", "check", "metrics"], input=text.encode(),
                              capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        self.assertRegex(text, r"(?m)^# TYPE quorvan_gateway_task_done_seconds histogram$")
        self.assertRegex(text, r'(?m)^quorvan_gateway_register_up\{register="down"\} 0$')
        self.assertRegex(text, r'(?m)^quorvan_gateway_queue_depth\{register="down"\} 0$')

        # A task done moves the counter and the histogram by one; a queued one the depth.
        def value(series):
            found = re.search(r"(?m)^%s (\S+)$" % re.escape(series), text)
            return float(found.group(1)) if found else 0.0

        done = 'quorvan_gateway_tasks_total{register="shop",state="done"}'
        count = 'quorvan_gateway_task_done_seconds_count{register="shop"}'
        before = (value(done), value(count))
        task = self.gateway.post("shop", "x-report", {}, "metrics-x")[2]
        self.assertEqual(self.gateway.wait_task(task["id"])["state"], "done")
        waiting = self.gateway.post("down", "x-report", {}, "metrics-down")[2]
        _, _, text = self.gateway.request("GET", "/metrics")
        self.gateway.request("DELETE", "/v1/tasks/" + waiting["id"])
        self.assertEqual((value(done), value(count)), (before[0] + 1, before[1] + 1))
        self.assertEqual(value('quorvan_gateway_queue_depth{register="down"}'), 1)
        self.assertEqual(value('quorvan_gateway_register_up{register="shop"}'), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
