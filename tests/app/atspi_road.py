#!/usr/bin/python3
"""Drives the real app through the desktop accessibility bus (AT-SPI), the way a screen
reader or a switch user would: every control is found by its role and accessible name and
operated through its accessibility action or by synthesized key presses.

    atspi_road.py --question TEXT --answer TEXT [--timeout S] -- APP [ARGS...]

Starts APP (with the environment it was given), then: Manual Entry, checks the empty
composer's Submit is reported disabled, types the question into the composer's question
field, Submit, wait for the streamed answer on the answer screen and
for the stream to end; checks that the home screen's controls under the answer screen are
not exposed; asks a follow-up sent with Enter and one sent with the send button's press
action; closes the answer screen with Escape; History, and finds the saved record's row.
Then starts APP once more on a 1280x800 X server of its own with a camera that fails to
start, and reads where the crop window and its caption are the first time they are on the
bus: inside the window. Runs inside the caller's D-Bus session (the accessibility bus is
activated from it). On failure prints the step, the application's accessibility tree and the
app's output, and exits with 1.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

HOME_CONTROLS = ("Settings", "History", "Import Photo", "Take Photo", "Manual Entry")
KEYSYM_RETURN = 0xFF0D
KEYSYM_ESCAPE = 0xFF1B

BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON_MENU}
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_EDITBAR,
              pyatspi.ROLE_PASSWORD_TEXT}


class StepFailed(Exception):
    pass


def safe(call, default=None):
    try:
        return call()
    except Exception:  # a node that went away while it was being read
        return default


def states(node):
    state_set = safe(node.getState)
    return state_set if state_set is not None else None


def has_state(node, state):
    state_set = states(node)
    return bool(state_set) and state_set.contains(state)


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING) or has_state(node, pyatspi.STATE_VISIBLE)


def children(node):
    count = safe(lambda: node.childCount, 0) or 0
    for index in range(count):
        child = safe(lambda: node.getChildAtIndex(index))
        if child is not None:
            yield child


def walk(node, depth=0, limit=60):
    yield node, depth
    if depth >= limit:
        return
    for child in children(node):
        yield from walk(child, depth + 1, limit)


def text_of(node):
    text = safe(node.queryText)
    if text is None:
        return None
    return safe(lambda: text.getText(0, -1))


def describe(node):
    role = safe(node.getRoleName, "?")
    name = safe(lambda: node.name, "") or ""
    description = safe(lambda: node.description, "") or ""
    state_set = states(node)
    flags = []
    if state_set is not None:
        for label, state in (("showing", pyatspi.STATE_SHOWING), ("enabled", pyatspi.STATE_ENABLED),
                             ("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                             ("checked", pyatspi.STATE_CHECKED)):
            if state_set.contains(state):
                flags.append(label)
    line = f"[{role}] {name!r}"
    if description:
        line += f" description={description[:80]!r}"
    text = text_of(node) if role in ("text", "entry", "paragraph") else None
    if text:
        line += f" text={text[:80]!r}"
    if flags:
        line += " (" + ", ".join(flags) + ")"
    return line


def dump_tree(node, out=sys.stdout):
    for item, depth in walk(node):
        print("  " * depth + describe(item), file=out)


class Road:
    def __init__(self, app_command, timeout, environment=None):
        self.timeout = timeout
        self.log = tempfile.NamedTemporaryFile(prefix="owlvana-app-", suffix=".log", delete=False)
        self.process = subprocess.Popen(app_command, stdout=self.log, stderr=subprocess.STDOUT,
                                        env=environment)
        self.app = None
        self.step = "starting"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def app_output(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as log:
            return log.read()

    def fresh(self):
        """Drops what libatspi cached, so every poll reads the app's current tree."""
        if self.app is not None:
            safe(lambda: self.app.clear_cache())

    def wait_for(self, what, probe):
        deadline = time.monotonic() + self.timeout
        while True:
            if self.process.poll() is not None:
                raise StepFailed(f"the app exited with status {self.process.returncode} "
                                 f"while waiting for {what}")
            self.fresh()
            result = probe()
            if result:
                return result
            if time.monotonic() > deadline:
                raise StepFailed(f"timed out after {self.timeout} s waiting for {what}")
            time.sleep(0.1)

    def find_app(self):
        def probe():
            desktop = pyatspi.Registry.getDesktop(0)
            for candidate in children(desktop):
                if safe(lambda: candidate.get_process_id(), -1) == self.process.pid:
                    return candidate
            return None

        self.app = self.wait_for("the app on the accessibility bus", probe)
        safe(lambda: self.app.set_cache_mask(Atspi.Cache.NONE))
        return self.app

    def find(self, predicate, root=None):
        for node, _ in walk(root or self.app):
            if predicate(node):
                return node
        return None

    def control(self, roles, name, *, enabled=True, exact=True):
        def matches(node):
            if safe(node.getRole) not in roles or not showing(node):
                return False
            node_name = safe(lambda: node.name, "") or ""
            if (node_name != name) if exact else (name not in node_name):
                return False
            return not enabled or has_state(node, pyatspi.STATE_ENABLED)

        return self.wait_for(f"a showing{' enabled' if enabled else ''} control {name!r}",
                             lambda: self.find(matches))

    def press(self, node):
        action = safe(node.queryAction)
        if action is None:
            raise StepFailed(f"{describe(node)} offers no actions")
        names = [safe(lambda i=i: action.getName(i), "") for i in range(action.nActions)]
        for wanted in ("press", "click", "activate"):
            for index, action_name in enumerate(names):
                if (action_name or "").lower() == wanted:
                    try:
                        if not action.doAction(index):
                            raise StepFailed(f"{describe(node)}: action {action_name!r} refused")
                    except GLib.Error:
                        # The press closed the screen holding the control before the app
                        # replied; the caller checks the effect.
                        pass
                    return
        raise StepFailed(f"{describe(node)} has no press action, only {names}")

    def activate(self, node, what, effect):
        """Presses `node` with its accessibility action and waits for `effect`. A control whose
        press action does nothing is reported and then clicked through the accessibility
        bus's event synthesizer at the centre of its extents, so the road goes on."""
        self.press(node)
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            self.fresh()
            if effect():
                return
            time.sleep(0.1)
        print(f"WARNING: the press action of {describe(node)} had no effect; clicking it",
              file=sys.stderr)
        component = safe(node.queryComponent)
        if component is None:
            raise StepFailed(f"{describe(node)} has no extents to click")
        x, y, width, height = component.getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, pyatspi.MOUSE_B1C)
        self.wait_for(what, effect)

    def press_strictly(self, node, what, effect):
        """Presses `node` with its accessibility action only: a press without effect fails."""
        self.press(node)
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline:
            self.fresh()
            if effect():
                return
            time.sleep(0.1)
        raise StepFailed(f"the press action of {describe(node)} had no effect ({what})")

    def key(self, keysym):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    def exposed_home_controls(self):
        """Controls of the home screen a screen reader could still reach: showing ones.

        Qt 6.4 lists hidden items too; screen readers skip nodes that are not showing."""
        return [describe(node) for node, _ in walk(self.app)
                if safe(node.getRole) in BUTTON_ROLES and safe(lambda: node.name) in HOME_CONTROLS
                and showing(node)]

    def expect_home_controls_hidden(self, screen):
        """The home screen's controls leave the tree's showing part once `screen` covers the
        window (a sheet covers it when its opening movement has ended)."""
        try:
            self.wait_for(f"the home screen's controls to be hidden under {screen}",
                          lambda: not self.exposed_home_controls())
        except StepFailed:
            raise StepFailed(f"the home screen's controls are exposed under {screen}: "
                             + "; ".join(self.exposed_home_controls()))

    def showing_named(self, name, roles=None):
        return self.find(lambda node: showing(node) and safe(lambda: node.name) == name
                         and (roles is None or safe(node.getRole) in roles))

    def type_into(self, field, text):
        """Focuses `field` through its accessibility interface and types `text` as key presses."""
        component = safe(field.queryComponent)
        if component is None or not component.grabFocus():
            raise StepFailed(f"{describe(field)} cannot take the focus")
        self.wait_for("the question field to have the keyboard focus",
                      lambda: has_state(field, pyatspi.STATE_FOCUSED))
        for character in text:
            pyatspi.Registry.generateKeyboardEvent(0, character, pyatspi.KEY_STRING)
        return self.wait_for(f"the typed text {text!r} in the question field",
                             lambda: text_of(field) == text)


def extents(node):
    component = safe(node.queryComponent)
    if component is None:
        raise StepFailed(f"{describe(node)} has no extents")
    return tuple(component.getExtents(pyatspi.DESKTOP_COORDS))


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def first_placement(command, timeout):
    """The app on a 1280x800 screen whose camera fails to start: the first time the crop
    window and its caption are on the bus, both lie inside the window (and the window on
    the screen), and the caption says that no camera was found."""
    scratch = tempfile.mkdtemp(prefix="owlvana-first-frame-")
    xvfb_pid = None
    road = None
    try:
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_xserver.py")
        started = subprocess.run(
            [sys.executable, helper, "--auth", os.path.join(scratch, "Xauthority"),
             "--log", os.path.join(scratch, "xvfb.log"), "--screen", "1280x800x24"],
            capture_output=True, text=True, timeout=60)
        if started.returncode != 0:
            raise StepFailed("no 1280x800 X server could be started")
        display, xvfb_pid = started.stdout.split()
        config = os.path.join(scratch, "config")
        os.makedirs(os.path.join(config, "owlvana"))
        with open(os.path.join(config, "owlvana", "preferences.ini"), "w", encoding="utf-8") as ini:
            ini.write("[General]\nonboardingPresented=true\n")
        environment = dict(os.environ, DISPLAY=display, XAUTHORITY=os.path.join(scratch, "Xauthority"),
                           XDG_CONFIG_HOME=config,
                           OWLVANA_CAMERA_FILE=os.path.join(scratch, "no-such-camera.jpg"))
        road = Road(command, timeout, environment)
        road.find_app()

        def placed():
            frame = road.find(lambda node: safe(lambda: node.name) == "Crop Window")
            window = road.find(lambda node: safe(node.getRole) == pyatspi.ROLE_FRAME)
            caption = road.find(lambda node: safe(lambda: node.name) in (
                "No camera found", "Take a picture of a question"))
            if frame is None or window is None or caption is None:
                return None
            return frame, window, caption

        frame, window, caption = road.wait_for("the crop window on the bus", placed)
        frame_box, window_box, caption_box = extents(frame), extents(window), extents(caption)
        if not inside(window_box, (0, 0, 1280, 800)):
            raise StepFailed(f"the window {window_box} does not fit the 1280x800 screen")
        if not inside(frame_box, window_box):
            raise StepFailed(f"the crop window {frame_box} lies outside the window {window_box}")
        if not inside(caption_box, window_box):
            raise StepFailed(f"the caption {caption_box} lies outside the window {window_box}")
        road.wait_for("the caption saying no camera was found",
                      lambda: road.find(lambda node: showing(node)
                                        and safe(lambda: node.name) == "No camera found"))
        road.control(BUTTON_ROLES, "Type a Question")
        road.control(BUTTON_ROLES, "Import Photo")
        print(f"PASS: first placement: window {window_box}, crop window {frame_box}, "
              f"caption {caption_box}")
    except StepFailed:
        if road is not None and road.app is not None:
            road.fresh()
            print("--- accessibility tree (1280x800, no camera) ---", file=sys.stderr)
            dump_tree(road.app, sys.stderr)
            print("--- app output (1280x800, no camera) ---", file=sys.stderr)
            print(road.app_output(), file=sys.stderr)
        raise
    finally:
        if road is not None:
            road.stop()
            os.unlink(road.log.name)
        if xvfb_pid is not None:
            try:
                os.kill(int(xvfb_pid), 15)
            except OSError:
                pass
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--question", required=True)
    parser.add_argument("--answer", required=True, help="the answer's text as plain text")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no app command given")

    road = Road(command, options.timeout)
    passed = False
    try:
        road.step = "find the app on the accessibility bus"
        road.find_app()

        road.step = "open the composer"
        road.activate(road.control(BUTTON_ROLES, "Manual Entry"), "the composer",
                      lambda: road.showing_named("Enter your question here", TEXT_ROLES))

        road.step = "the empty composer's Submit is reported disabled"
        submit = road.control(BUTTON_ROLES, "Submit", enabled=False)
        if has_state(submit, pyatspi.STATE_ENABLED) or has_state(submit, pyatspi.STATE_SENSITIVE):
            raise StepFailed(f"{describe(submit)} is reported enabled with no question typed")

        road.step = "type the question"
        field = road.control(TEXT_ROLES, "Enter your question here")
        road.type_into(field, options.question)

        road.step = "submit"
        road.activate(road.control(BUTTON_ROLES, "Submit"), "the answer screen",
                      lambda: road.showing_named("AI Tutor"))

        road.step = "wait for the streamed answer"

        def answered():
            bubble = road.find(lambda node: showing(node) and safe(lambda: node.name) == "Answer"
                               and options.answer in (safe(lambda: node.description, "") or ""))
            busy = road.showing_named("Generating a response")
            return bubble if bubble is not None and busy is None else None

        road.wait_for(f"the answer {options.answer!r} and the end of the stream", answered)
        question_bubble = road.find(lambda node: showing(node) and safe(lambda: node.name) == "Question"
                                    and options.question in (safe(lambda: node.description, "") or ""))
        if question_bubble is None:
            raise StepFailed("the answer screen shows no question bubble with the question")

        road.step = "controls under the answer screen"
        road.expect_home_controls_hidden("the answer screen")

        def answers():
            return [node for node, _ in walk(road.app)
                    if showing(node) and safe(lambda: node.name) == "Answer"]

        def finished(count):
            return lambda: (len(answers()) >= count and road.showing_named("Generating a response") is None
                            and options.answer in (safe(lambda: answers()[-1].description, "") or ""))

        road.step = "a follow-up sent with Enter"
        prompt = road.control(TEXT_ROLES, "Prompt")
        road.type_into(prompt, "and in the day")
        road.key(KEYSYM_RETURN)
        road.wait_for("the answer to the follow-up sent with Enter", finished(2))

        road.step = "a follow-up sent with the send button's press action"
        prompt = road.control(TEXT_ROLES, "Prompt")
        road.type_into(prompt, "and in winter")
        road.press_strictly(road.control(BUTTON_ROLES, "Submit"), "the follow-up was not sent",
                            lambda: len(answers()) >= 3)
        road.wait_for("the answer to the follow-up sent with the press action", finished(3))

        road.step = "close the answer screen with Escape"
        prompt = road.control(TEXT_ROLES, "Prompt")
        component = safe(prompt.queryComponent)
        if component is None or not component.grabFocus():
            raise StepFailed(f"{describe(prompt)} cannot take the focus")
        road.key(KEYSYM_ESCAPE)
        road.wait_for("the answer screen to close", lambda: road.showing_named("AI Tutor") is None)

        road.step = "open the history and find the record"

        def saved_row():
            return road.find(lambda node: safe(node.getRole) in BUTTON_ROLES | {pyatspi.ROLE_LIST_ITEM}
                             and showing(node)
                             and options.question in (safe(lambda: node.name, "") or ""))

        road.activate(road.control(BUTTON_ROLES, "History"), "the history", saved_row)
        row = saved_row()
        print(f"PASS: the history shows {describe(row)}")
        road.step = "controls under the history"
        road.expect_home_controls_hidden("the history")
        road.stop()

        road.step = "the first placement of the crop window at 1280x800 without a camera"
        first_placement(command, options.timeout)
        passed = True
        return 0
    except StepFailed as failure:
        print(f"FAIL at step '{road.step}': {failure}", file=sys.stderr)
        if road.app is not None:
            road.fresh()
            print("--- accessibility tree ---", file=sys.stderr)
            dump_tree(road.app, sys.stderr)
        else:
            desktop = pyatspi.Registry.getDesktop(0)
            print("--- applications on the bus ---", file=sys.stderr)
            for candidate in children(desktop):
                print(f"{describe(candidate)} pid={safe(lambda: candidate.get_process_id())}",
                      file=sys.stderr)
        return 1
    finally:
        road.stop()
        output = road.app_output()
        os.unlink(road.log.name)
        if output.strip() and not passed:
            print("--- app output ---", file=sys.stderr)
            print(output, file=sys.stderr, end="" if output.endswith("\n") else "\n")


if __name__ == "__main__":
    sys.exit(main())
