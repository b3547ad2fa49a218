#!/usr/bin/python3
"""Asks the description pane, over the accessibility bus, for every kind of text boundary at the
end of its text and just before it, as a screen reader reading by character, word, sentence,
line and paragraph does. Prints each answer; exits 0 when every question was answered."""
import sys
import time

import pyatspi


def find_pane(desktop, deadline):
    """The main window's description pane: the text of the program that holds the most characters."""
    while time.monotonic() < deadline:
        for app in desktop:
            if app is None or app.name != "Странарий":
                continue
            best = None
            stack = [app]
            while stack:
                node = stack.pop()
                if node is None:
                    continue
                try:
                    text = node.queryText()
                    if node.getRole() == pyatspi.ROLE_TEXT and (best is None or text.characterCount > best[1]):
                        best = (node, text.characterCount)
                except NotImplementedError:
                    pass
                stack.extend(node[i] for i in range(node.childCount))
            if best is not None and best[1] > 0:
                return best[0]
        time.sleep(0.1)
    return None


def main():
    registry = pyatspi.Registry
    pane = find_pane(registry.getDesktop(0), time.monotonic() + 30)
    if pane is None:
        print("FAIL: no description pane with a text on the accessibility bus")
        return 1
    text = pane.queryText()
    length = text.characterCount
    print(f"pane {pane.name!r}, {length} characters")
    failures = 0
    boundaries = [
        ("char", pyatspi.TEXT_BOUNDARY_CHAR),
        ("word start", pyatspi.TEXT_BOUNDARY_WORD_START),
        ("word end", pyatspi.TEXT_BOUNDARY_WORD_END),
        ("sentence start", pyatspi.TEXT_BOUNDARY_SENTENCE_START),
        ("sentence end", pyatspi.TEXT_BOUNDARY_SENTENCE_END),
        ("line start", pyatspi.TEXT_BOUNDARY_LINE_START),
        ("line end", pyatspi.TEXT_BOUNDARY_LINE_END),
    ]
    granularities = [
        ("char", pyatspi.TEXT_GRANULARITY_CHAR),
        ("word", pyatspi.TEXT_GRANULARITY_WORD),
        ("sentence", pyatspi.TEXT_GRANULARITY_SENTENCE),
        ("line", pyatspi.TEXT_GRANULARITY_LINE),
        ("paragraph", pyatspi.TEXT_GRANULARITY_PARAGRAPH),
    ]
    for offset in (length, length - 1):
        for name, boundary in boundaries:
            for ask in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
                started = time.monotonic()
                try:
                    answer, start, end = getattr(text, ask)(offset, boundary)
                except Exception as error:  # a call that timed out comes back as an error
                    print(f"FAIL: {ask}({offset}, {name}): {error} after {time.monotonic() - started:.3f} s")
                    failures += 1
                    continue
                print(f"{ask}({offset}, {name}) = [{start}, {end}) {answer[-20:]!r} in {time.monotonic() - started:.3f} s")
        for name, granularity in granularities:
            started = time.monotonic()
            try:
                answer, start, end = text.getStringAtOffset(offset, granularity)
            except Exception as error:
                # The toolkit's bridge may not offer the call and says so at once; only a call that
                # is not answered is a fault.
                took = time.monotonic() - started
                if took < 1 and "imeout" not in str(error) and "NoReply" not in str(error):
                    print(f"getStringAtOffset({offset}, {name}): not offered ({error})")
                    continue
                print(f"FAIL: getStringAtOffset({offset}, {name}): {error} after {took:.3f} s")
                failures += 1
                continue
            print(f"getStringAtOffset({offset}, {name}) = [{start}, {end}) {answer[-20:]!r} in {time.monotonic() - started:.3f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
