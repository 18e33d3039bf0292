#!/usr/bin/env python3
"""The layer checker on a small tree of its own: the tree as written passes, and each change
of the table makes it fail with its finding (or, for the allowed ones, still pass)."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "include-layers.py")


# The loop presses keys, a key runs a verb, a verb reads the memory: all arrows point down.
TREE = {
    "bus/memory.h": "#pragma once\nint readByte(int address);\n",
    "bus/memory.cpp": '#include "bus/memory.h"\nint readByte(int address) { return address; }\n',
    "ui/texts.h": "#pragma once\n",
    "hostio/platform.h": "#pragma once\n",
    "shell/machine.h": "#pragma once\nvoid resetMachine();\n",
    "shell/machine.cpp": ('#include "shell/machine.h"\n#include "bus/memory.h"\n'
                          "static void clear() {}\n"
                          "void resetMachine() { clear(); readByte(0); }\n"),
    "shell/main_loop.h": "#pragma once\nvoid runLoop();\n",
    "shell/loop_state.h": "#pragma once\nvoid resetLoop();\n",
    "shell/main_loop.cpp": ('#include "shell/main_loop.h"\n#include "shell/loop_state.h"\n'
                            '#include "ui/keys.h"\n'
                            "namespace {\nint turns;\nvoid clear() { turns = 0; }\n}\n"
                            "void resetLoop() { clear(); }\n"
                            "void runLoop() {\n  // pressKey(2) in a comment is no call\n"
                            "  pressKey(1);\n}\n"),
    "ui/keys.h": "#pragma once\nvoid pressKey(int key);\n",
    "ui/keys.cpp": ('#include "ui/keys.h"\n#include "shell/machine.h"\n'
                    "void pressKey(int key) { if (key) resetMachine(); }\n"),
}

CALL_CIRCLE = ("call circle: shell/machine -[resetLoop]-> shell/main_loop -[pressKey]-> ui/keys "
               "-[resetMachine]-> shell/machine")

# (what, files changed, findings expected)
CASES = [
    ("the tree as written", {}, []),
    # No circle of includes: the loop's reset is declared in a header of its own.
    ("a verb that resets the loop through the header that declares it",
     {"shell/machine.cpp": '#include "shell/loop_state.h"\n' + TREE["shell/machine.cpp"]
      + "void stopMachine() { resetLoop(); }\n"},
     [CALL_CIRCLE]),
    ("a call of a name whose declaring header is not included",
     {"shell/machine.cpp": TREE["shell/machine.cpp"] + "void stopMachine() { resetLoop(); }\n"},
     []),
    ("a call of a function of the unit's own unnamed namespace",
     {"ui/keys.cpp": TREE["ui/keys.cpp"] + "namespace {\nvoid resetLoop() {}\n}\n"
      "void releaseKey() { resetLoop(); }\n"},
     []),
    ("a machine folder that includes the settings",
     {"bus/memory.cpp": '#include "shell/settings.h"\n' + TREE["bus/memory.cpp"]},
     ["upward: bus/memory.cpp -> shell/settings.h"]),
    ("a machine folder that includes the platform table",
     {"bus/memory.cpp": '#include "hostio/platform.h"\n' + TREE["bus/memory.cpp"]},
     ["upward: bus/memory.cpp -> hostio/platform.h"]),
    ("a machine folder that includes the texts",
     {"bus/memory.h": '#include "ui/texts.h"\n' + TREE["bus/memory.h"]},
     ["upward: bus/memory.h -> ui/texts.h"]),
    ("a service that includes the host interface and the texts",
     {"snapshot/snapshot.cpp": '#include "hostio/platform.h"\n#include "ui/texts.h"\n'},
     []),
    ("the host interface that includes the settings",
     {"hostio/platform.h": '#pragma once\n#include "ui/texts.h"\n#include "shell/settings.h"\n'},
     ["upward: hostio/platform.h -> shell/settings.h"]),
    ("a machine folder that includes the media",
     {"bus/memory.cpp": '#include "media/dsk.h"\n' + TREE["bus/memory.cpp"]},
     ["upward: bus/memory.cpp -> media/dsk.h"]),
    ("a folder in no layer",
     {"tools/dump.cpp": '#include "bus/memory.h"\n'},
     ["no layer: tools/dump.cpp"]),
    ("a circle of includes",
     {"shell/machine.h": '#pragma once\n#include "shell/loop_state.h"\nvoid resetMachine();\n',
      "shell/loop_state.h": '#pragma once\n#include "shell/machine.h"\nvoid resetLoop();\n'},
     ["circle: shell/loop_state -> shell/machine -> shell/loop_state"]),
]


def check(changes):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **changes}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


class IncludeLayers(unittest.TestCase):
    def test_cases(self):
        for what, changes, expected in CASES:
            with self.subTest(what):
                code, lines = check(changes)
                self.assertEqual(lines, expected + [f"{len(expected)} finding(s)"])
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
