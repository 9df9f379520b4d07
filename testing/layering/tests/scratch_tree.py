"""Runs a source check on a scratch tree made of a few files."""
import os
import subprocess
import sys
import tempfile


def run_check(check, files):
    """Exit code and output of the check script run with --source on a tree of files (path -> text)."""
    with tempfile.TemporaryDirectory() as tree:
        for rel, text in files.items():
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, check, "--source", tree], capture_output=True, text=True,
                              check=False)
        return done.returncode, done.stdout + done.stderr


def expect_found(test, run, found, fault):
    """Each (path, text, line) of found, run alone through run(path, text), fails the check with
    "path:line: fault"."""
    for rel, text, line in found:
        with test.subTest(rel=rel, text=text):
            code, output = run(rel, text)
            test.assertEqual(code, 1, output)
            test.assertIn(f"{rel}:{line}: {fault}", output)


def expect_passed(test, run, passed):
    """Each (path, text) of passed, run alone through run(path, text), passes the check."""
    for rel, text in passed:
        with test.subTest(rel=rel, text=text):
            code, output = run(rel, text)
            test.assertEqual(code, 0, output)
