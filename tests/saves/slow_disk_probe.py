#!/usr/bin/python3
"""Slow-storage probe: the real glossmere binary on a slow disk (glossmere_slow_disk
preloaded: every fsync held a set time, or costing the file's size at a set rate).
Run by hand in the headless desktop, from the build folder:

    scripts/headless.sh python3 ../tests/saves/slow_disk_probe.py [--build .] [--presses 100]
                        [--cards 100000] [--rate-mb 40] [--per-second 5.5] [--hold-ms 3000]

exits:   each fsync held --hold-ms; a new user's start is ended 2 s in by its X server
         going away, SIGHUP, SIGTERM or SIGINT. Says whether Glossmere.json was saved
         whole and how long the exit took.
presses: a deck of --cards cards, fsync costing the file's size at --rate-mb MB/s;
         --presses hotkey presses at --per-second over words of a GTK window. Reports
         the memory of the process (VmRSS) before and at its peak and how long after the
         last press the deck on disk caught up; then, in two more runs ended 1 s after
         the last press, how long SIGTERM took and how many new cards SIGKILL lost.
Exit status 0 when every exit saved the preferences and the presses made cards.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GTK_TARGET = os.path.join(HERE, "..", "e2e", "targets", "gtk_target.py")

WORDS = ("house water table window garden street music friend winter summer family money letter answer "
         "morning evening mountain river flower forest animal doctor teacher country kitchen bottle apple "
         "bread chair door city book school paper horse bird fish tree road night island village church "
         "market ship wall bridge glass milk cheese butter sugar coffee shirt shoe hat").split()


def wait_for(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=20)


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


class Run:
    def __init__(self, args, disk_env, display=None, deck=None):
        self.home = tempfile.mkdtemp(prefix="glossmere-slow-disk-")
        self.config = os.path.join(self.home, "config", "Glossmere")
        self.data = os.path.join(self.home, "data", "Glossmere")
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        if deck is not None:
            os.makedirs(self.config)
            os.makedirs(self.data)
            with open(os.path.join(self.config, "Glossmere.json"), "w") as f:
                json.dump({"onboardingComplete": True, "targetLanguage": "fr"}, f)
            with open(self.deck_path(), "wb") as f:
                f.write(deck)
        self.disk_log = os.path.join(self.home, "disk.log")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.dirname(self.config),
                        XDG_DATA_HOME=os.path.dirname(self.data), XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_RUNTIME_DIR=runtime, LD_PRELOAD=args.slow_disk, GLOSSMERE_SLOW_DISK_LOG=self.disk_log,
                        **disk_env)
        if display:
            self.env["DISPLAY"] = display
        self.stderr = open(os.path.join(self.home, "stderr.log"), "w")
        self.proc = subprocess.Popen([args.glossmere], env=self.env, stdout=subprocess.DEVNULL, stderr=self.stderr)

    def deck_path(self):
        return os.path.join(self.data, "review_deck.json")

    def deck_bytes(self):
        try:
            with open(self.deck_path(), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def disk_writes_begun(self):
        try:
            with open(self.disk_log) as f:
                return f.read()
        except OSError:
            return ""

    def end(self, sig, timeout=120):
        started = time.monotonic()
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return time.monotonic() - started

    def remove(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


def probe_exits(args):
    ok = True
    print("exits: each fsync held %d ms, the program ended 2 s after start" % args.hold_ms)
    for how in ("the X server goes away", "SIGHUP", "SIGTERM", "SIGINT"):
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        display = ":" + xvfb.stdout.readline().strip()
        run = Run(args, {"GLOSSMERE_SLOW_DISK_MS": str(args.hold_ms)}, display=display)
        time.sleep(2)
        started = time.monotonic()
        if how.startswith("SIG"):
            run.proc.send_signal(getattr(signal, how))
        else:
            xvfb.kill()
        try:
            code = run.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            code = None
        took = time.monotonic() - started
        xvfb.kill()
        xvfb.wait()
        try:
            with open(os.path.join(run.config, "Glossmere.json")) as f:
                saved = isinstance(json.load(f), dict)
        except (OSError, ValueError):
            saved = False
        ok = ok and saved
        print("  %-24s exit status %-4s after %5.1f s; Glossmere.json %s" %
              (how, code, took, "saved whole" if saved else "MISSING"))
        run.remove()
    return ok


def make_deck(cards):
    entries = []
    for i in range(cards):
        entries.append('{"id":"00000000-0000-4000-8000-%012d","sourceText":"seed%d","translation":"graine%d",'
                       '"targetLanguage":"fr","direction":"englishToTarget","status":"new",'
                       '"nextNotificationDate":820600000.5,"dateAdded":820600000.5}' % (i, i, i))
    return ("[" + ",".join(entries) + "]").encode()


def cards_on_disk(run, words):
    deck = run.deck_bytes()
    return {w for w in words if b'"sourceText":"%s"' % w.encode() in deck}


def press_words(args, run, target):
    """The presses, at the given rate, then 1 s more; samples the memory meanwhile. Returns the peak
    in MB and the time of the last press."""
    peak = [rss_mb(run.proc.pid)]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_mb(run.proc.pid))
            time.sleep(0.1)

    sampler = threading.Thread(target=sample)
    sampler.start()
    interval = 1.0 / args.per_second
    order = [WORDS[i % len(WORDS)] for i in range(args.presses)]
    next_at = time.monotonic()
    for word in order:
        x, y = target[word]
        xdotool("mousemove", str(x), str(y))
        xdotool("keydown", "alt")
        xdotool("key", "space")
        xdotool("keyup", "alt")
        next_at += interval
        time.sleep(max(0.0, next_at - time.monotonic()))
    last = time.monotonic()
    time.sleep(1)
    done.set()
    sampler.join()
    return peak[0], last


def probe_presses(args):
    rate = args.rate_mb * 1e6
    print("presses: a %d-card deck, fsync at %g MB/s, %d presses at %g a second" %
          (args.cards, args.rate_mb, args.presses, args.per_second))
    deck = make_deck(args.cards)
    print("  deck file %.1f MB: each of its fsyncs costs %.2f s" % (len(deck) / 1e6, len(deck) / rate))
    text = "\n".join(" ".join(WORDS[i:i + 10]) for i in range(0, len(WORDS), 10))
    window = subprocess.Popen(["/usr/bin/python3", GTK_TARGET, "--text", text], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    target = {w["word"]: (w["x"], w["y"]) for w in json.loads(window.stdout.readline())["words"]}
    window.stdout.close()
    results = {}
    try:
        for ending in ("none", "SIGTERM", "SIGKILL"):
            run = Run(args, {"GLOSSMERE_SLOW_DISK_BYTES_PER_SECOND": str(rate)}, deck=deck)
            time.sleep(args.settle)
            before = rss_mb(run.proc.pid)
            peak, last = press_words(args, run, target)
            if ending == "none":
                # Caught up: no fsync under way and the deck unchanged for 2 s.
                changed = last
                seen = None
                deadline = time.monotonic() + 300
                while time.monotonic() < deadline:
                    stamp = os.stat(run.deck_path()).st_mtime_ns
                    if stamp != seen:
                        seen, changed = stamp, time.monotonic()
                    log = run.disk_writes_begun()
                    if log.count("begin ") == log.count("end ") and time.monotonic() - changed > 2:
                        break
                    time.sleep(0.1)
                run.end(signal.SIGTERM)
                results["kept"] = cards_on_disk(run, WORDS)
                print("  memory %.0f MB before the presses, %.0f MB at the peak" % (before, peak))
                print("  the deck on disk caught up %.1f s after the last press (%d new cards)" %
                      (max(0.0, changed - last), len(results["kept"])))
            elif ending == "SIGTERM":
                took = run.end(signal.SIGTERM)
                found = cards_on_disk(run, results["kept"])
                print("  SIGTERM 1 s after the last press: exit after %.1f s, %d of %d new cards on disk" %
                      (took, len(found), len(results["kept"])))
            else:
                run.end(signal.SIGKILL)
                found = cards_on_disk(run, results["kept"])
                results["lost"] = len(results["kept"]) - len(found)
                print("  SIGKILL 1 s after the last press: %d of %d new cards lost" %
                      (results["lost"], len(results["kept"])))
            run.remove()
    finally:
        window.terminate()
        window.wait()
    return bool(results.get("kept"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=".")
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--cards", type=int, default=100000)
    parser.add_argument("--rate-mb", type=float, default=40)
    parser.add_argument("--per-second", type=float, default=5.5)
    parser.add_argument("--hold-ms", type=int, default=3000)
    parser.add_argument("--settle", type=float, default=8, help="seconds from start to the first press")
    parser.add_argument("--only", choices=("exits", "presses"))
    args = parser.parse_args()
    args.glossmere = os.path.abspath(os.path.join(args.build, "src", "app", "glossmere"))
    args.slow_disk = os.path.abspath(os.path.join(args.build, "tests", "saves", "libglossmere_slow_disk.so"))
    for path in (args.glossmere, args.slow_disk):
        if not os.path.exists(path):
            sys.exit("%s is missing: build the glossmere and glossmere_slow_disk targets first" % path)
    ok = True
    if args.only in (None, "exits"):
        ok = probe_exits(args) and ok
    if args.only in (None, "presses"):
        ok = probe_presses(args) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
