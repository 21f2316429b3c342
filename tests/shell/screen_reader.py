#!/usr/bin/python3
"""Follows the window as a screen reader does, through the desktop's accessibility bus (AT-SPI),
and drives it as its user would: reads the prompt, presses "Next >", follows the progress bar
until the label says how the install ended, then presses "Finish".

    screen_reader.py PROGRAM     (in a session bus of its own: dbus-run-session)

The window goes onto a virtual display (Xvfb) that the reader starts for itself, with a cookie in a
folder of its own, so that no other user's program reaches it and a busy machine cannot hand it a
display whose server is not yet listening or belongs to another run.

Prints what it reads, one line each: "prompt: TEXT", "next: enabled|disabled",
"bar: NAME VALUE" at each change, "end: TEXT" and "exit: STATUS". Exits 1 where the window did
not show up or did not end within its time.
"""
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

APPLICATION = "sorvex-installer"


def nodes(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from nodes(child)


def wait_for(read, seconds):
    """The first true answer of read() within the time, or None; a window still starting may
    answer with an error."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            answer = read()
        except Exception:  # pylint: disable=broad-except
            answer = None
        if answer:
            return answer
        time.sleep(0.05)
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        found = desktop.getChildAtIndex(index)
        if found is not None and found.name == APPLICATION:
            return found
    return None


def control(window, role, name=None):
    for accessible in nodes(window):
        if accessible.getRoleName() == role and (name is None or accessible.name == name):
            return accessible
    return None


def start_display():
    """An Xvfb of this user's, once it accepts connections (it writes its number then), and the
    folder that holds its cookie; DISPLAY and XAUTHORITY lead to it."""
    folder = tempfile.mkdtemp(prefix="screen-reader-")
    authority = os.path.join(folder, "authority")
    cookie = secrets.token_hex(16)
    for number in range(200 + os.getpid() % 400, 1000):
        subprocess.run(["xauth", "-q", "-f", authority, "add", f":{number}", ".", cookie],
                       check=True)
        ready, written = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", f":{number}", "-displayfd", str(written), "-auth", authority,
             "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            pass_fds=[written], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(written)
        # The server writes the number, then a line break, and fails if the pipe is gone by then.
        answer = b""
        while not answer.endswith(b"\n"):
            part = os.read(ready, 16)
            if not part:
                break
            answer += part
        os.close(ready)
        if answer.strip():
            os.environ.update(DISPLAY=f":{number}", XAUTHORITY=authority)
            return server, folder
        server.wait()  # the number was taken: the next one
    shutil.rmtree(folder)
    return None, None


def press(name):
    """Presses the button in a process of its own: the window answers the press only once the
    click has run, and the install runs in it."""
    return subprocess.Popen([sys.executable, __file__, "--press", name])


def follow():
    if sys.argv[1] == "--press":
        window = wait_for(application, 30)
        control(window, "push button", sys.argv[2]).queryAction().doAction(0)
        return 0
    program = subprocess.Popen(sys.argv[1:],
                               env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    window = wait_for(application, 30)
    if window is None:
        program.kill()
        print("no window")
        return 1
    label = control(window, "label")
    print("prompt:", wait_for(lambda: label.name, 30), flush=True)
    next_button = control(window, "push button", "Next >")
    enabled = next_button.getState().contains(pyatspi.STATE_ENABLED)
    print("next:", "enabled" if enabled else "disabled", flush=True)
    if not enabled:
        program.kill()
        return 1
    presser = press("Next >")
    bar = control(window, "progress bar")
    shown = None
    end = time.monotonic() + 120
    while time.monotonic() < end:
        reading = (bar.name, int(bar.queryValue().currentValue))
        if reading != shown and reading[0]:
            print("bar:", *reading, flush=True)
            shown = reading
        if label.name.startswith(("The installation completed", "Failed")) or \
                next_button.name == "Finish":
            break
        time.sleep(0.02)
    reading = (bar.name, int(bar.queryValue().currentValue))
    if reading != shown:
        print("bar:", *reading)
    print("end:", label.name, flush=True)
    presser.wait()
    press("Finish").wait()
    try:
        print("exit:", program.wait(timeout=30))
    except subprocess.TimeoutExpired:
        program.kill()
        print("exit: still running")
        return 1
    return 0


def main():
    if sys.argv[1] == "--press":
        return follow()
    server, folder = start_display()
    if server is None:
        print("no display")
        return 1
    try:
        return follow()
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder)


sys.exit(main())
