#!/usr/bin/env python3
"""quarrow_invoke runs one command through the real dispatcher and command table, without a window.

    python3 tests/commands/quarrow_invoke_test.py build/quarrow_invoke
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

BINARY = None


def invoke(*arguments, stdin=""):
    run = subprocess.run([BINARY, *arguments], input=stdin.encode(), capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


class SeedCommand(unittest.TestCase):
    def test_answers_a_fresh_seed_each_call(self):
        seeds = []
        for payload in ("", "{}", '{"ignored": [1, 2, 3]}'):
            with self.subTest(payload=payload):
                code, out, err = invoke("generate_audit_selection_seed", stdin=payload)
                self.assertEqual(code, 0, err)
                self.assertRegex(out, r'^"[0-9a-f]{64}"\n$')
                seeds.append(out)
        self.assertEqual(len(set(seeds)), len(seeds))

    def test_takes_the_stand_ins_of_the_test_builds(self):
        with tempfile.TemporaryDirectory() as folder:
            environment = os.path.join(folder, "environment.json")
            dialogs = os.path.join(folder, "dialogs.json")
            with open(environment, "w") as f:
                json.dump({"ZELVIK_PAPERS_ROOT": "/tmp/papers"}, f)
            with open(dialogs, "w") as f:
                json.dump(["/tmp/ledger.xlsx", None], f)
            code, out, err = invoke(
                "--now=2025-02-28T10:15:00Z",
                "--environment=" + environment,
                "--dialog-script=" + dialogs,
                "--store-root=" + folder,
                "generate_audit_selection_seed",
            )
        self.assertEqual(code, 0, err)
        self.assertRegex(out, r'^"[0-9a-f]{64}"\n$')


class StoreRoot(unittest.TestCase):
    def test_answers_an_engagement_never_saved_as_the_program_does(self):
        """An import for an engagement with no path is refused for want of one, not for its place."""
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "gl.json")
            with open(source, "w") as f:
                f.write("{}")
            details = {"entityName": "Acme Ltd", "financialYearEnd": "2025-02-28", "engagementReference": "R",
                       "preparer": "P", "reviewer": None, "overallMateriality": "100",
                       "performanceMateriality": "75"}
            code, out, err = invoke("--store-root=" + folder, "create_audit_engagement",
                                    stdin=json.dumps({"engagementId": "acme-1", "details": details}))
            self.assertEqual(code, 0, err)
            arguments = {"engagement": json.loads(out), "engagementPath": "", "path": source, "actor": "ann",
                         "answers": {}}
            code, out, err = invoke("--store-root=" + folder, "import_engagement_ledger", stdin=json.dumps(arguments))
        self.assertEqual(code, 1, err)
        self.assertEqual(json.loads(out)["code"], "AUDIT_ENGAGEMENT_PATH_MISSING", out)


class Refusals(unittest.TestCase):
    """The shell's own texts, as JSON strings, with a non-zero exit."""

    CASES = [
        ("unknown command", "drop_all_tables", "{}", "Command drop_all_tables not allowed by ACL"),
        ("name in another case", "Generate_audit_selection_seed", "{}",
         "Command Generate_audit_selection_seed not allowed by ACL"),
        ("payload that is not JSON", "generate_audit_selection_seed", '{"a":',
         "invalid payload for command `generate_audit_selection_seed`: EOF while parsing a value at line 1 column 5"),
    ]

    def test_answers_with_the_shells_text(self):
        for name, command, payload, text in self.CASES:
            with self.subTest(name):
                code, out, err = invoke(command, stdin=payload)
                self.assertEqual(code, 1, err)
                self.assertEqual(out, json.dumps(text) + "\n")


class Usage(unittest.TestCase):
    CASES = [
        ("no command", [], "no command named"),
        ("two commands", ["generate_audit_selection_seed", "save_gl_template"], "unexpected argument save_gl_template"),
        ("unknown option", ["--verbose", "generate_audit_selection_seed"], "unexpected argument --verbose"),
        ("missing dialog script", ["--dialog-script=/nonexistent/dialogs.json", "generate_audit_selection_seed"],
         "cannot read /nonexistent/dialogs.json"),
        ("time without offset", ["--now=2025-02-28T10:15:00", "generate_audit_selection_seed"],
         "the time is not an RFC 3339 date and time: premature end of input"),
        ("missing store root", ["--store-root=/nonexistent/folder", "generate_audit_selection_seed"],
         "the store root is not a folder: /nonexistent/folder"),
    ]

    def test_stops_before_any_call(self):
        for name, arguments, message in self.CASES:
            with self.subTest(name):
                code, out, err = invoke(*arguments)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertIn("quarrow_invoke: " + message, err)


class Help(unittest.TestCase):
    REGISTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "commands", "commands.json")

    def test_lists_every_command_with_its_argument_keys(self):
        with open(self.REGISTRY) as f:
            commands = json.load(f)["commands"]
        code, out, err = invoke("--help")
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("usage: quarrow_invoke "), out)
        for option in ("--dialog-script=FILE", "--now=TIME", "--environment=FILE", "--store-root=DIR"):
            self.assertIn(option, out)
        lines = out.splitlines()
        for command in commands:
            with self.subTest(command["name"]):
                [row] = [i for i, line in enumerate(lines) if re.match(r"^  %s(  |$)" % command["name"], line)]
                keys = re.findall(r"(\w+) \(", lines[row + 1])
                self.assertEqual(keys, [a["key"] for a in command["arguments"]])
        self.assertRegex(out, r"\n  generate_audit_selection_seed\n")  # built: no remark
        self.assertRegex(out, r"\n  save_gl_template\n")

    def test_says_which_files_the_store_root_keeps_inside(self):
        # A workbook named in the arguments is read wherever it lies: the help must not promise more.
        _, out, _ = invoke("--help")
        text = " ".join(out.split())
        self.assertIn("keeps every file the command writes, and every engagement, ledger or client paper file it "
                      "opens, inside DIR", text)
        self.assertIn("a workbook, interchange file, code list or trial balance named in the arguments or chosen "
                      "in a dialog is read where it lies", text)

    def test_wins_over_a_command_name(self):
        code, out, _ = invoke("generate_audit_selection_seed", "--help")
        self.assertEqual(code, 0)
        self.assertNotRegex(out, r'^"[0-9a-f]{64}"')


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
