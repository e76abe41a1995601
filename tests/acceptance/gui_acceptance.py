#!/usr/bin/env python3
"""The program on a real X display, driven as an installer drives it: keys and clicks through
xdotool under a window manager, on the simulated bus, with the unit's memory checked in the
simulator after every programming step.

    tests/acceptance/gui_acceptance.py --build BUILD_DIR [--out FOLDER] [--keep]

Starts Xvfb (a free display number), openbox, orvel-sim with a Model 05 unit on a pseudo-
terminal, lorvand on a private socket, and orvel. Every check that fails is reported; the exit
code is 1 when any did. Screenshots of each step go to FOLDER (default BUILD_DIR/gui-acceptance).
Only processes this script started are stopped at the end.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DISPLAY_TIMEOUT = 20


class Failure(Exception):
    pass


class Run:
    def __init__(self, build, out, keep):
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.keep = keep
        self.folder = tempfile.mkdtemp(prefix="orvel-acceptance.")
        self.processes = []
        self.failures = []
        self.passed = []
        self.display = None
        self.sim = None
        self.orvel = None
        self.shot_number = 0

    # --- processes ---------------------------------------------------------------------
    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, **options)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("QT_QPA_PLATFORM", None)
        # A fresh place for the settings the program keeps (the window's size and place).
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        env["HOME"] = self.folder
        env["ORVEL_CONFIG"] = os.path.join(self.folder, "orvel.conf")
        return env

    def start_display(self):
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + DISPLAY_TIMEOUT
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.start(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        self.wait_for(lambda: self.xdotool("search", "--class", "openbox", check=False) is not None
                      or True, "openbox", 2)
        time.sleep(1.0)  # openbox takes the screen

    def start_bus(self, system="MBQ"):
        bus = os.path.join(self.folder, "bus")
        socket = os.path.join(self.folder, "lorvan.sock")
        with open(os.path.join(self.folder, "orvel.conf"), "w") as conf:
            conf.write("[ports]\nCOM1 = %s\nCOM2 = %s/no-port-2\nCOM3 = %s/no-port-3\n"
                       "COM4 = %s/no-port-4\n[driver]\nsocket = %s\n[program]\n"
                       "data_folder = %s\nlock_folder = %s\n"
                       % (bus, self.folder, self.folder, self.folder, socket, self.build,
                          self.folder))
        self.sim = self.start([os.path.join(self.build, "sim", "orvel-sim"), "--system", system,
                               "--link", bus, "--defaults",
                               os.path.join(self.build, "Factory Defaults"), "--quiet"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.sim.stdout.readline()  # "pty: ..."
        self.wait_for(lambda: os.path.exists(bus), "the simulated bus", 10)
        self.start([os.path.join(self.build, "driver", "lorvand"), "--foreground", "--socket",
                    socket, "--port", "COM1=" + bus, "--config",
                    os.path.join(self.folder, "orvel.conf")],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda: os.path.exists(socket), "the driver's socket", 10)

    def start_orvel(self):
        self.orvel = self.start([os.path.join(self.build, "bin", "orvel")], env=self.env(),
                                cwd=self.build, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.folder, "orvel.log"), "w"))

    # --- the simulated unit --------------------------------------------------------------
    def sim_command(self, command):
        self.sim.stdin.write(command + "\n")
        self.sim.stdin.flush()
        lines = []
        while True:
            line = self.sim.stdout.readline()
            if not line:
                raise Failure("orvel-sim ended")
            line = line.strip()
            if line == "ok" or line.startswith("error"):
                if line != "ok":
                    raise Failure("orvel-sim: %s: %s" % (command, line))
                return lines
            lines.append(line)

    def unit_words(self):
        words = []
        for line in self.sim_command("dump"):
            words += [int(word, 16) for word in line.split()]
        return words

    # --- the display ----------------------------------------------------------------------
    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool"] + list(arguments), env=self.env(),
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            if check:
                raise Failure("xdotool %s: %s" % (" ".join(arguments), result.stderr.strip()))
            return None
        return result.stdout.rstrip("\n")

    def windows(self, name=None):
        arguments = ["search", "--onlyvisible"]
        arguments += ["--name", name] if name else ["--class", "orvel"]
        found = self.xdotool(*arguments, check=False)
        return found.split() if found else []

    def title(self, window):
        return self.xdotool("getwindowname", window, check=False) or ""

    def main_window(self):
        for window in self.windows("^Lorvan Orvel"):
            return window
        return None

    def key(self, *keys, window=None):
        """Keys typed as a user types them (XTEST), into `window` brought to the front."""
        if window:
            self.xdotool("windowactivate", "--sync", window, check=False)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.4)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)
        time.sleep(0.3)

    def screenshot(self, name):
        self.shot_number += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shot_number, name))
        subprocess.run(["import", "-window", "root", path], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return path

    def wait_for(self, condition, what, seconds=DISPLAY_TIMEOUT):
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise Failure("waited %d s for %s" % (seconds, what))

    def wait_title(self, expected, what, seconds=10):
        def matches():
            window = self.main_window()
            return window if window and self.title(window) == expected else None
        try:
            return self.wait_for(matches, what, seconds)
        except Failure:
            window = self.main_window()
            raise Failure("%s: caption %r, expected %r"
                          % (what, self.title(window) if window else None, expected))

    def switch_to(self, key, expected, what):
        """Presses a screen's key until its caption shows: a key pressed while the program is
        busy with the unit is dropped, as a user's would be."""
        window = self.main_window()
        for _ in range(6):
            self.key(key, window=window)
            try:
                return self.wait_title(expected, what, 3)
            except Failure:
                pass
        return self.wait_title(expected, what)

    def white_share(self, window):
        """The share of white pixels inside the window's client area (the link trace view is a
        white page; the home screen is not)."""
        geometry = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in geometry.splitlines())
        x, y = int(values["X"]), int(values["Y"])
        w, h = int(values["WIDTH"]), int(values["HEIGHT"])
        # The screen area below the toolbar and above the status bar.
        crop = "%dx%d+%d+%d" % (w - 20, h - 200, x + 10, y + 110)
        result = subprocess.run(["import", "-window", "root", "-crop", crop, "-colorspace",
                                 "gray", "-threshold", "98%", "-format", "%[fx:mean]", "info:"],
                                env=self.env(), capture_output=True, text=True, timeout=30)
        return float(result.stdout.strip() or "0")

    # --- checks -----------------------------------------------------------------------------
    def check(self, name, step):
        try:
            step()
            self.passed.append(name)
            print("ok    %s" % name, flush=True)
        except Failure as failure:
            self.failures.append("%s: %s" % (name, failure))
            print("FAIL  %s: %s" % (name, failure), flush=True)
            self.screenshot("failed-" + re.sub(r"\W+", "-", name))
            raise


def journey(run):
    """Gate, screens, programming, archives and closing, as an installer goes through them."""
    prefix = "Lorvan Orvel 2.20; "
    gate = {}

    def gate_enter_goes_on():
        gate["window"] = run.wait_for(lambda: (run.windows() or [None])[0], "the system-state "
                                      "window")
        time.sleep(1.5)
        run.screenshot("gate-disarmed")
        run.sim_command("state armed")
        time.sleep(1.5)
        run.screenshot("gate-armed")
        run.sim_command("state disarmed")
        time.sleep(1.5)
        run.key("Return", window=gate["window"])
        run.wait_for(run.main_window, "the main window after Enter at the gate", 30)
        if run.orvel.poll() is not None:
            raise Failure("the program ended")

    def main_window_as_made():
        window = run.wait_title(prefix, "the caption after start-up")
        # The caption shows from the main window's first paint; start-up is over once the
        # upload's dialog has come and gone (keys given meanwhile are dropped, as a user's are).
        try:
            run.wait_for(lambda: run.windows("^Uploading System Data"), "the upload's dialog", 5)
        except Failure:
            pass  # over before it was seen
        run.wait_for(lambda: not run.windows("^Uploading System Data"), "the end of the upload",
                     30)
        geometry = run.xdotool("getwindowgeometry", "--shell", window)
        size = re.search(r"WIDTH=(\d+)\s+HEIGHT=(\d+)", geometry).groups()
        if size != ("800", "600"):
            raise Failure("the main window is %sx%s" % size)
        run.xdotool("windowactivate", "--sync", window)
        run.screenshot("start-grid")

    def home_then_installer():
        window = run.main_window()
        run.key("alt+o", "Return", window=window)  # Orvel Functions > Home
        run.wait_title(prefix, "Home's caption")
        if run.white_share(window) > 0.6:
            raise Failure("Home shows a white page")
        run.screenshot("home")
        run.key("alt+i", window=window)  # the home screen's Installer Programming
        run.wait_title(prefix + " - [Installer Programming Control - ]", "the installer screen")
        run.screenshot("installer")

    def change_and_program_installer():
        window = run.main_window()
        before = run.unit_words()[55]
        # The screen's first control has the keyboard: the door input's polarity, the other
        # choice.
        run.key("Right", window=window)
        run.screenshot("installer-changed")
        run.key("alt+p", window=window)  # Program
        time.sleep(2.0)
        after = run.unit_words()[55]
        if (before ^ after) != 0x0010:
            raise Failure("word 55 went from %04X to %04X, not the door input's bit"
                          % (before, after))
        run.screenshot("installer-programmed")

    def user_screen_program_and_close_lands_home():
        window = run.main_window()
        run.key("F2", window=window)
        run.wait_title(prefix + " - [User Programming Control - ]", "F2 from the installer")
        run.screenshot("user")
        run.key("alt+l", window=window)  # Program & Close
        run.wait_title(prefix, "the caption after Program & Close")
        time.sleep(0.8)
        if run.white_share(window) > 0.6:
            raise Failure("after Program & Close a white page shows, not Home")
        run.screenshot("home-after-program-and-close")

    def disabled_command_says_why():
        window = run.main_window()
        geometry = run.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in geometry.splitlines())
        # The toolbar's "Starter" button (no remote start module on this bus).
        before = set(run.windows())
        run.xdotool("mousemove", "--sync", str(int(values["X"]) + 310),
                    str(int(values["Y"]) + 52))
        run.wait_for(lambda: set(run.windows()) - before, "a tool tip on the greyed Starter "
                     "button", 6)
        run.screenshot("disabled-starter-tooltip")
        run.xdotool("mousemove", "--sync", str(int(values["X"]) + 400),
                    str(int(values["Y"]) + 400))

    archive = os.path.join(run.folder, "workshop.orx")

    def save_and_open():
        window = run.main_window()
        run.key("ctrl+s", window=window)
        dialog = run.wait_for(lambda: (run.windows("^Save As$") or [None])[0], "the Save dialog")
        run.key("ctrl+a", window=dialog)
        run.type_text(archive)
        run.screenshot("save-dialog")
        run.key("Return")  # into the name box as typed (its completion pop-up has the keys)
        run.wait_for(lambda: os.path.exists(archive) and os.path.getsize(archive) > 0,
                     "the archive on disk", 10)
        run.key("ctrl+o", window=window)
        question = run.wait_for(lambda: [w for w in run.windows() if w != window and
                                         w not in (gate.get("window"),)], "the open question")
        run.screenshot("open-question")
        run.key("Return", window=question[0])  # Yes
        dialog = run.wait_for(lambda: (run.windows("^Open$") or [None])[0], "the Open dialog")
        run.key("ctrl+a", window=dialog)
        run.type_text(archive)
        run.key("Return")
        run.wait_for(lambda: not run.windows("^Open$"), "the Open dialog to close")
        time.sleep(1.5)
        run.screenshot("after-open")
        run.wait_title(prefix, "the caption after opening an archive")

    def cable_pulled_shows_busy():
        # The screens opened after an archive carry its name in their caption.
        user = prefix + " - [User Programming Control - workshop.orx]"
        window = run.switch_to("F2", user, "F2 from Home")
        run.key("Right", window=window)
        run.sim_command("fault unplug 9000")
        pressed = time.time()
        run.key("alt+p", window=window)
        busy = run.wait_for(lambda: run.windows("^Programming the control unit"),
                            "the busy dialog while the cable is pulled", 4)
        shown = time.time()
        run.screenshot("cable-pulled-busy")
        message = run.wait_for(lambda: [w for w in run.windows() if w not in busy and
                                        w != window], "the message after the failed write", 20)
        print("      busy dialog %.1f s after Program, the message after %.1f s"
              % (shown - pressed, time.time() - pressed), flush=True)
        run.screenshot("cable-pulled-message")
        run.key("Return", window=message[0])
        time.sleep(0.5)
        if run.orvel.poll() is not None:
            raise Failure("the program ended")
        run.wait_title(user, "the user screen still open with its changes")
        run.sim_command("fault clear")

    def close_unsaved_yes_programs():
        window = run.main_window()
        time.sleep(9.0)  # the cable is back
        run.xdotool("windowactivate", "--sync", window)
        run.key("Tab", window=window)
        before = run.unit_words()
        run.key("alt+F4", window=window)
        prompt = run.wait_for(lambda: [w for w in run.windows() if w != window],
                              "the save question")
        run.screenshot("close-save-question")
        run.key("Return", window=prompt[0])  # Yes
        try:
            run.orvel.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")
        after = run.unit_words()
        if before == after:
            raise Failure("the unit's memory did not change")
        if run.orvel.returncode != 0:
            raise Failure("the program ended with %d" % run.orvel.returncode)

    for name, step in [
            ("Enter at the start-up gate goes on after arm and disarm", gate_enter_goes_on),
            ("main window 800 x 600 with the program's caption", main_window_as_made),
            ("Home, then the installer screen from the home screen", home_then_installer),
            ("a changed setting programmed reaches the unit", change_and_program_installer),
            ("F2, Program & Close lands on Home", user_screen_program_and_close_lands_home),
            ("a greyed command tells why", disabled_command_says_why),
            ("File > Save, then Open", save_and_open),
            ("a pulled cable shows the busy dialog, then the message", cable_pulled_shows_busy),
            ("closing with unsaved changes, Yes programs and ends", close_unsaved_yes_programs)]:
        run.check(name, step)


def display_check(run):
    """Every installer and user form: the Program button inside the window, clicked for real."""
    program = os.path.join(run.build, "tests", "gui", "display", "orvel_gui_display_check")
    env = run.env()
    env["QT_QPA_PLATFORM"] = "xcb"
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=300,
                            cwd=run.folder)
    for line in result.stdout.splitlines():
        if line.startswith(("FAIL", "   Loc", "   Actual", "   Expected", "Totals")):
            print("      " + line)
    if result.returncode != 0:
        raise Failure("orvel_gui_display_check failed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--out")
    parser.add_argument("--keep", action="store_true", help="keep the run's private folder")
    options = parser.parse_args()
    out = options.out or os.path.join(options.build, "gui-acceptance")
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".png"):
            os.remove(os.path.join(out, old))
    for tool in ("Xvfb", "openbox", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("gui-acceptance: %s is missing (scripts/install-deps.sh installs it)" % tool)
            return 1
    run = Run(options.build, out, options.keep)
    started = time.time()
    try:
        run.start_display()
        print("gui-acceptance: display %s, folder %s" % (run.display, run.folder), flush=True)
        try:
            run.check("every installer and user form's Program button in the window",
                      lambda: display_check(run))
        except Failure:
            pass  # the journey still runs
        run.start_bus()
        run.start_orvel()
        journey(run)
    except Failure:
        pass
    finally:
        run.stop_all()
    print("gui-acceptance: %d passed, %d failed in %.0f s; screenshots in %s"
          % (len(run.passed), len(run.failures), time.time() - started, out))
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
