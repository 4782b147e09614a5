#!/usr/bin/env python3
"""The layering of src/: every file includes only files of its own room or of
the rooms below it, and no two units include each other but the scanner and
the parser, whose grammar is mutually recursive.

The rooms, bottom up: the runtime's root (fault codes and the hold), numeric,
console, input, process, results, eval, search, main. A unit is a header with
its sources, the platform's files (XPosix.cpp, XWindows.cpp, XWasm.cpp) with
X.h. Prints each wrong include with its file and exits 1; exits 0 when there
is none.

    python3 tools/check_layers.py [SRC_DIR]
"""
import os
import re
import sys

ROOMS = ["runtime", "numeric", "console", "input", "process", "results", "eval", "search", "main"]
ROOM_OF_FOLDER = {
    "runtime": "runtime",
    "runtime/numeric": "numeric",
    "runtime/console": "console",
    "runtime/input": "input",
    "runtime/process": "process",
    "results": "results",
    "eval": "eval",
    "search": "search",
    ".": "main",
}
# Each ExpressionParser level reads tokens, and the scanner's Evaluate starts
# the parser.
ALLOWED_CYCLES = [{"eval/ExpressionScanner", "eval/ExpressionParser"}]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PLATFORM = re.compile(r"(Posix|Windows|Wasm)$")


def unit_of(path):
    folder, name = os.path.split(os.path.splitext(path)[0])
    return os.path.join(folder, PLATFORM.sub("", name))


def room_of(path):
    return ROOM_OF_FOLDER.get(os.path.dirname(path) or ".")


def read_includes(src):
    """Each file of src/ (relative path) with its quoted includes and their lines."""
    includes = {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src)
            with open(os.path.join(src, path), encoding="utf-8") as text:
                includes[path] = [(number, m.group(1)) for number, line in enumerate(text, 1)
                                  if (m := INCLUDE.match(line))]
    return includes


def wrong_rooms(includes):
    problems = []
    for path, found in sorted(includes.items()):
        own = room_of(path)
        if own is None:
            problems.append(f"src/{path}: in a folder that is no room of the order")
            continue
        for number, target in found:
            if target not in includes:
                problems.append(f"src/{path}:{number}: includes \"{target}\", no file of src/")
                continue
            theirs = room_of(target)
            if theirs is not None and ROOMS.index(theirs) > ROOMS.index(own):
                problems.append(f"src/{path}:{number}: includes \"{target}\" of the room {theirs}, "
                                f"above its own room {own}")
    return problems


def cycles(includes):
    """The units that reach each other through includes, each group with the includes between them."""
    edges = {}
    for path, found in includes.items():
        for number, target in found:
            if target in includes and unit_of(target) != unit_of(path):
                edges.setdefault(unit_of(path), {}).setdefault(unit_of(target), (path, number, target))
    # Tarjan's strongly connected components, small enough to run recursively.
    index, low, stack, onStack, groups = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        onStack.add(unit)
        for nextUnit in edges.get(unit, {}):
            if nextUnit not in index:
                visit(nextUnit)
                low[unit] = min(low[unit], low[nextUnit])
            elif nextUnit in onStack:
                low[unit] = min(low[unit], index[nextUnit])
        if low[unit] == index[unit]:
            group = set()
            while True:
                member = stack.pop()
                onStack.discard(member)
                group.add(member)
                if member == unit:
                    break
            if len(group) > 1:
                groups.append(group)

    for unit in sorted({unit_of(path) for path in includes}):
        if unit not in index:
            visit(unit)
    problems = []
    for group in groups:
        if group in ALLOWED_CYCLES:
            continue
        loop = shortest_loop(edges, group)
        links = [edges[a][b] for a, b in zip(loop, loop[1:])]
        problems.append("include cycle " + " -> ".join(loop) + ": " +
                        "; ".join(f"src/{path}:{number} includes \"{target}\"" for path, number, target in links))
    return problems


def shortest_loop(edges, group):
    """The shortest way round from a unit of the group that no allowed cycle holds."""
    allowed = set().union(*ALLOWED_CYCLES)
    start = min(sorted(group), key=lambda unit: unit in allowed)
    before = {start: None}
    queue = [start]
    for unit in queue:
        for nextUnit in sorted(edges.get(unit, {})):
            if nextUnit == start:
                way = []
                while unit is not None:
                    way.append(unit)
                    unit = before[unit]
                return way[::-1] + [start]
            if nextUnit in group and nextUnit not in before:
                before[nextUnit] = unit
                queue.append(nextUnit)
    return [start]


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    includes = read_includes(src)
    problems = wrong_rooms(includes) + cycles(includes)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"layers: {len(includes)} files of src/, each including only its own room and those below, with no new include cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
