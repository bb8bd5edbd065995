#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every link between the tree's Markdown pages leads somewhere: to a file or folder of the
tree, and to a heading of that page when it names one (as GitHub makes a heading's anchor).

  tests/doc_links.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys

LINK = re.compile(r"\]\(([^()\s]+)\)")
CODE_SPAN = re.compile(r"`[^`\n]*`")


def pages(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z", "*.md"], check=True,
                         capture_output=True).stdout.decode()
    return [p for p in out.split("\0") if p and os.path.isfile(os.path.join(root, p))]


def anchor(heading):
    text = heading.strip().lower().replace("`", "")
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    found = set()
    with open(path, encoding="utf-8") as page:
        for line in page:
            m = re.match(r"#+ (.*)", line)
            if m:
                found.add(anchor(m.group(1)))
    return found


def broken_links(root, page):
    with open(os.path.join(root, page), encoding="utf-8") as f:
        text = CODE_SPAN.sub("", f.read())
    for m in LINK.finditer(text):
        target = m.group(1)
        if re.match(r"[a-z]+:", target):
            continue  # an address outside the tree
        path, _, heading = target.partition("#")
        full = os.path.normpath(os.path.join(root, os.path.dirname(page), path)) if path \
            else os.path.join(root, page)
        if not os.path.exists(full):
            yield f"{page}: {target}: no such file"
        elif heading and (os.path.isdir(full) or heading not in anchors(full)):
            yield f"{page}: {target}: no such heading"


def main():
    root = sys.argv[1]
    broken = [line for page in pages(root) for line in broken_links(root, page)]
    for line in broken:
        print(line)
    if broken:
        sys.exit(f"{len(broken)} link(s) lead nowhere")


if __name__ == "__main__":
    main()
