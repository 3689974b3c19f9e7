#!/usr/bin/python3
"""Press-to-panel time of the real application, measured from outside as a user
would see it: xdotool presses Ctrl+Alt+Space (the default hotkey) over a word of a Qt window, and the clock
stops when the translated card is up (the word panel is mapped and the lookup's
confusion-log entry, written right after the card is shown, is on disk).

Run inside the headless desktop, after building:
    scripts/headless.sh /usr/bin/python3 bench/bench_press_to_panel.py build
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
GLOSSMERE = os.path.join(build, "src/app/glossmere")
QT_TARGET = os.path.join(build, "tests/e2e/glossmere_e2e_qt_target")
TEXT = ("house water table window garden street music friend winter summer family money letter answer "
        "morning evening mountain river flower forest animal doctor teacher country kitchen bottle")
PRESSES = 20


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=20)


def visible(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return bool(out.stdout.split())


def log_entries(path):
    try:
        with open(path) as f:
            return {e["word"]: e for e in json.load(f)}
    except (OSError, ValueError):
        return {}


def main():
    home = tempfile.mkdtemp(prefix="glossmere-bench-")
    os.makedirs(os.path.join(home, "config/Glossmere"))
    with open(os.path.join(home, "config/Glossmere/Glossmere.json"), "w") as f:
        json.dump({"onboardingComplete": True, "targetLanguage": "fr", "wordOverlayDurationSeconds": 0.3}, f)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    log_path = os.path.join(home, "data/Glossmere/confusion_log.json")
    app = subprocess.Popen([GLOSSMERE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    target = subprocess.Popen([QT_TARGET, "--text", TEXT], stdout=subprocess.PIPE, text=True)
    words = json.loads(target.stdout.readline())["words"]
    time.sleep(3)  # start-up and warm-up of the application

    def press(word, x, y, done):
        xdotool("mousemove", str(x), str(y))
        deadline = time.monotonic() + 5
        while visible(app.pid) and time.monotonic() < deadline:
            time.sleep(0.05)  # the previous panel has gone
        start = time.perf_counter()
        xdotool("keydown", "ctrl", "keydown", "alt", "key", "space", "keyup", "alt", "keyup", "ctrl")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if done():
                elapsed = time.perf_counter() - start
                return elapsed if visible(app.pid) else None
            time.sleep(0.001)
        return None

    # The first press makes the language pair's session; not counted.
    w0 = words[0]
    press(w0["word"], w0["x"], w0["y"], lambda: w0["word"] in log_entries(log_path))

    uncached, cached, missed = [], [], []
    for w in words[1:PRESSES + 1]:
        t = press(w["word"], w["x"], w["y"], lambda: w["word"] in log_entries(log_path))
        entry = log_entries(log_path).get(w["word"])
        if t is None or entry is None or not entry["translation"]:
            missed.append(w["word"])
            continue
        uncached.append(t)
    found = [w for w in words[1:PRESSES + 1] if w["word"] not in missed]
    for i in range(PRESSES):
        w = found[i % len(found)]
        before = log_entries(log_path)[w["word"]]["seenCount"]
        t = press(w["word"], w["x"], w["y"],
                  lambda: log_entries(log_path).get(w["word"], {}).get("seenCount", 0) > before)
        if t is not None:
            cached.append(t)

    app.terminate()
    target.terminate()
    app.wait()

    def report(name, xs):
        xs = sorted(x * 1000 for x in xs)
        if not xs:
            print("%-9s no samples" % name)
            return
        q = statistics.quantiles(xs, n=4) if len(xs) > 1 else [xs[0]] * 3
        print("%-9s n=%2d  median %6.1f ms  p25 %6.1f  p75 %6.1f  min %6.1f  max %6.1f"
              % (name, len(xs), statistics.median(xs), q[0], q[2], xs[0], xs[-1]))

    report("uncached", uncached)
    report("cached", cached)
    if missed:
        print("not translated (left out):", ", ".join(missed))


if __name__ == "__main__":
    main()
