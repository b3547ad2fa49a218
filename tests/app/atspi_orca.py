#!/usr/bin/python3
"""A screen reader itself, Orca, over the accessibility bus: with the focus moved to the
description pane by Tab, Down must make it say the pane's second line as the bus gives it. What
Orca says is read from its debug output (it needs no speech server for that). The program's main
window must have the keyboard. Run as: atspi_orca.py FOLDER (for Orca's files). Exits 0 when
Orca said the line."""
import os
import re
import subprocess
import sys
import time

import pyatspi

from atspi_boundaries import find_pane


# Orca allows one of itself for each user and, asked to replace it, kills every other: this one,
# on the test's own bus, neither looks for others nor is found by theirs (it runs as python3).
ORCA_ON_ITS_OWN = """
import runpy, sys
sys.argv = ["orca", "--debug-file=" + sys.argv[1]]
main = runpy.run_path("/usr/bin/orca", run_name="orca_in_a_test")["main"]
main.__globals__["otherOrcas"] = lambda: []
sys.exit(main())
"""


def spoken(debug):
    try:
        with open(debug, encoding="utf-8", errors="replace") as log:
            return re.findall(r"SPEECH OUTPUT: '(.*)'\{", log.read())
    except FileNotFoundError:
        return []


def wait_for_log(debug, what, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with open(debug, encoding="utf-8", errors="replace") as log:
                if what in log.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return False


def wait_for_speech(debug, condition, seconds):
    """Waits for Orca to have said what `condition` looks for. Orca writes its debug output in
    blocks: a key that changes nothing (Shift), which it notes, pushes the last block out."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        said = spoken(debug)
        if condition(said):
            return said
        subprocess.run(["xdotool", "key", "shift"], check=True)
        time.sleep(0.1)
    return None


def main():
    folder = sys.argv[1]
    debug = os.path.join(folder, "orca.debug")
    pane = find_pane(pyatspi.Registry.getDesktop(0), time.monotonic() + 30)
    if pane is None:
        print("FAIL: no description pane with a text on the accessibility bus")
        return 1
    text = pane.queryText()
    first_end = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[2]
    second = text.getTextAtOffset(first_end, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
    environment = dict(os.environ, HOME=folder)
    orca = subprocess.Popen([sys.executable, "-c", ORCA_ON_ITS_OWN, debug], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # No key before Orca listens to the keys: the toolkit waits for it on every key meanwhile.
        if not wait_for_log(debug, "Active window is", 60):
            print("FAIL: Orca did not find the program's window")
            return 1
        for _ in range(2):  # the list, the toggle, the pane
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            time.sleep(0.5)
        if wait_for_speech(debug, lambda said: any("Описание" in s for s in said), 10) is None:
            print("FAIL: Orca did not hear of the pane: %s" % spoken(debug)[-3:])
            return 1
        before = len(spoken(debug))
        subprocess.run(["xdotool", "key", "Down"], check=True)
        said = wait_for_speech(debug, lambda said: any(s.strip() == second.strip() for s in said[before:]), 10)
        if said is None:
            print("FAIL: after Down Orca said %s, not the second line %r" % (spoken(debug)[before:], second))
            return 1
        print("after Down Orca said %r" % second)
        return 0
    finally:
        orca.terminate()
        try:
            orca.wait(10)
        except subprocess.TimeoutExpired:
            orca.kill()


if __name__ == "__main__":
    sys.exit(main())
