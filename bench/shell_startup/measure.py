#!/usr/bin/env python3
"""Start-up to first paint and resident memory of the shell against a bare WebKitGTK window.

Each program is started RUNS times, alternately, in a fresh profile, with WebKit's
accelerated compositing on and off. Both programs print "first-paint AGO" two
animation frames after their page finished loading, AGO being how many ms before
that the page's first content was painted (the browser's first-contentful-paint).
"loaded" is the time from spawning the process until that line; "first paint" is
that time less AGO. Memory is the summed RSS of the process and all its
descendants (WebKit's web and network processes) SETTLE seconds after that.
Prints medians and like-for-like ratios.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "5"))
SETTLE = float(os.environ.get("SETTLE", "2"))
TIMEOUT = 60


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(argv, env):
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)
    paint = loaded = None
    try:
        deadline = start + TIMEOUT
        while time.monotonic() < deadline:
            line = proc.stdout.readline()
            if not line:
                break
            if line.startswith(b"first-paint "):
                loaded = time.monotonic() - start
                ago = float(line.split()[1])
                paint = loaded - ago / 1000 if ago >= 0 else loaded
                break
        if paint is None:
            raise RuntimeError(f"{argv[0]} never reported its first paint")
        time.sleep(SETTLE)
        memory = rss_kib(descendants(proc.pid))
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return paint, loaded, memory


def main():
    shell, bare = sys.argv[1], sys.argv[2]
    # "-sw" rows run with WebKit's accelerated compositing off. Under Xvfb the compositor
    # renders through software GL, whose cost grows with the page and varies from run to
    # run; each program is compared with the other in the same mode.
    sw = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
    variants = (("bare", [bare], {}), ("shell", [shell], {}), ("bare-sw", [bare], sw), ("shell-sw", [shell], sw))
    results = {name: [] for name, _, _ in variants}
    for i in range(RUNS):
        for name, argv, extra in variants:
            home = tempfile.mkdtemp(prefix="orvane-bench-")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                       XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=f"{home}/run", ORVANE_BENCH_FIRST_PAINT="1",
                       **extra)
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
            try:
                results[name].append(one_run(argv, env))
            finally:
                shutil.rmtree(home, ignore_errors=True)
    print(f"runs per program: {RUNS} (medians; memory {SETTLE:.0f} s after load, process tree RSS)")
    med = {}
    for name in results:
        paints, loads, mems = zip(*results[name])
        med[name] = (statistics.median(paints), statistics.median(loads), statistics.median(mems))
        print(f"  {name:8}  first paint {med[name][0] * 1000:6.0f} ms (min {min(paints) * 1000:.0f}, max {max(paints) * 1000:.0f})"
              f"   loaded {med[name][1] * 1000:6.0f} ms (min {min(loads) * 1000:.0f}, max {max(loads) * 1000:.0f})"
              f"   memory {med[name][2] / 1024:6.1f} MiB")
    for shell_row, bare_row in (("shell", "bare"), ("shell-sw", "bare-sw")):
        s, b = med[shell_row], med[bare_row]
        print(f"  ratio {shell_row}/{bare_row}: first paint {s[0] / b[0]:.2f}x, loaded {s[1] / b[1]:.2f}x,"
              f" memory {s[2] / b[2]:.2f}x")


if __name__ == "__main__":
    main()
