#!/usr/bin/env python3
"""Fails when a source includes what its folder's row in docs/architecture.md
does not allow.

The rules are read from the folder table ("| Folder | Holds | May include |")
so that the doc and the check cannot drift. A row's folder is the backticked
path in its first cell (`gfx/`, `platform/pc.h`); what it may include is every
backticked item of its third cell: a folder (`files/`), a single header
(`files/log.h`) or a system header family (`<SDL.h>`). A source follows the
row with the longest matching folder and may always include its own folder.
Every folder and header the table names must exist, so that a rename shows.

Quoted includes are resolved as the compiler does: next to the includer
first, then from the repository root; one found in neither is generated at
build time and belongs to no folder. Of the system includes only the
families below are checked: they tie a folder to one host.

Usage: check-includes.py [ROOT]   (ROOT defaults to the repository)
       check-includes.py --self-test
"""
import os
import re
import subprocess
import sys
import tempfile

# System header families that belong to one host; a row allows one by
# listing a header of it, such as `<SDL.h>`.
HOST_FAMILIES = ("SDL", "emscripten")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TICKED = re.compile(r"`([^`]+)`")


def family(header):
    """The host family of a system header, or None when it is free."""
    for name in HOST_FAMILIES:
        if header.startswith(name):
            return name
    return None


def read_table(doc):
    """Maps each folder of the doc's table to the set of what it may include."""
    rules = {}
    in_table = False
    with open(doc, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if line.startswith("| Folder | Holds | May include |"):
                in_table = True
                continue
            if not in_table:
                continue
            if not line.startswith("|"):
                break
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if set(cells[0]) <= set("-: "):
                continue
            folder = TICKED.findall(cells[0])
            if len(cells) != 3 or len(folder) != 1:
                sys.exit(f"{doc}:{number}: a row needs three cells and one backticked folder")
            if folder[0] in rules:
                sys.exit(f"{doc}:{number}: {folder[0]} has two rows")
            # Backticked names without a slash or angle bracket are prose
            # (`VGA_Init`), not rules.
            rules[folder[0]] = {item for item in TICKED.findall(cells[2])
                                if "/" in item or item.startswith("<")}
    if not rules:
        sys.exit(f"{doc}: no folder table found")
    return rules


def row_of(path, rules):
    """The table's row for a source: its longest matching folder."""
    best = None
    for folder in rules:
        hit = path == folder if not folder.endswith("/") else path.startswith(folder)
        if hit and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(root, path, header):
    """A quoted include as a path from the root, or None when generated."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), header))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, header)):
        return os.path.normpath(header)
    return None


def allowed_project(target, row, allowed):
    if row.endswith("/") and target.startswith(row):
        return True
    return any(target == item or (item.endswith("/") and target.startswith(item))
               for item in allowed)


def allowed_system(header, allowed):
    wanted = family(header)
    return wanted is None or any(
        item.startswith("<") and family(item.strip("<>")) == wanted for item in allowed)


def check_source(root, path, rules):
    """The complaints about one source, as lines ready to print."""
    row = row_of(path, rules)
    if row is None:
        return [f"{path}: its folder has no row in the table"]
    complaints = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, header = match.groups()
            if quote == "<":
                if not allowed_system(header, rules[row]):
                    complaints.append(f"{path}:{number}: <{header}> is not for {row}")
                continue
            target = resolve(root, path, header)
            if target is not None and not allowed_project(target, row, rules[row]):
                complaints.append(f"{path}:{number}: {row} may not include {target}")
    return complaints


def stale_names(root, rules):
    """Complaints about folders and headers of the table that the tree lacks."""
    complaints = []
    for folder, allowed in rules.items():
        for name in [folder, *sorted(allowed)]:
            if not name.startswith("<") and not os.path.exists(os.path.join(root, name)):
                complaints.append(
                    f"docs/architecture.md: `{name}` ({folder}'s row) is not in the tree")
    return complaints


def check_tree(root):
    """The sources of a tree and the complaints about them."""
    rules = read_table(os.path.join(root, "docs", "architecture.md"))
    listing = subprocess.run([os.path.join(root, "scripts", "sources.sh")],
                             capture_output=True, text=True, check=True)
    sources = listing.stdout.split()
    complaints = stale_names(root, rules)
    for path in sources:
        complaints += check_source(root, path, rules)
    return sources, complaints


# The self-test's tree: a table, then each source with its include lines and
# the complaints expected of it.
SELF_TABLE = """| Folder | Holds | May include |
|---|---|---|
| `low/` | the bottom | the standard library only |
| `mid/` | above it | `low/`, `top/one.h` (one header only, as `MID_Init` needs) |
| `gone/` | a folder since removed | `low/gone.h` |
| `top/` | the top | `low/`, `mid/` |
| `top/host/` | a host | `<SDL.h>` |
"""
SELF_STALE = [
    "docs/architecture.md: `gone/` (gone/'s row) is not in the tree",
    "docs/architecture.md: `low/gone.h` (gone/'s row) is not in the tree",
]
SELF_SOURCES = [
    ("low/a.h", ["<vector>"], []),
    ("low/b.cpp", ['"low/a.h"', '"generated.h"'], []),
    ("mid/m.cpp", ['"low/a.h"', '"top/one.h"', '"m.h"'], []),
    ("mid/m.h", ['"top/two.h"'], ["mid/m.h:1: mid/ may not include top/two.h"]),
    ("top/one.h", ['"mid/m.h"', "<SDL.h>"], ["top/one.h:2: <SDL.h> is not for top/"]),
    ("top/two.h", [], []),
    ("top/host/h.cpp", ["<SDL2/SDL_video.h>", '"top/one.h"', '"low/a.h"'],
     # A subfolder's row replaces its parent's: top/ allows low/, top/host/ does not.
     ["top/host/h.cpp:2: top/host/ may not include top/one.h",
      "top/host/h.cpp:3: top/host/ may not include low/a.h"]),
    ("other/o.cpp", [], ["other/o.cpp: its folder has no row in the table"]),
]


def self_test():
    """Checks the check on a small tree with allowed and forbidden includes."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        os.makedirs(os.path.join(root, "scripts"))
        with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as doc:
            doc.write("# Layout\n\n" + SELF_TABLE + "\nText after the table.\n")
        lister = os.path.join(root, "scripts", "sources.sh")
        with open(lister, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\n" + "".join(f"echo {path}\n" for path, _, _ in SELF_SOURCES))
        os.chmod(lister, 0o755)
        for path, includes, _ in SELF_SOURCES:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as source:
                source.write("".join(f"#include {header}\n" for header in includes))
        _, complaints = check_tree(root)
    expected = SELF_STALE + [line for _, _, lines in SELF_SOURCES for line in lines]
    if complaints != expected:
        print("includes self-test: expected", *expected, "got", *complaints, sep="\n  ")
        return 1
    print(f"includes self-test: {len(expected)} planted faults found, the others allowed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.dirname(here)
    sources, complaints = check_tree(root)
    if not sources:
        print("includes: no sources listed")
        return 1
    for line in complaints:
        print(line)
    if complaints:
        print(f"includes: {len(complaints)} fault(s) against docs/architecture.md")
        return 1
    print(f"includes: {len(sources)} sources follow docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
