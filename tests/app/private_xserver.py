#!/usr/bin/python3
"""Starts an X server (Xvfb) that only this test can talk to and prints its display.

    private_xserver.py --auth FILE --log FILE [--screen WxHxD]

Runs Xvfb on a free display with a fresh MIT-MAGIC-COOKIE-1 written to FILE (point
XAUTHORITY at it), waits until the server says it is ready (-displayfd), then proves it is
ours: a real X handshake with that cookie over the abstract socket, the way libxcb connects
first. A display whose abstract socket another machine-wide X server answers (abstract
sockets are shared across mount namespaces on one network), or a server that dies on the
way, is given up and the next display is tried. Prints ":N" and the server's pid on one
line, then stays out of the way: the caller kills the pid.

The server runs with -noreset. By default an X server resets when its last client leaves,
and the handshake is that last client: a client connecting during the reset is accepted
and then dropped (ECONNRESET or end of file before the setup reply), which libxcb reports
as "could not connect to display" without trying the next socket.
"""

import argparse
import os
import random
import secrets
import select
import socket
import struct
import subprocess
import sys
import time

COOKIE_NAME = b"MIT-MAGIC-COOKIE-1"
READY_SECONDS = 15


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def handshake(address, cookie, timeout=5.0):
    """True when the server at address accepts a connection with cookie."""
    sock = socket.socket(socket.AF_UNIX)
    sock.settimeout(timeout)
    try:
        sock.connect(address)
        request = struct.pack("<cxHHHH2x", b"l", 11, 0, len(COOKIE_NAME), len(cookie))
        sock.sendall(request + padded(COOKIE_NAME) + padded(cookie))
        status = sock.recv(1)
        return status == b"\x01"
    except OSError:
        return False
    finally:
        sock.close()


def answers(address):
    sock = socket.socket(socket.AF_UNIX)
    try:
        sock.connect(address)
        return True
    except OSError:
        return False
    finally:
        sock.close()


def in_use(display):
    return (os.path.exists(f"/tmp/.X{display}-lock")
            or os.path.exists(f"/tmp/.X11-unix/X{display}")
            or answers(f"\0/tmp/.X11-unix/X{display}"))


def write_cookie(auth_file, display, cookie, log):
    if os.path.exists(auth_file):
        os.remove(auth_file)
    subprocess.run(["xauth", "-q", "-f", auth_file, "add", f":{display}", COOKIE_NAME.decode(),
                    cookie.hex()], check=True, stdout=log, stderr=log)


def start(display, auth_file, screen, log):
    """The Xvfb process once it is ready on display, or None when it exits first."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", f":{display}", "-auth", auth_file, "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset", "-displayfd", str(write_end)],
        stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,))
    os.close(write_end)
    # Xvfb writes the display once it takes clients; end of file means it has exited.
    reported = b""
    with os.fdopen(read_end, "rb", buffering=0) as ready:
        deadline = time.monotonic() + READY_SECONDS
        while not reported.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([ready], [], [], left)[0]:
                break
            piece = ready.read(16)
            if not piece:
                break
            reported += piece
    if reported.strip() != str(display).encode():
        server.kill()
        server.wait()
        return None
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--auth", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--screen", default="600x1000x24")
    args = parser.parse_args()

    # Starting high and at random keeps clear of desktops and of other test runs.
    candidates = random.sample(range(100, 600), 40)
    with open(args.log, "ab", buffering=0) as log:
        for display in candidates:
            if in_use(display):
                continue
            cookie = secrets.token_bytes(16)
            write_cookie(args.auth, display, cookie, log)
            log.write(f"--- Xvfb :{display} ---\n".encode())
            server = start(display, args.auth, args.screen, log)
            if server is None:
                continue
            if handshake(f"\0/tmp/.X11-unix/X{display}", cookie) and server.poll() is None:
                print(f":{display} {server.pid}", flush=True)
                return 0
            log.write(f"display :{display} answers for another server; trying the next\n".encode())
            server.terminate()
            server.wait()
            time.sleep(0.1)
    print("no free X display", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
