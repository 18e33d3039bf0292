#!/usr/bin/env python3
"""Checks the include and call graphs of src/: arrows that run from a lower layer to a higher
one, and circles between units (a header and its .cpp). Prints each finding; exits 1 if there
is any.

Layers, lowest first: the machine (processor and devices), the interface to the host (the
platform table, the user-file writer, the video-file interface), the services on the machine
(snapshots, capture, media, host services), the user interface, the shell (start-up, main
loop, verbs), the platform's SDL, GTK and FFmpeg implementations. The machine folders include
only each other. The ids of the table of texts, which the host interface hands up with its
messages, are shared by the layers above the machine, the settings and the session (the
program's state: one run's machine, loop, typing, settings and flags) by those above the host
interface, and the user interface calls the shell's verbs.

A call from one unit's .cpp to a free function defined in another unit's .cpp is an arrow of
the call graph when the caller includes a header that declares the function; a circle of such
arrows is a finding as a circle of includes is."""
import os
import re
import sys

LAYERS = {"machine": 0, "z80": 0, "bus": 0, "video": 0, "sound": 0, "disc": 0, "tape": 0,
          "hostio": 1, "snapshot": 2, "capture": 2, "host": 2, "media": 2, "ui": 3, "shell": 4,
          "platform": 5}
MACHINE, HOSTIO = 0, 1
TEXT_IDS = "ui/texts.h"
SHARED_ABOVE_HOSTIO = {"shell/settings.h", "shell/session.h"}
VERBS = "shell/machine.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_sources(root):
    sources = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    sources[os.path.relpath(path, root)] = source.read()
    return sources


def includes(sources):
    return {here: [m.group(1) for m in map(INCLUDE.match, text.splitlines()) if m]
            for here, text in sources.items()}


def allowed(here, target, layer):
    there = target.split("/")[0]
    if there not in LAYERS or target == here:
        return True
    if layer == MACHINE:
        return LAYERS[there] == MACHINE
    if target == TEXT_IDS or (target in SHARED_ABOVE_HOSTIO and layer > HOSTIO):
        return True
    if target == VERBS and layer == LAYERS["ui"]:
        return True
    return LAYERS[there] <= layer


def upward(graph):
    found = []
    for here, targets in sorted(graph.items()):
        folder = here.split("/")[0]
        if folder not in LAYERS:
            found.append(f"no layer: {here}")
            continue
        found += [f"upward: {here} -> {t}" for t in targets if not allowed(here, t, LAYERS[folder])]
    return found


def unit(path):
    return os.path.splitext(path)[0]


def circles(edges, kind, label=lambda here, there: "->"):
    """One circle for each arrow that lies on one: the arrow and the shortest way back."""
    found, known = [], set()
    for start in sorted(edges):
        for first in sorted(edges[start]):
            back, queue = {first: None}, [first]
            for node in queue:
                for nxt in sorted(edges.get(node, ())):
                    if nxt not in back:
                        back[nxt] = node
                        queue.append(nxt)
            if start not in back:
                continue
            path, node = [start], start
            while node != first:
                node = back[node]
                path.append(node)
            path = [start] + path[::-1][:-1]
            turn = path.index(min(path))
            path = path[turn:] + path[:turn]
            if tuple(path) in known:
                continue
            known.add(tuple(path))
            steps = [path[0]]
            for here, there in zip(path, path[1:] + path[:1]):
                steps += [label(here, there), there]
            found.append(f"{kind}: " + " ".join(steps))
    return found


def include_edges(graph):
    # What either file of a unit includes, the unit includes.
    edges = {}
    for here, targets in graph.items():
        for target in targets:
            if unit(target) != unit(here) and target in graph:
                edges.setdefault(unit(here), set()).add(unit(target))
    return edges


CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^\s*#[^\n]*',
                  re.S | re.M)
CALLED = re.compile(r'(?<![\w.>:~])([A-Za-z_]\w*)\s*\(')
NAMED = re.compile(r'(?<![\w~])([A-Za-z_][\w:]*)\s*\(')
NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype",
                 "catch", "static_assert", "defined", "operator"}


def code(text):
    # Comments, literals and preprocessor lines out: what is left is declarations and bodies.
    return CODE.sub(lambda m: '""' if m.group(0)[:1] in "\"'" else " ", text)


def defined(text):
    """The free functions a .cpp defines for other units: the first name before a parameter
    list in each statement at namespace level that opens a body; none that is static, a
    member (Class::name) or inside an unnamed namespace."""
    # hidden: one entry per namespace around the statement, true inside an unnamed one.
    names, statement, hidden, inner = set(), [], [], 0
    for token in re.findall(r"[{};]|[^{};]+", code(text)):
        if inner:
            inner += {"{": 1, "}": -1}.get(token, 0)
            continue
        if token == ";":
            statement = []
        elif token == "}":
            if hidden:
                hidden.pop()
            statement = []
        elif token == "{":
            head = " ".join(statement)
            if re.search(r"\bnamespace\b", head) or re.search(r'\bextern\s+""\s*$', head):
                hidden.append(re.search(r"\bnamespace\s*$", head) is not None or
                              any(hidden))
            else:
                name = NAMED.search(head.split("=")[0])
                if (name and "::" not in name.group(1) and name.group(1) not in NOT_FUNCTIONS
                        and not re.search(r"\bstatic\b", head) and not any(hidden)):
                    names.add(name.group(1))
                inner = 1
            statement = []
        else:
            statement.append(token)
    return names


def call_edges(sources, graph):
    definers = {}
    for path, text in sources.items():
        if path.endswith(".cpp"):
            for name in defined(text):
                definers.setdefault(name, set()).add(unit(path))
    declared = {path: set(CALLED.findall(code(text)))
                for path, text in sources.items() if path.endswith(".h")}
    edges = {}
    for path, text in sources.items():
        if not path.endswith(".cpp"):
            continue
        here = unit(path)
        seen = graph[path] + graph.get(here + ".h", [])
        for name in set(CALLED.findall(code(text))):
            owners = definers.get(name, set())
            if here in owners or len(owners) != 1:
                continue
            if any(name in declared.get(header, ()) for header in seen):
                (owner,) = owners
                edges.setdefault(here, {}).setdefault(owner, set()).add(name)
    return edges


def call_circles(edges):
    # Each arrow names a function it calls, so that the circle can be found in the code.
    return circles(edges, "call circle",
                   lambda here, there: f"-[{min(edges[here][there])}]->")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    sources = read_sources(root)
    graph = includes(sources)
    findings = (upward(graph) + circles(include_edges(graph), "circle")
                + call_circles(call_edges(sources, graph)))
    for line in findings:
        print(line)
    print(f"{len(findings)} finding(s)")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
