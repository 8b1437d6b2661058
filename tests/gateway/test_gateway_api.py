"""quorvan-gateway's API against a real kktsim: many clients on one register, one key sent by
many clients at once, and the requests that must be refused with nothing sent."""

import os
import shutil
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gatewaytest import Gateway, KktSim, folder, receipt  # noqa: E402

PROBLEM_KEYS = {"type", "title", "status", "detail"}


def last_document(gateway, register="shop"):
    status, _, answer = gateway.request("GET", "/v1/registers/%s/status" % register)
    assert status == 200, answer
    return int(answer["status"]["FNStatus"]["LastDocNumber"])


class OneRegister(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = folder()
        cls.sim = KktSim(cls.folder)
        cls.gateway = Gateway(cls.folder, [("shop", cls.sim.port)])
        status, _, task = cls.gateway.post("shop", "shift/open", {"cashier": "Петров"}, "open")
        assert status == 202, task
        assert cls.gateway.wait_task(task["id"])["state"] == "done"

    @classmethod
    def tearDownClass(cls):
        cls.gateway.stop()
        cls.sim.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_fifty_clients_twenty_receipts_each(self):
        first = last_document(self.gateway) + 1
        sent_before = self.sim.count("EXTCMD_POS_RECEIPT")
        results = {}
        failures = []

        def client(number):
            try:
                ids = []
                for n in range(20):
                    key = "client-%d-receipt-%d" % (number, n)
                    status, _, task = self.gateway.post(
                        "shop", "receipts", receipt("%d.%02d" % (number + 1, n)), key)
                    if status != 202:
                        failures.append((key, status, task))
                        return
                    ids.append(task["id"])
                results[number] = ids
            except Exception as error:  # the thread's failure is the test's
                failures.append((number, repr(error)))

        threads = [threading.Thread(target=client, args=(n,)) for n in range(50)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        ids = [task_id for number in sorted(results) for task_id in results[number]]
        self.assertEqual(len(set(ids)), 1000)
        numbers = []
        for task_id in ids:
            task = self.gateway.wait_task(task_id, 120)
            self.assertEqual(task["state"], "done", task)
            numbers.append(task["result"]["fiscal_document_number"])
        # Each its own document, the register's numbers one after another, none skipped.
        self.assertEqual(sorted(numbers), list(range(first, first + 1000)))
        self.assertEqual(last_document(self.gateway), first + 999)
        self.assertEqual(self.sim.count("EXTCMD_POS_RECEIPT") - sent_before, 1000)
        # A client's own receipts went out in the order it sent them.
        by_task = dict(zip(ids, numbers))
        for number in results:
            own = [by_task[task_id] for task_id in results[number]]
            self.assertEqual(own, sorted(own))

    def test_ten_clients_one_key_make_one_document(self):
        before = last_document(self.gateway)
        sent_before = self.sim.count("EXTCMD_POS_RECEIPT")
        answers = []
        document = receipt("55.00")

        def client():
            answers.append(self.gateway.post("shop", "receipts", document, "the-same-key"))

        threads = [threading.Thread(target=client) for _ in range(10)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([status for status, _, _ in answers], [202] * 10)
        ids = {task["id"] for _, _, task in answers}
        self.assertEqual(len(ids), 1)
        task = self.gateway.wait_task(ids.pop())
        self.assertEqual(task["state"], "done")
        self.assertEqual(task["result"]["fiscal_document_number"], before + 1)
        self.assertEqual(last_document(self.gateway), before + 1)
        self.assertEqual(self.sim.count("EXTCMD_POS_RECEIPT") - sent_before, 1)
        # Later, the key still names that task, and another body under it is refused.
        status, headers, again = self.gateway.post("shop", "receipts", document, "the-same-key")
        self.assertEqual((status, again["id"], again["state"]), (202, task["id"], "done"))
        self.assertEqual(headers.getheader("Idempotent-Replayed"), "true")
        status, _, problem = self.gateway.post("shop", "receipts", receipt("56.00"),
                                               "the-same-key")
        self.assertEqual(status, 422)
        self.assertIn(task["id"], problem["detail"])
        self.assertEqual(last_document(self.gateway), before + 1)

    def test_refused_requests_send_nothing(self):
        token = self.gateway.token
        big = b'{"document": "receipt", "header": "' + b"x" * (2 * 1024 * 1024) + b'"}'
        table = [
            # name, method, path, body, headers, token, status, JSON path of the field
            ("a float sum", "POST", "/v1/registers/shop/cash-in", '{"sum": 100.5}',
             {"Idempotency-Key": "float"}, True, 422, "$.sum"),
            ("a float price", "POST", "/v1/registers/shop/receipts",
             '{"document": "receipt", "type": "income", "tax_system": "general", "items": '
             '[{"article": "1", "name": "A", "price": 12.5, "quantity": "1", "tax": "vat18"}], '
             '"payments": {"cash": "12.50"}}',
             {"Idempotency-Key": "float-price"}, True, 422, "$.items[0].price"),
            ("2 MB", "POST", "/v1/registers/shop/receipts", big,
             {"Idempotency-Key": "big"}, True, 413, None),
            ("invalid JSON", "POST", "/v1/registers/shop/receipts", '{"document": "receipt",',
             {"Idempotency-Key": "broken"}, True, 400, "$"),
            ("an unknown register", "POST", "/v1/registers/elsewhere/receipts",
             receipt(), {"Idempotency-Key": "elsewhere"}, True, 404, None),
            ("a wrong token", "POST", "/v1/registers/shop/receipts", receipt(),
             {"Idempotency-Key": "wrong-token"}, "Bearer " + "0" * 64, 401, None),
            ("no token", "GET", "/v1/tasks", None, {}, None, 401, None),
            ("a path with ..", "POST", "/v1/registers/shop/../shop/receipts", receipt(),
             {"Idempotency-Key": "dots"}, True, 400, None),
            ("no Idempotency-Key", "POST", "/v1/registers/shop/receipts", receipt(), {}, True,
             400, None),
            ("an unknown field", "POST", "/v1/registers/shop/shift/close", '{"z_reprot": true}',
             {"Idempotency-Key": "typo"}, True, 422, "$.z_reprot"),
            ("an unknown task", "GET", "/v1/tasks/none", None, {}, True, 404, None),
        ]
        sent_before = len(self.sim.text().splitlines())
        for name, method, path, body, headers, use_token, status, field in table:
            with self.subTest(name):
                code, response, problem = self.gateway.request(method, path, body, headers,
                                                               use_token)
                self.assertEqual(code, status, problem)
                self.assertEqual(response.getheader("Content-Type"), "application/problem+json")
                self.assertTrue(PROBLEM_KEYS <= set(problem), problem)
                self.assertEqual(problem["status"], status)
                if field:
                    self.assertEqual(problem["path"], field)
        # The register saw none of them.
        self.assertEqual(len(self.sim.text().splitlines()), sent_before)
        # The refusals of the token are in the log, the token never.
        log = self.gateway.errors()
        self.assertIn("401 POST /v1/registers/shop/receipts", log)
        self.assertIn("a wrong token", log)
        self.assertNotIn("0" * 64, log)
        self.assertNotIn(token, log)

    def test_only_a_queued_task_is_canceled(self):
        status, _, task = self.gateway.post("shop", "x-report", {}, "x-report-1")
        self.assertEqual(status, 202)
        done = self.gateway.wait_task(task["id"])
        self.assertEqual(done["state"], "done")
        status, _, problem = self.gateway.request("DELETE", "/v1/tasks/" + task["id"])
        self.assertEqual(status, 409)
        self.assertIn("done", problem["detail"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
