#!/usr/bin/env python3
"""Checks the include graph of src/: arrows that run from a lower layer to a higher one,
and circles between files. Prints each finding; exits 1 if there is any.

Layers, lowest first: the machine (processor and devices), the services on it (snapshots,
capture, host services), the user interface, the shell (start-up, main loop, verbs), the
platform's implementations. The platform table, the user-file writer, the video-file
interface and the ids of the table of texts (which the devices hand up with the values of
their messages) are the machine's one way to the host: any layer but the processor may
include them. The settings and the loop's flags are shared by the layers above the machine, and the
user interface calls the shell's verbs; the machine itself reads neither."""
import os
import re
import sys

LAYERS = {"machine": 0, "z80": 0, "bus": 0, "video": 0, "sound": 0, "disc": 0, "tape": 0,
          "snapshot": 1, "capture": 1, "host": 1, "media": 1, "ui": 2, "shell": 3, "platform": 4}
HOST_INTERFACE = {"platform/platform.h", "platform/user_file.h", "platform/avi_file.h",
                  "ui/texts.h"}
SHARED_ABOVE_MACHINE = {"shell/settings.h", "shell/flags.h"}
VERBS = "shell/machine.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def includes(root):
    graph = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            here = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as source:
                graph[here] = [m.group(1) for m in map(INCLUDE.match, source) if m]
    return graph


def upward(graph):
    found = []
    for here, targets in graph.items():
        layer = LAYERS[here.split("/")[0]]
        for target in targets:
            there = target.split("/")[0]
            if there not in LAYERS or target == here:
                continue
            if target in HOST_INTERFACE and not here.startswith("z80/"):
                continue
            if target in SHARED_ABOVE_MACHINE and layer > 0:
                continue
            if target == VERBS and there == "shell" and layer == LAYERS["ui"]:
                continue
            if LAYERS[there] > layer:
                found.append(f"upward: {here} -> {target}")
    return found


def circles(graph):
    # A header and its .cpp are one unit: what either includes, the unit includes.
    def unit(path):
        return os.path.splitext(path)[0]
    edges = {}
    for here, targets in graph.items():
        for target in targets:
            if unit(target) != unit(here) and target in graph:
                edges.setdefault(unit(here), set()).add(unit(target))
    found, state = [], {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                found.append("circle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    graph = includes(root)
    findings = upward(graph) + circles(graph)
    for line in findings:
        print(line)
    print(f"{len(findings)} finding(s)")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
