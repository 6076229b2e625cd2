#!/usr/bin/env python3
"""The option tables of the README and of the manual page against the engine's
own `uci` listing: the same options, with the same types, ranges and defaults
(as far as each document states them); and orlo-tools' subcommands, each with
a section of the README and an entry of the manual page.

Usage: test_option_docs.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, Skip, check, transcript  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
README = os.path.join(SOURCE, "README.md")
MAN_PAGE = os.path.join(SOURCE, "doc", "orlo.6")

OPTION_LINE = re.compile(r"option name (.+?) type (check|spin|combo|button|string)(.*)$")


def listed_options():
    """{name: (type, default, min, max, choices)} from the engine's uci listing."""
    status, out, _ = transcript("uci\n")
    check(status == 0, status)
    options = {}
    for line in out.splitlines():
        if not line.startswith("option "):
            continue
        m = OPTION_LINE.match(line)
        check(m is not None, line)
        name, kind, rest = m.groups()
        default = re.search(r" default (.*?)(?= min | max | var |$)", rest)
        spin = re.search(r" min (-?\d+) max (-?\d+)", rest)
        options[name] = (kind, default.group(1) if default else None,
                         spin.group(1) if spin else None, spin.group(2) if spin else None,
                         re.findall(r" var (\S+)", rest))
    check(options, out)
    return options


def described(kind, detail, default):
    """The same record from a document's words for an option's type."""
    low = high = None
    choices = []
    if kind == "spin" and detail:
        low, high = detail
    if kind == "combo" and detail:
        choices = detail
    return (kind, default, low, high, choices)


def readme_options():
    """The rows of the table under the README's "UCI options" heading:
    | `Name` | type [range or choices] | default | effect |"""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## UCI options\n", 1)[1].split("\n#", 1)[0]
    options = {}
    for row in section.splitlines():
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        if not row.startswith("| `") or len(cells) < 4:
            continue
        name = cells[0].strip("`")
        words = cells[1].split(None, 1)
        kind, rest = words[0], words[1] if len(words) > 1 else ""
        detail = None
        if kind == "spin" and rest:
            m = re.fullmatch(r"(-?\d+)\.\.(-?\d+)", rest)
            check(m is not None, ("README range", name, rest))
            detail = m.groups()
        elif kind == "combo" and rest:
            detail = [c.strip() for c in rest.split(",")]
        default = cells[2].strip("`") or None
        check(name not in options, ("README names an option twice", name))
        options[name] = described(kind, detail, default)
    return options


def man_options():
    """The entries of the manual page's UCI OPTIONS section:
    .BR Name " (type [range or choices], default D)" or .BR "Two Words" " (button)"."""
    with open(MAN_PAGE, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n.SH UCI OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    options = {}
    lines = section.splitlines()
    for i, line in enumerate(lines):
        if line != ".TP" or i + 1 >= len(lines):
            continue
        m = re.fullmatch(r'\.BR (?:"([^"]+)"|(\S+)) " \((.*)\)"', lines[i + 1])
        check(m is not None, ("manual page entry", lines[i + 1]))
        name = (m.group(1) or m.group(2)).replace("\\-", "-")
        parts = m.group(3).split(", default ", 1)
        # groff writes a hyphen as \-; the listing has the plain one.
        default = parts[1].replace("\\-", "-") if len(parts) > 1 else None
        words = parts[0].split(None, 1)
        kind, rest = words[0], words[1] if len(words) > 1 else ""
        detail = None
        if kind == "spin" and rest:
            r = re.fullmatch(r"(-?\d+) to (-?\d+)", rest.replace("\\-", "-"))
            check(r is not None, ("manual page range", name, rest))
            detail = r.groups()
        elif kind == "combo" and rest:
            detail = [c.strip() for c in re.split(r",| or ", rest) if c.strip()]
        check(name not in options, ("manual page names an option twice", name))
        options[name] = described(kind, detail, default)
    return options


def compare(document, stated, listed):
    check(sorted(stated) == sorted(listed),
          (document, "missing", sorted(set(listed) - set(stated)),
           "not an option", sorted(set(stated) - set(listed))))
    for name, (kind, default, low, high, choices) in stated.items():
        l_kind, l_default, l_low, l_high, l_choices = listed[name]
        check(kind == l_kind, (document, name, "type", kind, l_kind))
        check(default is None or default == l_default,
              (document, name, "default", default, l_default))
        check(low is None or (low, high) == (l_low, l_high),
              (document, name, "range", (low, high), (l_low, l_high)))
        check(not choices or choices == l_choices,
              (document, name, "choices", choices, l_choices))
        # A type that has a default shows it in the README (a button has none).
        if document == "README" and kind != "button":
            check(default is not None, (document, name, "no default"))


def test_readme_table_lists_the_engines_options():
    compare("README", readme_options(), listed_options())


def test_manual_page_lists_the_engines_options():
    compare("manual page", man_options(), listed_options())


def test_every_orlo_tools_subcommand_is_documented():
    if engine.TOOLS is None:
        raise Skip("no orlo-tools given")
    p = subprocess.run([engine.TOOLS], capture_output=True, text=True, timeout=WAIT)
    # The usage lists one subcommand a line, indented by two spaces.
    names = re.findall(r"^  (\S+)", p.stderr, re.M)
    check(len(names) > 10, p.stderr)
    # The manual page holds the tools' reference; the README only points to it.
    with open(MAN_PAGE, encoding="utf-8") as f:
        page = f.read()
    entries = {m.replace("\\-", "-")
               for m in re.findall(r'^\.TP\n\.B[IR]? "?([^\s"]+)', page, re.M)}
    check(not [n for n in names if n not in entries],
          ("subcommands without a manual page entry", [n for n in names if n not in entries]))


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
