"""What a screen reader is told over the accessibility bus, read with pyatspi as screen readers
read it. Run as: atspi_check.py browse FIRST_COUNTRY, atspi_check.py failure, or
atspi_check.py search (the search window, opened with Ctrl+F through xdotool)."""
import subprocess
import sys
import time

import pyatspi

failures = []


def wait_for(condition, what, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = condition()
        except Exception:  # the tree is still being built
            found = None
        if found:
            return found
        time.sleep(0.05)
    print("FAIL: %s did not arrive" % what)
    sys.exit(1)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        if child.getRoleName() != "list":
            yield from descendants(child)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Странарий":
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def named(root, role, name):
    for node in descendants(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def browse(first):
    main = wait_for(lambda: (lambda a: a and named(a, "frame", "Странарий"))(program()), "the main window")
    wait_for(lambda: showing(main), "the main window on view")
    images = {node.name for node in descendants(main) if node.getRoleName() == "image"}
    for picture in ("Карта", "Флаг", "Герб"):
        expect("%s: %s" % (picture, first) in images, "a picture named %s: %s among %s" % (picture, first, sorted(images)))

    about_button = named(main, "push button", "О программе")
    expect(about_button is not None, "the About button")
    if about_button is None:
        return
    about_button.queryAction().doAction(0)
    about = wait_for(lambda: (lambda f: f and showing(f) and f)(named(program(), "frame", "О программе")),
                     "the About window on view")
    for node in descendants(about):
        role = node.getRoleName()
        if role == "label":
            expect(showing(node), "the label %s showing" % node.name)
        if node.name == "Примечание":
            states = node.getState()
            expect(not states.contains(pyatspi.STATE_SHOWING), "the notice not showing")
    expect(named(about, "text", "Примечание") is not None, "the notice, named")
    print("main window pictures: %s; About: %s" % (", ".join(sorted(images)), ", ".join(
        "%s %s" % (n.name, "showing" if showing(n) else "not showing") for n in descendants(about))))


def failure():
    box = wait_for(lambda: (lambda a: a and next((n for n in descendants(a) if n.getRoleName() == "alert"), None))(
        program()), "the error box")
    wait_for(lambda: showing(box), "the error box on view")
    expect(named(box, "image", "Ошибка") is not None, "the error box's icon named Ошибка")
    expect(named(box, "label", "File not found.") is not None, "the error box's text")
    print("error box: %s" % ", ".join("%s %s" % (n.getRoleName(), n.name) for n in descendants(box)))


def search():
    main = wait_for(lambda: (lambda a: a and named(a, "frame", "Странарий"))(program()), "the main window")
    wait_for(lambda: showing(main), "the main window on view")
    subprocess.run(["xdotool", "key", "ctrl+f"], check=True)
    window = wait_for(lambda: (lambda f: f and showing(f) and f)(named(program(), "frame", "Поиск")),
                      "the search window on view")
    field = wait_for(lambda: named(window, "text", "Поиск"), "the query field named Поиск")
    results = wait_for(lambda: named(window, "list", "Результаты"), "the result list named Результаты")
    # Typed as a screen reader's user types through the text interface; the results follow.
    field.queryEditableText().setTextContents("гимны")
    wait_for(lambda: results.description.startswith("Найдено: "), "the count in the list's description")
    rows = [results.getChildAtIndex(i) for i in range(min(results.childCount, 5))]
    names = [row.name for row in rows if row is not None]
    expect(len(names) > 0, "rows in the result list")
    expect(all(": " in name and len(name.split(": ", 1)[1]) > 0 for name in names),
           "every row read as where and snippet: %s" % names)
    expect(any("имн" in name.split(": ", 1)[1] for name in names if ": " in name),
           "a snippet with the word found: %s" % names)
    print("search: %s; rows: %s" % (results.description, names[:2]))


if sys.argv[1] == "browse":
    browse(sys.argv[2])
elif sys.argv[1] == "search":
    search()
else:
    failure()
sys.exit(1 if failures else 0)
