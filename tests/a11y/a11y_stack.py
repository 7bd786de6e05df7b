#!/usr/bin/env python3
"""The panel through the desktop's real accessibility stack, as a screen reader meets it.

Run inside a private session bus (dbus-run-session), it starts an X server of its own, the
AT-SPI bus and registry (activated through the session bus), a virtual Q7 on a
pseudo-terminal and the panel with accessibility on; an Orca of its own too, on that bus
and display, where one can start (never one that would replace a screen reader the user
runs: then the listeners below stand in for it, and it says so). Through AT-SPI it checks
the names, roles and values of the tree (the pop-up menus named by their captions, the
picked port as the port list's text, the status bar, what the unit reports on the level
sliders), the Activity Log's text, the events for a level changed and for OFF's result,
each announcement once; then keys sent with xdotool, with listeners registered (which
makes Qt's bridge hold back and deliver again every key), must send exactly their
commands to the unit, Shift+Tab must walk back step after step, and Return must press
the focused button. Where Orca runs, what it spoke is read from its debug output.

    a11y_stack.py <travin3> <q7sim>
Exits 77 (skipped) only where the stack cannot run: a tool or module missing."""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("a11y_stack: skipped, " + why, file=sys.stderr)
    sys.exit(SKIP)


for tool in ("Xvfb", "xdotool"):
    if not shutil.which(tool):
        skip(tool + " is not installed (packages: xvfb xdotool)")
if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    skip("no session bus (run under dbus-run-session; package dbus-daemon)")
try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    skip("no AT-SPI for Python (packages: python3-pyatspi gir1.2-atspi-2.0): %s" % error)

panel_bin, sim_bin = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="travin-a11y.")
children = []
failures = []


def cleanup():
    for child in reversed(children):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
    if os.environ.get("TRAVIN_A11Y_KEEP"):
        print("a11y_stack: kept " + work, file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)


def fail(message):
    print("a11y_stack: FAIL: " + message, file=sys.stderr)
    for name in ("panel.log", "sim.log", "orca.log"):
        path = os.path.join(work, name)
        if os.path.exists(path) and os.path.getsize(path):
            print("--- " + name, file=sys.stderr)
            print(open(path, errors="replace").read()[-4000:], file=sys.stderr)
    cleanup()
    sys.exit(1)


def pump(seconds=0.0):
    """Runs the main loop (AT-SPI events arrive through it) for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def wait_until(seconds, what, test):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        value = test()
        if value:
            return value
        time.sleep(0.05)
    fail("no %s within %d s" % (what, seconds))


def die_with_us():
    # Whatever happens to this script (a time-out killing it), its children go with it.
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start(args, log, env=None):
    child = subprocess.Popen(args, stdout=open(os.path.join(work, log), "w"), stderr=subprocess.STDOUT,
                             env=env or os.environ.copy(), preexec_fn=die_with_us)
    children.append(child)
    return child


# Never hangs: a call into AT-SPI that does not come back ends the test as failed.
signal.signal(signal.SIGALRM, lambda *_: fail("the test did not finish within 120 s"))
signal.alarm(120)


def step(text):
    print("a11y_stack: " + text, file=sys.stderr, flush=True)


# --- An X server of its own, on the first free display.
ready_r, ready_w = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(ready_w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                        pass_fds=(ready_w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        preexec_fn=die_with_us)
children.append(xvfb)
os.close(ready_w)
display = os.read(ready_r, 16).decode().strip()
if not display:
    fail("Xvfb did not start")
os.environ["DISPLAY"] = ":" + display
os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
os.environ["QT_QPA_PLATFORM"] = "xcb"
os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
os.environ["QT_ACCESSIBILITY"] = "1"
os.environ.pop("NO_AT_BRIDGE", None)
for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR"):
    os.environ.pop(name, None)

# --- The AT-SPI bus and registry, as a desktop session starts them.
launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                 if os.path.exists(p)), None)
if not launcher:
    skip("at-spi-bus-launcher is missing (package at-spi2-core)")
start([launcher, "--launch-immediately"], "bus.log")
if Atspi.init() not in (0, 1):
    fail("AT-SPI would not start")
Atspi.set_timeout(5000, 10000)

# --- Listeners, registered before the panel starts: the bridge then holds back every key.
events = []


def on_event(event):
    try:
        source = event.source
        events.append((event.type, source.get_role_name(), source.get_name() or "", event.any_data))
    except GLib.Error:
        pass


listener = Atspi.EventListener.new(on_event)
for kind in ("object:state-changed:showing", "object:text-changed:insert", "object:property-change:accessible-value",
             "object:text-caret-moved"):
    listener.register(kind)
heard_keys = []


def on_key(event):
    heard_keys.append(event.event_string)
    return False  # never consumed: the keys go on to the panel


key_listener = Atspi.DeviceListener.new(on_key)
Atspi.register_keystroke_listener(key_listener, None, 0,
                                  (1 << Atspi.EventType.KEY_PRESSED_EVENT) | (1 << Atspi.EventType.KEY_RELEASED_EVENT),
                                  Atspi.KeyListenerSyncType.NOSYNC)

# --- Orca, where it runs without a desktop (speech off: there is no sound here), of its
# own only: Orca ends or refuses for every other Orca of the same user, whatever its bus,
# so with one running (a person's screen reader) none is started here.
orca = None
orca_debug = os.path.join(work, "orca-debug.txt")


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


if not shutil.which("orca"):
    print("a11y_stack: Orca is not installed (package orca); the listeners stand in for it", file=sys.stderr)
elif not shutil.which("pgrep"):
    print("a11y_stack: Orca not started: pgrep (package procps) is missing to tell whether one runs already",
          file=sys.stderr)
elif other_orcas():
    print("a11y_stack: Orca not started: another Orca runs for this user (pids %s), which this test leaves alone;"
          " the listeners stand in for it" % ", ".join(other_orcas()), file=sys.stderr)
else:
    orca_env = os.environ.copy()
    orca_env["HOME"] = os.path.join(work, "home")
    os.makedirs(orca_env["HOME"])
    orca = start(["orca", "--disable", "speech", "--disable", "braille", "--debug", "--debug-file", orca_debug],
                 "orca.log", orca_env)
    pump(2)
    if orca.poll() is not None:
        print("a11y_stack: Orca could not start here (exit %s); the listeners stand in for it" % orca.returncode,
              file=sys.stderr)
        orca = None


def spoken():
    """What Orca spoke, in order (its speech is off; its debug output says what it would say)."""
    if not orca or not os.path.exists(orca_debug):
        return []
    said = []
    for line in open(orca_debug, errors="replace"):
        at = line.find("SPEECH OUTPUT: '")
        if at >= 0:
            said.append(line[at + len("SPEECH OUTPUT: '"):].split("'")[0])
    return said


def said(text):
    return [line for line in spoken() if text in line]


# --- The virtual unit, then the panel.
transcript = os.path.join(work, "transcript.txt")
start([sim_bin, "--name", "a11yq7", "--transcript", transcript], "sim.log")
port_link = os.path.join(os.environ["XDG_RUNTIME_DIR"], "travin3", "ports", "a11yq7")
wait_until(10, "the unit's port", lambda: os.path.islink(port_link))
panel = start([panel_bin, "--port", "a11yq7"], "panel.log")


def app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child and (child.get_name() or "").lower().startswith("travin"):
            return child
    return None


def walk(node, found, depth=0):
    if node is None or depth > 30:
        return
    try:
        found.append(node)
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), found, depth + 1)
    except GLib.Error:
        pass


def nodes():
    found = []
    walk(app(), found)
    return found


def named(name, role=None):
    for node in nodes():
        try:
            if node.get_name() == name and (role is None or node.get_role_name() == role):
                return node
        except GLib.Error:
            pass
    return None


def labelled(node):
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                names.append(relation.get_target(i).get_name())
    return names


def commands():
    if not os.path.exists(transcript):
        return []
    lines = [line.split() for line in open(transcript)]
    return [words[1] for words in lines if len(words) > 1 and words[1] != "V"]


wait_until(30, "the panel in the AT-SPI tree", lambda: named("Channel A level"))

step("the panel is in the tree")
# --- Names and roles.
def check(condition, message):
    if not condition:
        failures.append(message)


for caption in ("Power", "Map", "Program Mode", "Serial port"):
    combos = [n for n in nodes() if n.get_role_name() == "combo box" and caption in labelled(n)]
    check(len(combos) == 1, "one combo box labelled %r (found %d)" % (caption, len(combos)))
    # Named by the caption as well, not by the row it shows (what a reader says first).
    check([c.get_name() for c in combos] == [caption], "the combo box labelled %r is named %r"
          % (caption, [c.get_name() for c in combos]))
ports = next((n for n in nodes() if n.get_role_name() == "combo box" and n.get_name() == "Serial port"), None)
check(ports is not None and "Text" in ports.get_interfaces()
      and Atspi.Text.get_text(ports, 0, -1) == "a11yq7", "the port list's text is the picked port: %s"
      % (Atspi.Text.get_text(ports, 0, -1) if ports and "Text" in ports.get_interfaces() else None))
bars = [n for n in nodes() if n.get_role_name() == "status bar"]
check(len(bars) == 1 and bars[0].get_name() == "Q7 not connected",
      "one status bar, reading the link's state: %s" % [b.get_name() for b in bars])
check(named("Channel A level", "text") is not None, "the Channel A display reads 'Channel A level'")
check(named("Channel B level", "text") is not None, "the Channel B display reads 'Channel B level'")
frames = [n for n in nodes() if n.get_role_name() == "frame" and n.get_name() == "Travin 3"]
check(len(frames) == 1, "the panel is a frame named 'Travin 3'")

main_window = wait_until(10, "the panel's X window", lambda: subprocess.run(
    ["xdotool", "search", "--onlyvisible", "--name", "^Travin 3$"], capture_output=True, text=True).stdout.split())[0]
subprocess.run(["xdotool", "windowfocus", "--sync", main_window], timeout=10)


def focus(name, role):
    node = wait_until(10, "%s %r" % (role, name), lambda: named(name, role))
    Atspi.Component.grab_focus(node)
    wait_until(10, "the focus on %r" % name, lambda: node.get_state_set().contains(Atspi.StateType.FOCUSED))


def keys(*names):
    for key in names:
        subprocess.run(["xdotool", "key", key], timeout=10)
        pump(0.3)


# --- Keys, with the bridge holding every one back: Return on Connect connects.
step("names and roles checked")
focus("Connect", "push button")
keys("Return")
wait_until(10, "K at the unit after Return on Connect", lambda: commands() == ["K"])
def told(text):
    return [e for e in events if e[0] == "object:state-changed:showing" and e[3] and e[1] == "notification"
            and text in e[2]]


wait_until(10, "'Q7 Connected' told", lambda: told("Q7 Connected"))
pump(1)  # the first reply shown
check(len(told("Q7 Connected")) == 1, "'Q7 Connected' told once: %s" % told("Q7 Connected"))
check(bars and bars[0].get_name() == "Q7 Connected", "the status bar reads %r" % (bars[0].get_name() if bars else None))
if orca:
    wait_until(10, "Orca saying 'Q7 Connected'", lambda: said("Q7 Connected"))

step("connected with Return")
ch_a = named("Channel A Level", "slider") or next(n for n in nodes() if n.get_role_name() == "slider")
focus(ch_a.get_name(), "slider")
del events[:]
keys("Right", "Page_Up")
wait_until(10, "A1 and A6 at the unit", lambda: commands() == ["K", "A1", "A6"])
# The display shows what the unit reports: its text changes, as a screen reader hears it.
wait_until(10, "the Channel A display's new text", lambda: any(
    e[0].startswith("object:text-changed:insert") and e[2] == "Channel A level" for e in events))
wait_until(10, "what the unit reports on the slider", lambda: ch_a.get_description() == "The unit reports 6%")
keys("Escape")
wait_until(10, "K at the unit after Escape", lambda: commands() == ["K", "A1", "A6", "K"])
wait_until(10, "OFF's result told", lambda: told("OFF sent to the Q7"))
pump(1)
check(len(told("OFF sent to the Q7")) == 1, "OFF's result told once: %s" % told("OFF sent to the Q7"))
if orca:
    wait_until(10, "Orca saying OFF's result", lambda: said("OFF sent to the Q7"))
    pump(1)
    check(len(said("OFF sent to the Q7")) == 1, "Orca said OFF's result once: %s" % said("OFF sent to the Q7"))
step("A1, A6 and OFF sent by keys")
mode = next(n for n in nodes() if n.get_role_name() == "combo box" and "Program Mode" in labelled(n))
# Program Mode comes just before Connect while connected (the port list is greyed out).
focus("Disconnect", "push button")
keys("shift+Tab")
wait_until(10, "the focus on Program Mode after Shift+Tab", lambda: mode.get_state_set().contains(Atspi.StateType.FOCUSED))
# Back again and again, as a person does it: Shift let go of before Tab.
power = next(n for n in nodes() if n.get_role_name() == "combo box" and n.get_name() == "Power")
c_slider = next(n for n in nodes() if n.get_role_name() == "slider" and n.get_name() == "Pulse Rate")


def shift_tab():
    subprocess.run(["xdotool", "keydown", "shift", "keydown", "Tab", "keyup", "shift", "keyup", "Tab"], timeout=10)
    pump(0.3)


shift_tab()
wait_until(10, "the focus on Power after a second Shift+Tab", lambda: power.get_state_set().contains(Atspi.StateType.FOCUSED))
shift_tab()
shift_tab()
wait_until(10, "the focus on Pulse Rate after two more", lambda: c_slider.get_state_set().contains(Atspi.StateType.FOCUSED))
keys("Tab", "Tab", "Tab")
wait_until(10, "the focus back on Program Mode", lambda: mode.get_state_set().contains(Atspi.StateType.FOCUSED))
step("Shift+Tab walks back")
keys("Down")
wait_until(10, "M1 at the unit after Down on Program Mode (the unit got %s)" % commands(),
           lambda: commands() == ["K", "A1", "A6", "K", "M1"])
pump(1)
check(commands() == ["K", "A1", "A6", "K", "M1"], "exactly the keys' commands at the unit: %s" % commands())
check(len(heard_keys) > 0, "the key listener heard the keys")

step("M1 sent by Down")
# --- The Activity Log, opened from the keyboard, read as text.
keys("ctrl+a")
log_view = wait_until(10, "the Activity Log's text", lambda: next(
    (n for n in nodes() if n.get_role_name() == "text" and "Text" in n.get_interfaces()
     and "Tx:A6" in (Atspi.Text.get_text(n, 0, -1) or "")), None))
log_window = next((n for n in nodes() if n.get_name() == "Activity Log"), None)
check(log_window is not None and log_window.get_role_name() in ("frame", "window", "dialog"),
      "the Activity Log is a window, not a filler (%s)" % (log_window.get_role_name() if log_window else None))

# One line said for each arrow in the log, not also the line left behind.
Atspi.Component.grab_focus(log_view)
wait_until(10, "the focus in the Activity Log", lambda: log_view.get_state_set().contains(Atspi.StateType.FOCUSED))
keys("End")
pump(2)
mark = len(spoken())
del events[:]
keys("Up")
wait_until(10, "the caret a line up", lambda: any(e[0] == "object:text-caret-moved" for e in events))
pump(1)
check(Atspi.Text.get_n_selections(log_view) == 0, "an arrow in the log moves the caret, selecting nothing")
if orca:
    wait_until(10, "Orca saying the line", lambda: len(spoken()) > mark)
    pump(2)
    check(len(spoken()[mark:]) == 1, "Orca said one line for one arrow in the log: %s" % spoken()[mark:])

# The watchdog's act, said once: the panel stands still, the guardian switches the unit
# off, and when the panel runs again its box says so; here no window manager gives the box
# the keyboard, so a screen reader would not read it, and one notification says it.
step("the log read line by line")
del events[:]
mark = len(spoken())
os.kill(panel.pid, signal.SIGSTOP)
time.sleep(3)
os.kill(panel.pid, signal.SIGCONT)
wait_until(15, "the watchdog's box", lambda: named("OK", "push button"))
pump(3)
check(len(told("did not respond")) == 1, "the watchdog's act told once: %s" % told("did not respond"))
if orca:
    heard = [line for line in spoken()[mark:] if "did not respond" in line]
    check(len(heard) == 1, "Orca said the watchdog's act once: %s" % heard)

if failures:
    fail("\n  ".join(failures))
print("a11y_stack: passed%s" % (" with Orca running" if orca and orca.poll() is None else ""))
cleanup()
