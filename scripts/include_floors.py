#!/usr/bin/env python3
"""Checks every #include "..." of the C++ tree against the floors of the
layout: an include goes to its own folder or to a lower floor; folders on one
floor never include each other (a test may include its siblings, to check
how they meet); cloud/ stands beside the floors on 1-2 and meets internal/
only in tests; internal/testing is for tests; nobody includes another folder's *_internal.h
or *_test_support.h; GTK, WebKit, GLib, curl and libsecret headers appear
only in internal/platform/ and internal/shell/. Prints each offending
file:line and exits 1.

Usage: include_floors.py [SOURCE_DIR]
       include_floors.py --self-test   (the check against a small tree of its own)
"""
import os
import re
import sys

# (folder, floor), bottom up. A folder holds everything below it.
FLOORS = [
    ("nuvra-shared/base", 1),
    ("nuvra-shared/workdoc", 2), ("nuvra-shared/cloudapi", 2),
    ("nuvra-shared/nuvradoc", 3), ("nuvra-shared/docx", 3), ("nuvra-shared/pptx", 3), ("nuvra-shared/xlsx", 3),
    ("internal/platform", 4), ("internal/testing", 4),
    ("internal/websearch", 5), ("internal/pdf", 5), ("internal/updater", 5),
    ("internal/nuvraplatform", 5), ("internal/workdoc", 5), ("internal/fonts", 5),
    ("internal/ai", 6),
    ("internal/bridge", 7),
    ("internal/shell", 8),
    ("app", 9), ("main.cpp", 9),
]
SIDE = "cloud"
ROOTS = ("nuvra-shared", "internal", "cloud", "app", "main.cpp")
SOURCE = re.compile(r"\.(cpp|cc|h|hpp|inc)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
PLATFORM_HEADERS = re.compile(r"^(gtk|gdk|gio|glib|gobject|webkit2|webkit|jsc|libsoup|curl|libsecret)[/.-]|^glib")
PLATFORM_ONLY = ("internal/platform", "internal/shell")


def folder_of(path):
    """The floor folder holding `path` and its floor; (cloud, None) for the side; None outside."""
    for folder, floor in FLOORS:
        if path == folder or path.startswith(folder + "/"):
            return folder, floor
    if path.startswith(SIDE + "/"):
        return SIDE, None
    return None


def is_test(path):
    name = os.path.basename(path)
    return (name.endswith("_test.cpp") or name.endswith("_test_support.h") or name in ("test_util.h", "test_support.h")
            or "/testing/" in path or "/testdata/" in path)


def check_include(src, target):
    """Why `src` may not include `target` (both relative to the tree), or None."""
    mine, theirs = folder_of(src), folder_of(target)
    if theirs is None:
        return None
    name = os.path.basename(target)
    if (name.endswith("_internal.h") or name.endswith("_test_support.h")) and os.path.dirname(src) != os.path.dirname(target):
        return f"{target} belongs to {os.path.dirname(target)}/"
    if mine is None or mine[0] == theirs[0]:
        return None
    test = is_test(src)
    if theirs[0] == "internal/testing":
        return None if test and (mine[0] == SIDE or mine[1] >= 4) else "internal/testing is for tests"
    if mine[0] == SIDE:
        return None if theirs[1] is not None and theirs[1] <= 2 else f"cloud/ stands on floors 1-2 only, not {theirs[0]}/"
    if theirs[0] == SIDE:
        return None if test and src.startswith("internal/") else "internal/ and cloud/ meet only in tests"
    if theirs[1] < mine[1]:
        return None
    if theirs[1] == mine[1]:
        if test:
            return None  # a test may check how siblings meet
        return f"{mine[0]}/ and {theirs[0]}/ are on one floor ({mine[1]})"
    return f"{mine[0]}/ (floor {mine[1]}) includes upward into {theirs[0]}/ (floor {theirs[1]})"


def sources(root):
    for top in ROOTS:
        full = os.path.join(root, top)
        if os.path.isfile(full):
            yield top
            continue
        for dirpath, _, files in os.walk(full):
            for f in sorted(files):
                if SOURCE.search(f):
                    yield os.path.relpath(os.path.join(dirpath, f), root)


def check(root):
    problems = []
    for src in sorted(sources(root)):
        with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = QUOTED.match(line)
                if m:
                    target = m.group(1)
                    if not target.startswith(tuple(r + "/" for r in ROOTS)):
                        # Beside the file, or generated into the build folder.
                        continue
                    why = check_include(src, target)
                    if why:
                        problems.append(f"{src}:{number}: #include \"{target}\": {why}")
                    continue
                m = ANGLED.match(line)
                if m and PLATFORM_HEADERS.search(m.group(1)) and not src.startswith(tuple(p + "/" for p in PLATFORM_ONLY)):
                    problems.append(f"{src}:{number}: #include <{m.group(1)}>: only internal/platform/ and internal/shell/ see the desktop's libraries")
    return problems


def self_test():
    import tempfile
    files = {
        "nuvra-shared/pptx/a.cpp": '#include "nuvra-shared/base/text.h"\n#include "nuvra-shared/docx/writer_internal.h"\n',
        "nuvra-shared/docx/writer_internal.h": "",
        "nuvra-shared/docx/b.cpp": '#include "nuvra-shared/docx/writer_internal.h"\n#include "nuvra-shared/pptx/c.h"\n',
        "internal/pdf/d.cpp": '#include "internal/platform/process/process.h"\n#include "internal/bridge/app.h"\n#include <gtk/gtk.h>\n',
        "internal/pdf/d_test.cpp": '#include "cloud/server.h"\n#include "internal/testing/loopback_server.h"\n',
        "internal/shell/e.cpp": "#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>\n",
        "cloud/f.cpp": '#include "nuvra-shared/cloudapi/account.h"\n#include "internal/platform/http/client.h"\n',
        "app/g.cpp": '#include "internal/shell/application.h"\n#include "internal/testing/step_clock.h"\n',
    }
    want = [
        "app/g.cpp:2:", "cloud/f.cpp:2:", "internal/pdf/d.cpp:2:", "internal/pdf/d.cpp:3:",
        "nuvra-shared/docx/b.cpp:2:", "nuvra-shared/pptx/a.cpp:2:",
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        got = [p.split(" ", 1)[0] for p in check(root)]
    if got != want:
        print(f"self-test: found {got}, want {want}")
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
