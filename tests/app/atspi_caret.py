#!/usr/bin/python3
"""Moves the caret of the description pane with the keys, over the accessibility bus as a screen
reader hears it: every key that moves the caret must bring object:text-caret-moved with the new
offset, and text-selection-changed only when the selection changes. Then asks the pane the
questions of a range's extents that reach outside its text, each to be answered at once with an
empty rectangle. Then the same for the articles window's name editor, opened with F2 on its
first item. The program's main window must have the keyboard. Exits 0 when every check held."""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

from atspi_boundaries import find_pane

failures = []
events = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def on_event(event):
    events.append((event.type, event.detail1, event.source))


def pump(seconds):
    """Lets the bus deliver its events for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def press(text, name, expected, selection_changes):
    """Presses a key and checks what the bus tells of the caret: one caret move to `expected`
    (None: no move; "moved": wherever it went), and a selection change exactly when
    `selection_changes`."""
    events.clear()
    before = text.caretOffset
    key(name)
    deadline = time.monotonic() + 10
    caret = []
    while time.monotonic() < deadline:
        pump(0.05)
        caret = [e for e in events if e[0] == "object:text-caret-moved"]
        if expected is None or caret:
            break
    pump(0.3)  # whatever else the key brings
    caret = [e[1] for e in events if e[0] == "object:text-caret-moved"]
    selection = [e for e in events if e[0] == "object:text-selection-changed"]
    print("%-12s caret moved to %s, selection changed %d times; caret offset %d" % (
        name, caret, len(selection), text.caretOffset))
    if expected is None:
        expect(not caret, "%s: no caret move, yet %s" % (name, caret))
    elif expected == "moved":  # one move, to wherever the caret went
        expect(len(caret) == 1 and caret[0] == text.caretOffset and caret[0] != before,
               "%s: the caret moved to %s, not once from %d to %d" % (name, caret, before, text.caretOffset))
    else:
        expect(caret == [expected], "%s: the caret moved to %s, not once to %d" % (name, caret, expected))
        expect(text.caretOffset == expected, "%s: the caret is at %d, not %d" % (name, text.caretOffset, expected))
    expect(bool(selection) == selection_changes, "%s: %d selection changes" % (name, len(selection)))


def extents_questions(text, what):
    """A range's extents reaching outside the text: an empty rectangle, answered at once."""
    length = text.characterCount
    # Long enough for a question that keeps the program busy to be timed, not cut off.
    Atspi.set_timeout(120000, 120000)
    for start, end in ((-2147483648, 0), (length + 1, 2147483647), (-2147483648, 2147483647), (-5, -2)):
        started = time.monotonic()
        try:
            answer = text.getRangeExtents(start, end, pyatspi.DESKTOP_COORDS)
            took = time.monotonic() - started
            print("%s: range extents (%d, %d) = %s in %.3f s" % (what, start, end, tuple(answer), took))
            expect(took < 10, "%s: range extents (%d, %d) took %.1f s" % (what, start, end, took))
            if start < 0 and end <= 0:
                expect(answer[2] <= 0 and answer[3] <= 0, "%s: (%d, %d) not empty" % (what, start, end))
        except Exception as error:  # a call that timed out comes back as an error
            expect(False, "%s: range extents (%d, %d): %s after %.1f s" % (
                what, start, end, error, time.monotonic() - started))
    # characterRect of a place before the text: the empty rectangle, not the first character's.
    for offset in (-1, -5):
        x, y, width, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        expect(width <= 0 and height <= 0, "%s: character %d has the extents %s" % (
            what, offset, (x, y, width, height)))


def pane_keys(pane):
    text = pane.queryText()
    whole = text.getText(0, -1)
    pane.queryComponent().grabFocus()
    pump(0.5)
    # From the text's start: a line down, the line's end and start, a word on, a character
    # selected and let go, and the text's end.
    first_line_end = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[2]
    second_line_end = text.getTextAtOffset(first_line_end, pyatspi.TEXT_BOUNDARY_LINE_START)[2]
    second_word = re.search(r"\w+\W+", whole).end()
    key("ctrl+Home")
    pump(0.5)
    expect(text.caretOffset == 0, "the caret at the text's start, not %d" % text.caretOffset)
    press(text, "Down", first_line_end, False)
    # End stops before the space that ends a wrapped line.
    press(text, "End", second_line_end - 1, False)
    press(text, "Home", first_line_end, False)
    press(text, "ctrl+Home", 0, False)
    press(text, "ctrl+Right", second_word, False)
    word = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_WORD_START)
    expected_word = re.match(r"\w+\W*", whole[second_word:]).group(0)
    expect(word[0] == expected_word, "the word at the caret is %r, not %r" % (word[0], expected_word))
    press(text, "shift+Right", second_word + 1, True)
    press(text, "shift+Left", second_word, True)
    press(text, "Left", second_word - 1, False)
    press(text, "Return", None, False)
    press(text, "Next", "moved", False)
    press(text, "Prior", "moved", False)
    press(text, "ctrl+End", text.characterCount, False)
    extents_questions(text, "pane")


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Странарий":
            return app
    return None


def find(root, role):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if node.getRoleName() == role:
            return node
        stack.extend(node[i] for i in range(node.childCount))
    return None


def editor_keys():
    app = None
    deadline = time.monotonic() + 30
    button = None
    while time.monotonic() < deadline and button is None:
        app = program()
        if app is not None:
            stack = [app]
            while stack and button is None:
                node = stack.pop()
                if node is None:
                    continue
                if node.getRoleName() == "push button" and node.name == "Статьи":
                    button = node
                stack.extend(node[i] for i in range(node.childCount))
        if button is None:
            time.sleep(0.1)
    if button is None:
        expect(False, "the articles button on the bus")
        return
    button.queryAction().doAction(0)
    pump(1)
    key("Home")
    pump(0.3)
    events.clear()
    key("F2")
    # The editor lies over the list, not among its items: it is found as what takes the focus.
    editor = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and editor is None:
        pump(0.1)
        editor = next((e[2] for e in events if e[0].startswith("object:state-changed:focused") and e[1] == 1
                       and e[2] is not None and e[2].getRoleName() == "text"), None)
    if editor is None:
        expect(False, "the name editor on the bus")
        return
    text = editor.queryText()
    length = text.characterCount
    print("editor %r, %d characters" % (text.getText(0, -1), length))
    press(text, "End", None, True)  # the name is selected whole, the caret at its end: it stays
    press(text, "Home", 0, False)
    press(text, "shift+Right", 1, True)
    press(text, "shift+Right", 2, True)
    press(text, "Right", None, True)  # the selection goes, the caret stays at its end
    press(text, "Right", 3, False)
    extents_questions(text, "editor")
    key("Escape")


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:text-caret-moved", "object:text-selection-changed",
                                           "object:state-changed:focused")
    pane = find_pane(pyatspi.Registry.getDesktop(0), time.monotonic() + 30)
    if pane is None:
        print("FAIL: no description pane with a text on the accessibility bus")
        return 1
    pane_keys(pane)
    editor_keys()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
