#!/usr/bin/env python3
"""Carries a small ledger from scan to a finalised, reopened and revised run, one command at a time,
through quarrow_invoke.

    python3 examples/road/run.py [QUARROW_INVOKE] [--keep DIR]

QUARROW_INVOKE defaults to build/quarrow_invoke. The steps are the NN-name.json files of this folder,
in order: each is the JSON object the command reads. A string "$ledger" stands for the ledger's
path; a string "$step.reply.a.b" for a member of an earlier step's reply, "$step.args.a.b" for one
of its arguments (list elements by number). Each reply is written to DIR/NN-name.reply.json; without
--keep, DIR is a scratch folder removed at the end. Exits non-zero at the first step that fails.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
STEP = re.compile(r"^(\d\d)-([a-z-]+)\.json$")
# Which command each step calls.
COMMANDS = {
    "scan": "scan_audit_workbook_path",
    "layout": "propose_audit_layout",
    "import": "run_audit_import_from_file",
    "create": "create_audit_project",
    "accept": "accept_audit_import",
    "build": "build_audit_population",
    "configure": "configure_audit_risk_and_plan",
    "preview": "preview_audit_selection",
    "finalise": "finalise_audit_selection",
    "reopen": "reopen_audit_project",
    "configure-again": "configure_audit_risk_and_plan",
    "preview-again": "preview_audit_selection",
    "revise": "revise_audit_selection",
}
NOW = "2025-01-15T10:00:00Z"


def resolve(value, ledger, done):
    """The value with every reference replaced by what it names."""
    if isinstance(value, dict):
        return {key: resolve(member, ledger, done) for key, member in value.items()}
    if isinstance(value, list):
        return [resolve(element, ledger, done) for element in value]
    if isinstance(value, str) and value.startswith("$"):
        if value == "$ledger":
            return ledger
        step, *path = value[1:].split(".")
        found = done[step]
        for part in path:
            found = found[int(part)] if isinstance(found, list) else found[part]
        return found
    return value


def run(binary, folder):
    ledger = os.path.join(folder, "ledger.xlsx")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_ledger.py"), ledger], check=True)
    done = {}
    steps = sorted(name for name in os.listdir(HERE) if STEP.match(name))
    for name in steps:
        step = STEP.match(name).group(2)
        with open(os.path.join(HERE, name)) as f:
            arguments = resolve(json.load(f), ledger, done)
        call = subprocess.run(
            [binary, "--now=" + NOW, "--store-root=" + folder, COMMANDS[step]],
            input=json.dumps(arguments).encode(),
            capture_output=True,
            timeout=120,
        )
        out = call.stdout.decode()
        if call.returncode != 0:
            sys.exit("%s: %s failed (%d): %s%s" % (name, COMMANDS[step], call.returncode, out, call.stderr.decode()))
        reply = json.loads(out)
        with open(os.path.join(folder, name.replace(".json", ".reply.json")), "w") as f:
            json.dump(reply, f, indent=1)
        done[step] = {"args": arguments, "reply": reply}
        if isinstance(reply, dict) and reply.get("validationIssues"):
            sys.exit("%s: %s" % (name, json.dumps(reply["validationIssues"])))
        summary = reply["project"]["status"] if isinstance(reply, dict) and "project" in reply else "ok"
        print("%-24s %-32s %s" % (name, COMMANDS[step], summary))
    return done


def main():
    arguments = sys.argv[1:]
    keep = None
    if "--keep" in arguments:
        at = arguments.index("--keep")
        keep = os.path.abspath(arguments[at + 1])
        del arguments[at : at + 2]
    binary = os.path.abspath(arguments[0] if arguments else os.path.join(ROOT, "build", "quarrow_invoke"))
    if keep:
        os.makedirs(keep, exist_ok=True)
        done = run(binary, keep)
    else:
        with tempfile.TemporaryDirectory() as folder:
            done = run(binary, os.path.realpath(folder))
    project = done["revise"]["reply"]["project"]
    runs = [snapshot["sampleRun"]["runId"] for snapshot in project["finalisedSnapshots"]]
    if project["status"] != "finalised" or runs != ["run-1", "run-2"]:
        sys.exit("the road ends in %s with runs %s" % (project["status"], runs))
    print("finalised, reopened and revised: runs %s" % ", ".join(runs))


if __name__ == "__main__":
    main()
