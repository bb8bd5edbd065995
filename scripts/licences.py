#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every source file names its licence in an SPDX-License-Identifier line near its top, and
that licence is the one dist/copyright gives the file; COPYING is the GPL's text.

  scripts/licences.py --check [FILE...]   say what is missing or wrong, fail if anything is
                                          (the files named, or every tracked source file)
  scripts/licences.py --add               write the missing lines (after a #! line or an XML
                                          declaration), as dist/copyright names the licence
"""
import fnmatch
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The short names of dist/copyright as SPDX writes them.
SPDX_OF = {"GPL-3+": "GPL-3.0-or-later", "CC-BY-SA-4.0": "CC-BY-SA-4.0"}
LINES_SEARCHED = 5

# How each kind of file writes a comment line; files of other kinds are not sources.
COMMENT_STYLES = [
    (("*.cpp", "*.h", "*.c", "*.js", "*.cjs", "*.css", "*.js.in"), "// {}"),
    (("*.sh", "*.py", "*.cmake", "CMakeLists.txt", "*.txt", "*.script", "*.desktop",
      ".gitignore", ".clang-format", "lintian-overrides", "run", "parlaso.in"), "# {}"),
    (("*.html", "*.svg", "*.xml.in"), "<!-- {} -->"),
    (("*.[16]",), '.\\" {}'),
]
# Not sources, or in a format with no room for a comment line.
EXCLUDED = ["tests/fuzz/inputs/*", "tests/support/licences/*", "*/package-lock.json", "*/package.json", "*.json",
            "courses/bundled/CREDITS.txt", "courses/bundled/LICENSE", "COPYING", "*.md",
            "*.png", "dist/changelog", "dist/copyright"]


def comment_style(path):
    name = os.path.basename(path)
    for patterns, style in COMMENT_STYLES:
        if any(fnmatch.fnmatch(name, p) for p in patterns):
            return style
    return None


def tracked_files():
    out = subprocess.run(["git", "-C", HERE, "ls-files", "-z"], check=True,
                         capture_output=True).stdout.decode()
    return [p for p in out.split("\0") if p and os.path.isfile(os.path.join(HERE, p))]


def copyright_paragraphs():
    """(patterns, licence) of each Files paragraph of dist/copyright, in order."""
    text = open(os.path.join(HERE, "dist/copyright"), encoding="utf-8").read()
    paragraphs = []
    for block in text.split("\n\n"):
        files = re.search(r"^Files: (.*(?:\n .*)*)", block, re.M)
        licence = re.search(r"^License: (.*)", block, re.M)
        if files and licence:
            paragraphs.append((files.group(1).split(), licence.group(1).strip()))
    return paragraphs


def licence_of(path, paragraphs):
    """The licence of the last paragraph whose pattern matches, as DEP-5 reads them."""
    found = None
    for patterns, licence in paragraphs:
        if any(fnmatch.fnmatch(path, p) for p in patterns):
            found = licence
    return SPDX_OF.get(found, found)


def named_licence(lines):
    for line in lines[:LINES_SEARCHED]:
        m = re.search(r"SPDX-License-Identifier: ([A-Za-z0-9.+-]+)", line)
        if m:
            return m.group(1)
    return None


def sources(paths=None):
    for path in paths if paths else tracked_files():
        if not paths and any(fnmatch.fnmatch(path, p) for p in EXCLUDED):
            continue
        style = comment_style(path)
        if style:
            yield path, style


def add_line(path, style, licence):
    full = os.path.join(HERE, path)
    text = open(full, encoding="utf-8").read()
    lines = text.split("\n")
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml")) else 0
    lines.insert(at, style.format("SPDX-License-Identifier: " + licence))
    open(full, "w", encoding="utf-8").write("\n".join(lines))


def main():
    mode = sys.argv[1] if len(sys.argv) >= 2 else ""
    named = [os.path.relpath(os.path.abspath(p), HERE) for p in sys.argv[2:]]
    if mode not in ("--check", "--add") or (named and mode != "--check"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    paragraphs = copyright_paragraphs()
    problems = []
    gpl = open("/usr/share/common-licenses/GPL-3", encoding="utf-8").read() \
        if os.path.exists("/usr/share/common-licenses/GPL-3") else None
    copying = open(os.path.join(HERE, "COPYING"), encoding="utf-8").read()
    if not copying.startswith("                    GNU GENERAL PUBLIC LICENSE\n                       Version 3"):
        problems.append("COPYING: not the text of the GNU GPL, version 3")
    elif gpl is not None and copying != gpl:
        problems.append("COPYING: differs from the GPL's text in /usr/share/common-licenses/GPL-3")
    if licence_of("src/program/main.cpp", paragraphs) != "GPL-3.0-or-later":
        problems.append("dist/copyright: the program's files are not GPL-3+")
    for path, style in sources(named):
        expected = licence_of(path, paragraphs)
        lines = open(os.path.join(HERE, path), encoding="utf-8", errors="replace").read().split("\n")
        said = named_licence(lines)
        if said is None and mode == "--add":
            add_line(path, style, expected)
        elif said is None:
            problems.append(f"{path}: no SPDX-License-Identifier line in its first {LINES_SEARCHED} lines")
        elif said != expected:
            problems.append(f"{path}: says {said}, dist/copyright gives it {expected}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
