#!/usr/bin/env python3
"""Start-up of the real engine binary: command-line options, log file, book report.

Usage: test_cmdline.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import BANNER, WAIT, Skip, check, transcript  # noqa: E402

USAGE = ("\nusage: %s {options} \n\n"
         "  -log FILE      log file name\n"
         "  -cpu {0|1}     cpu time?\n"
         "  -help          display this help message\n"
         "  -lmr {1|0}     use late move reductions\n"
         "  -ckq {1|0}     use checks in quies\n"
         "  -nmp {1|0}     use null move pruning\n"
         "\n")


def test_command_line_errors_print_the_usage():
    cases = [
        (["-help"], "Error. option -help not found.\n"),
        (["-lmr", "1"], "Error. option -lmr not found.\n"),
        (["-ckq", "0"], "Error. option -ckq not found.\n"),
        (["-nmp", "1"], "Error. option -nmp not found.\n"),
        (["log", "x.log"], "Error in command line processing.  option expected at argument 1\n"),
        (["-cpu", "1", "0"], "Error in command line processing.  option expected at argument 3\n"),
        (["-log"], "Error.  No argument.\n"),
    ]
    for args, message in cases:
        status, out, err = transcript("isready\n", args)
        check(status == 255, (args, status))
        check(out == "", (args, out))
        check(err == message + USAGE % engine.ORLO, (args, err))


def test_accepted_options_start_the_engine():
    for args in [[], ["-HD1", "6"], ["-hd1", "6", "-hd2", "9"], ["-razor", "20"], ["-omt", "5"],
                 ["-cpu", "1"], ["-log", "/nonexistent-dir/orlo.log"]]:
        status, out, err = transcript("isready\ngo depth 2\n", args)
        check(status == 0, (args, status))
        check(out.startswith("readyok\n") and "\nbestmove " in out, (args, out))
        check(err == BANNER, (args, err))


def test_log_file_is_appended_to():
    tmp = tempfile.mkdtemp()
    try:
        log = os.path.join(tmp, "orlo.log")
        for _ in range(2):
            status, _, _ = transcript("isready\nsetoption name Ponder value false\nflurb\n",
                                      ["-log", log])
            check(status == 0, status)
        with open(log) as f:
            text = f.read()
        check(text.count("uci -> isready\n\ncmd = isready\n") == 2, text)
        check(text.count("Ponder set to 0\n") == 2, text)
        check(text.count("cmd = flurb\n") == 2, text)
    finally:
        shutil.rmtree(tmp)


def test_report_reads_the_book_and_exits():
    tmp = tempfile.mkdtemp()
    try:
        # No book in the working directory: status -1 after the banner.
        status, out, err = transcript("", ["-report"], cwd=tmp)
        check(status == 255 and out == "" and err.startswith(BANNER), (status, out, err))

        subprocess.run([engine.TOOLS, "book-init", os.path.join(tmp, "orlo.book")], check=True,
                       capture_output=True, timeout=WAIT)
        # The report must not wait for input: the pipe stays open.
        p = subprocess.Popen([engine.ORLO, "-report"], cwd=tmp, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = p.communicate(timeout=WAIT)
        finally:
            p.kill()
            p.stdin.close()
        out = out.decode()
        check(p.returncode == 0, p.returncode)
        check(out.startswith("   Total book size:        1\n"), out)
        check(err.decode() == BANNER, err)
    finally:
        shutil.rmtree(tmp)


def test_unusable_standard_input_is_fatal():
    def close_stdin():
        try:
            os.close(0)
        except OSError:
            pass

    p = subprocess.run([engine.ORLO], stdin=None, capture_output=True,
                       preexec_fn=close_stdin, timeout=WAIT)
    check(p.returncode == 1 and p.stderr == b"Error with fcntl\n", (p.returncode, p.stderr))


def test_start_without_memory_for_the_table_plays_without_one():
    with open(engine.ORLO, "rb") as f:
        binary = f.read()
        if b"__asan_init" in binary or b"__tsan_init" in binary:
            raise Skip("a sanitizer build reserves more address space than the limit")

    def limit_memory():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (28 << 20, 28 << 20))

    p = subprocess.run([engine.ORLO], input=b"go depth 2\n", capture_output=True,
                       preexec_fn=limit_memory, timeout=WAIT)
    lines = p.stdout.decode().splitlines()
    check(p.returncode == 0, p.returncode)
    check(lines[0] == "info string no memory for a 32 MB hash table, running without one", lines)
    check(lines[-1].startswith("bestmove "), lines)


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
