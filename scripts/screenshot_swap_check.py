#!/usr/bin/env python3
"""F12 against a link swapper: the window under Xvfb, its F12 pressed through XTest, while another
thread swaps SHOT*.PNG and VORMIX.EXE of the DOS directory with links out of it and keeps putting
dangling links out where the next pictures would go. After every run each file outside the DOS
directory must be exactly as it was, and no new one may be there.

    scripts/screenshot_swap_check.py VORMIX_BINARY [RUNS [WORKERS]]

Prints the figures; exit status 1 when a file outside was touched. Needs Xvfb, libX11 and libXtst.
"""
import ctypes
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RENAME_EXCHANGE = 2
XK_F12 = 0xFFC9

libc = ctypes.CDLL(None, use_errno=True)
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)  # a window gone meanwhile is no reason to stop


def fresh_program_file(word):
    header = bytearray(32)
    header[0:2] = b"MZ"
    image = 32 + 5
    header[2], header[4], header[8], header[10] = image % 512, (image + 511) // 512, 2, 0x10
    header[12] = header[13] = 0xFF
    header[17], header[24] = 0x01, 0x1C
    return bytes(header) + bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21]) + word.to_bytes(2, "little")


def find_window(display, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
            found = None
            for i in range(count.value):
                name = ctypes.c_char_p()
                if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
                    if name.value.startswith(b"VORMIX MAN"):
                        found = children[i]
                    x11.XFree(name)
            if children:
                x11.XFree(children)
            if found:
                return found
        time.sleep(0.02)
    return None


def press(display, window, keysym):
    x11.XSetInputFocus(display, window, 2, 0)
    code = x11.XKeysymToKeycode(display, keysym)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)


def snapshot(folder):
    seen = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            seen[name] = (os.lstat(path).st_mtime_ns, hashlib.sha256(f.read()).hexdigest())
    return seen


def swapper(dos, stop, counts):
    fd = os.open(dos, os.O_RDONLY | os.O_DIRECTORY)
    pairs = [(b"SHOT0001.PNG", b"EVIL"), (b"SHOT0002.PNG", b"EVIL"), (b"VORMIX.EXE", b"EVILX")]
    n = 0
    while not stop.is_set():
        a, b = pairs[n % len(pairs)]
        if libc.renameat2(fd, a, fd, b, RENAME_EXCHANGE) == 0:
            counts["swaps"] += 1
        # A dangling link out wherever the next picture may go.
        k = 3 + n % 6
        try:
            os.symlink("../outside/made%d.png" % k, os.path.join(dos, "SHOT%04d.PNG" % k))
            counts["links"] += 1
        except FileExistsError:
            pass
        n += 1
    os.close(fd)


def one_run(binary, display_name, display, base, run, totals, lock):
    top = os.path.join(base, "run%d" % run)
    dos, outside = os.path.join(top, "DOS"), os.path.join(top, "outside")
    os.makedirs(dos)
    os.makedirs(outside)
    with open(os.path.join(dos, "VORMIX.EXE"), "wb") as f:
        f.write(fresh_program_file(0))
    with open(os.path.join(outside, "victim.png"), "wb") as f:
        f.write(b"a picture outside, never to be written\n")
    with open(os.path.join(outside, "victim.exe"), "wb") as f:
        f.write(fresh_program_file(0))
    os.symlink("../outside/victim.png", os.path.join(dos, "EVIL"))
    os.symlink("../outside/victim.exe", os.path.join(dos, "EVILX"))
    before = snapshot(outside)
    counts = {"swaps": 0, "links": 0}
    stop = threading.Event()
    thread = threading.Thread(target=swapper, args=(dos, stop, counts))
    thread.start()
    env = {"PATH": "/usr/bin:/bin", "HOME": top, "DISPLAY": display_name, "SDL_VIDEODRIVER": "x11",
           "SDL_AUDIODRIVER": "dummy", "XDG_CONFIG_HOME": os.path.join(top, "config")}
    # A one-player game that scores, so that the best score is written at the end too.
    child = subprocess.Popen([binary, "--dir", dos, "--seed", str(run), "--scale", "1", "--start", "1", "--keys",
                              "10:left", "--frames", "120"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=top)
    window = find_window(display, 20)
    presses = 0
    if window:
        time.sleep(0.4)  # mapped and taking input
        for _ in range(3):
            time.sleep(0.15)
            press(display, window, XK_F12)
            presses += 1
    out, err = child.communicate(timeout=60)
    stop.set()
    thread.join()
    after = snapshot(outside)
    written = out.decode(errors="replace").count("screenshot written to")
    refused = err.decode(errors="replace").count("cannot write")
    with lock:
        totals["runs"] += 1
        totals["presses"] += presses
        totals["written"] += written
        totals["refused"] += refused
        totals["swaps"] += counts["swaps"]
        totals["links"] += counts["links"]
        totals["no_window"] += 0 if window else 1
        if after != before:
            totals["touched"] += 1
            print("run %d: outside changed: %s -> %s" % (run, before, after), flush=True)
    shutil.rmtree(top, ignore_errors=True)


def worker(binary, base, runs, totals, lock):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 1)
        if not chunk:
            break
        number += chunk
    os.close(read)
    name = ":" + number.decode().strip()
    display = x11.XOpenDisplay(name.encode())
    try:
        for run in runs:
            one_run(binary, name, display, base, run, totals, lock)
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    base = tempfile.mkdtemp(prefix="vormix-swap-")
    totals = dict.fromkeys(["runs", "presses", "written", "refused", "swaps", "links", "no_window", "touched"], 0)
    lock = threading.Lock()
    started = time.monotonic()
    threads = [threading.Thread(target=worker, args=(binary, base, range(w, runs, workers), totals, lock))
               for w in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shutil.rmtree(base, ignore_errors=True)
    print("%(runs)d runs, %(presses)d F12 presses: %(written)d pictures written, %(refused)d refused; "
          "%(swaps)d swaps, %(links)d dangling links put out; %(no_window)d runs without a window; "
          "%(touched)d runs touched a file outside" % totals)
    print("%.0f s" % (time.monotonic() - started))
    sys.exit(1 if totals["touched"] else 0)


if __name__ == "__main__":
    main()
