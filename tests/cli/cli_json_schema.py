#!/usr/bin/env python3
"""Every quorvan-cli command's --json document, and its error object, against
docs/quorvan-cli.schema.json, with kktsim as the register.

usage: cli_json_schema.py SOURCE_DIR BUILD_DIR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema

source_dir, build_dir = sys.argv[1], sys.argv[2]
cli = os.path.join(build_dir, "cli", "quorvan-cli")
kktsim = os.path.join(build_dir, "sim", "kktsim")
with open(os.path.join(source_dir, "docs", "quorvan-cli.schema.json"), encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
failures = []


def errors_of(document, definition=None):
    """The schema's complaints about a document: against one definition, or the root, which
    picks the definition by the document's "command"."""
    root = schema if definition is None else {"$ref": "#/$defs/" + definition,
                                              "$defs": schema["$defs"]}
    return ["%s at %s" % (error.message, "/".join(map(str, error.path)))
            for error in jsonschema.Draft202012Validator(root).iter_errors(document)]


def validate(document, definition, what):
    for error in errors_of(document, definition) + errors_of(document):
        failures.append("%s: %s" % (what, error))


def undescribed(node, path):
    """Every property of the schema says what it is."""
    if isinstance(node, dict):
        for name, value in (node.get("properties") or {}).items():
            if "description" not in value:
                failures.append("the schema's %s/%s has no description" % (path, name))
        for key, value in node.items():
            undescribed(value, path + "/" + key)
    elif isinstance(node, list):
        for n, value in enumerate(node):
            undescribed(value, "%s/%d" % (path, n))


undescribed(schema, "#")


def run(arguments, definition, exit_status=0):
    """Runs the CLI with --json; the document on stdout must match definition."""
    what = "quorvan-cli " + " ".join(arguments)
    env = dict(os.environ, QUORVAN_DATA_DIR=work)
    done = subprocess.run([cli] + arguments + ["--json"], capture_output=True, text=True,
                          env=env, stdin=subprocess.DEVNULL, timeout=120)
    if done.returncode != exit_status:
        failures.append("%s: exit status %d, not %d; stderr: %s"
                        % (what, done.returncode, exit_status, done.stderr.strip()))
        return None
    try:
        document = json.loads(done.stdout)
    except ValueError as error:
        failures.append("%s: stdout is not one JSON document (%s): %r" % (what, error, done.stdout))
        return None
    validate(document, definition, what)
    if exit_status != 0:
        # The line on stderr stays as without --json.
        lines = done.stderr.strip().splitlines()
        if len(lines) != 1 or not lines[0].startswith("quorvan-cli: "):
            failures.append("%s: stderr is not one failure line: %r" % (what, done.stderr))
    return document


with tempfile.TemporaryDirectory(prefix="quorvan-cli-json.") as work:
    sim = subprocess.Popen([kktsim, "--listen", "127.0.0.1:0", "--registered", "--quiet",
                            "--state", os.path.join(work, "kkt.json")],
                           stdout=subprocess.PIPE, text=True)
    try:
        first = sim.stdout.readline()
        port = re.search(r"listening on 127\.0\.0\.1:(\d+)", first).group(1)
        kkt = ["--tcp", "127.0.0.1:" + port]
        dump = os.path.join(work, "dump.json")
        image = os.path.join(work, "fw.bin")
        fleet = os.path.join(work, "fleet.txt")
        examples = os.path.join(source_dir, "docs", "examples")
        notice = os.path.join(work, "notice.txt")
        with open(notice, "w", encoding="utf-8") as f:
            f.write("Касса 2 закрыта на обед\n")
        network = os.path.join(work, "network.json")
        registration = os.path.join(work, "registration.json")
        with open(fleet, "w") as f:
            f.write("tcp:127.0.0.1:%s\n# nothing listens on port 1\ntcp:127.0.0.1:1\n" % port)

        # One register through a day, each command once at least.
        commands = [
            (["status"], "status", 0),
            (["counters"], "counters", 0),
            (["requisites"], "requisites", 0),
            (["time"], "time", 0),
            (["shift-open", "--yes"], "shift-open", 0),
            (["cash-in", "150.25", "--yes"], "cash-in", 0),
            (["cash-out", "50", "--yes"], "cash-out", 0),
            (["counters"], "counters", 0),
            (["x-report", "--yes"], "x-report", 0),
            (["receipt", os.path.join(examples, "receipt.json"), "--yes"], "receipt", 0),
            (["correction", os.path.join(examples, "correction.json"), "--yes"], "correction", 0),
            (["settlement-report"], "settlement-report", 0),
            (["document", "3"], "document", 0),
            (["repeat-last"], "repeat-last", 0),
            (["text", notice], "text", 0),
            (["drawer", "open", "--yes"], "drawer", 0),
            (["display", "Добро пожаловать"], "display", 0),
            (["settings-get", "network"], "settings-get", 0),
            (["shift-close", "--yes"], "shift-close", 0),
            (["time-set", "01-02-2027 10:30", "--yes"], "time-set", 0),
            # A month on: the OFD has confirmed the documents.
            (["ofd-confirmation", "3"], "ofd-confirmation", 0),
            (["registration-report", "1"], "registration-report", 0),
            (["settings-dump", dump], "settings-dump", 0),
            (["settings-restore", dump, "--yes"], "settings-restore", 0),
            (["firmware-download", image], "firmware-download", 0),
            (["firmware-upload", image, "--yes"], "firmware-upload", 0),
        ]
        documents = {}
        for arguments, definition, status in commands:
            documents[definition] = run(kkt + arguments, definition, status)
        documents["fleet"] = run(["fleet", fleet], "fleet", 2)
        # The register's own dump as the profile: each register's drift, empty.
        run(["fleet", fleet, "--profile", dump], "fleet", 2)
        run(kkt + ["settings-restore", "--only-drifted", "--profile", dump, "--yes"],
            "settings-restore", 0)

        # Settings of one kind and the registration: what the read prints is what the write
        # takes.
        with open(network, "w", encoding="utf-8") as f:
            json.dump(dict(documents["settings-get"] or {}, fields={"Dns2": "1.1.1.1"}), f)
        documents["settings-set"] = run(kkt + ["settings-set", "network", network, "--yes"],
                                        "settings-set")
        documents["registration"] = run(kkt + ["registration"], "registration")
        with open(registration, "w", encoding="utf-8") as f:
            json.dump(dict(documents["registration"] or {}, Reason=3, Address="г. Тверь"), f,
                      ensure_ascii=False)
        documents["register"] = run(kkt + ["register", registration, "--yes"], "register")

        # Typed, not text: values the register's own answers fix.
        counters = documents.get("counters") or {}
        if counters.get("CashDrawerSumCash") != 100.25:
            failures.append("counters: CashDrawerSumCash is %r, not 100.25"
                            % counters.get("CashDrawerSumCash"))
        status = run(kkt + ["status"], "status")
        if status and status["FNStatus"]["ShiftState"] != 0:
            failures.append("status after shift-close: ShiftState %r" % status["FNStatus"]["ShiftState"])
        if (documents.get("time-set") or {}).get("DateTime", "")[:19] != "2027-02-01T10:30:00":
            failures.append("time-set: %r" % documents.get("time-set"))

        # Failures: a refusal, bad usage, nothing listening.
        # The shift is closed: the register's error 20.
        refusal = run(kkt + ["cash-out", "10", "--yes"], "error", 1)
        if refusal and (refusal["error"]["code"] != 20 or refusal["error"]["source"] != "KKT"):
            failures.append("refusal: %r, not the register's error 20 from KKT" % refusal)
        run(kkt + ["cash-in", "-5", "--yes"], "error", 64)
        run(kkt + ["settings-restore"], "error", 64)
        run(["--tcp", "127.0.0.1:1", "status"], "error", 2)

        # The last: no fiscal document after it.
        documents["fn-close"] = run(kkt + ["fn-close", "--yes"], "fn-close")
        # No replacement under way: where it stands, nothing sent.
        documents["fn-replace"] = run(kkt + ["fn-replace", "--status"], "fn-replace")
        if documents["fn-replace"] and documents["fn-replace"].get("state") != "none":
            failures.append("fn-replace --status: %r" % documents["fn-replace"])

        # A wrong document fails: the schema is no shape that anything matches.
        status = documents.get("status") or {}
        wrong = {
            "a status without its FN": {k: v for k, v in status.items() if k != "FNStatus"},
            "a status named counters": dict(status, command="counters"),
            "an unknown command": dict(status, command="reboot"),
            "no command": {k: v for k, v in status.items() if k != "command"},
            "another format version": dict(status, format_version=2),
            "a sum as text": dict(documents.get("cash-in") or {}, CashSumm="150.25"),
            "an error without its code": {"format_version": 1, "error": {"source": "usage"}},
        }
        for what, document in wrong.items():
            if not errors_of(document):
                failures.append("%s validates against the schema" % what)
        # The input documents: the examples pass, a wrong one fails.
        for kind in ("receipt", "correction"):
            with open(os.path.join(examples, kind + ".json"), encoding="utf-8") as f:
                example = json.load(f)
            for error in errors_of(example, kind + "-input"):
                failures.append("docs/examples/%s.json: %s" % (kind, error))
        with open(os.path.join(examples, "receipt.json"), encoding="utf-8") as f:
            receipt = json.load(f)
        bad_inputs = {
            # (JSON Schema takes 46.0 for an integer; the program itself refuses it.)
            "a float price": dict(receipt, items=[dict(receipt["items"][0], price=46.5)]),
            "a sum with three decimals": dict(receipt, total="186.001"),
            "an unknown field": dict(receipt, colour="red"),
            "no items": dict(receipt, items=[]),
            "an item without its tax": dict(
                receipt, items=[{k: v for k, v in receipt["items"][0].items() if k != "tax"}]),
        }
        for what, document in bad_inputs.items():
            if not errors_of(document, "receipt-input"):
                failures.append("a receipt with %s validates against receipt-input" % what)

        # Every command of the help has its schema and was run above.
        help_text = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
        listed = re.findall(r"^  ([a-z][a-z-]+)(?: |$)", help_text.split("Options:")[0], re.M)
        for command in listed:
            if command not in schema["$defs"]:
                failures.append("the schema lacks command %s" % command)
            if command not in documents:
                failures.append("command %s was not checked" % command)
        if len(listed) < 16:
            failures.append("the help lists only %s" % listed)
    finally:
        sim.terminate()
        sim.wait()

for failure in failures:
    print("FAIL: " + failure)
if failures:
    sys.exit(1)
print("PASS")
