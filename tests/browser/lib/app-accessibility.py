#!/usr/bin/python3
# The running application's window read and used through the accessibility bus, as a screen reader would:
#   texts HEADING   prints, one a line, the texts shown in the block whose heading is HEADING (nothing when
#                   it is not shown)
#   press NAME      presses the shown button named NAME; exits 1 when there is none
import sys

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def application():
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == "Tamrel":
            return candidate
    return None


def texts(heading):
    for node in walk(application()):
        if node.name == heading and showing(node):
            for inner in walk(node.parent):
                if inner.name and showing(inner):
                    print(inner.name)
            return 0
    return 0


def press(name):
    for node in walk(application()):
        if node.name == name and node.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(node):
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index) in ("Press", "press", "click"):
                    action.doAction(index)
                    return 0
            action.doAction(0)
            return 0
    return 1


command, argument = sys.argv[1], sys.argv[2]
sys.exit(texts(argument) if command == "texts" else press(argument))
