#!/usr/bin/env python3
"""Checks that the documents of an unpacked package name only what it holds.

    check-documents.py ROOT [--source-tree DIR]

Reads every Markdown file under ROOT and checks:

- every relative link and picture: the file or folder it points at exists
  under ROOT, resolved from the document's own folder, and an anchor
  (`page.md#heading`) names a heading of that page;
- every path in code (spans and blocks, commands included): it exists under
  ROOT. A word counts as a path when it holds a slash or backslash and ends
  in a file name with an extension or in a separator, or when its first part
  is a top-level name of ROOT or of the source tree DIR (so `build/default`
  or `src/` is caught, `on/off` is not). `VS/` or `VS\\` in front stands for
  the unpacked folder; the headers of an `#include` line are looked up
  under `include/`; `*` matches as in a shell; a copy's destination (the
  last word of a `copy`, `cp`, `move` or `mv` command) needs only its folder.

Prints each path that the package does not hold, with its document and line,
and exits with 1 if there is one.
"""

import argparse
import functools
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
PATH_WORD = re.compile(r"^[\w.*@+-]+(?:[/\\][\w.*@+-]+)*[/\\]?$")
FENCE = re.compile(r"^\s*(```|~~~)")


@functools.lru_cache(maxsize=None)
def heading_anchors(path):
    anchors = set()
    with open(path, encoding="utf-8") as page:
        for line in page:
            match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if match:
                text = re.sub(r"[`*_]", "", match.group(1)).lower()
                text = re.sub(r"[^\w\- ]", "", text)
                anchors.add(text.replace(" ", "-"))
    return anchors


def line_kinds(lines):
    """Tells each line of a Markdown page as "fence", "code" or "text": code
    is inside a fence, or indented four spaces after a blank line or code."""
    kinds = []
    in_fence = False
    for number, line in enumerate(lines):
        after_blank_or_code = number == 0 or not lines[number - 1].strip() or kinds[-1] == "code"
        if FENCE.match(line):
            in_fence = not in_fence
            kinds.append("fence")
        elif in_fence or (line.startswith("    ") and after_blank_or_code):
            kinds.append("code")
        else:
            kinds.append("text")
    return kinds


def path_words(code):
    include = re.match(r"\s*#\s*include\b", code) is not None
    for word in code.split():
        word = word.strip("\"'<>()[],;")
        if "=" in word:
            word = word.rsplit("=", 1)[1]
        if word.startswith(("VS/", "VS\\")):
            word = word[3:]
        if not PATH_WORD.match(word) or not re.search(r"[/\\]", word):
            continue
        if re.search(r"[A-Za-z0-9]", word):
            yield word.replace("\\", "/"), include


def check_links(name, number, line, folder, root, failures):
    for match in LINK.finditer(CODE_SPAN.sub("", line)):
        target = match.group(1)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("#"):
            continue
        file_part, _, anchor = target.partition("#")
        resolved = os.path.realpath(os.path.join(folder, file_part))
        if not (resolved + os.sep).startswith(root + os.sep) or not os.path.exists(resolved):
            failures.append(f"{name}:{number}: links to {target}, which the package does not hold")
        elif anchor and resolved.endswith(".md") and anchor not in heading_anchors(resolved):
            failures.append(f"{name}:{number}: links to {target}, a heading its page does not have")


def check_code(name, number, code, root, top_names, failures):
    words = list(path_words(code))
    copies = code.split()[:1] in (["copy"], ["cp"], ["move"], ["mv"], ["$", "cp"])
    for index, (word, include) in enumerate(words):
        if copies and index == len(words) - 1 and code.split()[-1].replace("\\", "/").endswith(word):
            word = os.path.dirname(word.rstrip("/")) + "/"
        first = word.split("/", 1)[0]
        last = word.rstrip("/").rsplit("/", 1)[-1]
        if not (word.endswith("/") or "." in last.strip(".") or first in top_names):
            continue
        base = os.path.join(root, "include") if include else root
        if not glob.glob(os.path.join(base, word)):
            failures.append(f"{name}:{number}: names {word}, which the package does not hold")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--source-tree")
    arguments = parser.parse_args()
    root = os.path.realpath(arguments.root)
    top_names = set(os.listdir(root))
    if arguments.source_tree:
        top_names |= set(os.listdir(arguments.source_tree))

    failures = []
    documents = sorted(glob.glob(os.path.join(root, "**", "*.md"), recursive=True))
    if not documents:
        failures.append(f"{root}: no document")
    for document in documents:
        name = os.path.relpath(document, root)
        with open(document, encoding="utf-8") as page:
            lines = page.read().split("\n")
        for number, (line, kind) in enumerate(zip(lines, line_kinds(lines)), 1):
            if kind == "code":
                check_code(name, number, line, root, top_names, failures)
            elif kind == "text":
                check_links(name, number, line, os.path.dirname(document), root, failures)
                for span in CODE_SPAN.finditer(line):
                    check_code(name, number, span.group(2), root, top_names, failures)

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{len(documents)} documents read, {len(failures)} paths not in the package")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
