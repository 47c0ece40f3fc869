"""quarrow_e2e --help prints its usage and exits, without a display and without opening a window.

Usage: quarrow_e2e_help_test.py QUARROW_E2E_BINARY
"""
import os
import subprocess
import sys
import unittest

BINARY = None


class Help(unittest.TestCase):
    def run_without_display(self, *args):
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=30, env=environment)

    def test_prints_its_usage_with_every_option(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                done = self.run_without_display(flag)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout.startswith("usage: quarrow_e2e "), done.stdout)
                for option in ("--automation", "--bridge=script", "--dialog-script=FILE", "--now=TIME",
                               "--environment=FILE", "--store-root=DIR"):
                    self.assertIn(option, done.stdout)
                self.assertEqual(done.stderr, "")

    def test_wins_over_the_other_options(self):
        done = self.run_without_display("--store-root=/nonexistent/folder", "--help")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith("usage: quarrow_e2e "))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
