#!/usr/bin/python3
# A stand-in for glemu-draw that answers every request wrongly, in the way that
# GLEMU_FAKE_DRAW_MODE names, for the caller's tests of faulty answers.
import os
import socket
import struct
import sys
import time

mode = os.environ.get("GLEMU_FAKE_DRAW_MODE", "")
sock = socket.socket(fileno=3)


def header(status, length, width, height):
    return b"GA" + bytes([status, 0]) + struct.pack("<IHH", length, width, height)


def png(width, height):
    import io
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (width, height), (1, 2, 3)).save(out, "PNG")
    return out.getvalue()


while True:
    msg, fds, _, _ = socket.recv_fds(sock, 8, 4)
    if not msg:
        sys.exit(0)
    for fd in fds:
        os.close(fd)
    if mode == "garbage":
        sock.sendall(b"this is no answer at all")
    elif mode == "short":
        sock.sendall(header(0, 1000, 256, 256) + b"\x89PNG")
        sock.close()
        time.sleep(0.2)
        sys.exit(0)
    elif mode == "over-cap":
        sock.sendall(header(0, 9 << 20, 256, 256))
    elif mode == "not-png":
        sock.sendall(header(0, 16, 256, 256) + b"GIF89a" + b"\0" * 10)
    elif mode == "bad-png":
        body = bytearray(png(256, 256))
        body[40:60] = b"\xff" * 20
        sock.sendall(header(0, len(body), 256, 256) + bytes(body))
    elif mode == "wrong-size":
        body = png(100, 200)
        sock.sendall(header(0, len(body), 100, 200) + body)
    elif mode == "exit":
        sys.exit(7)
    else:
        reason = b"fake \x01 reason\n"
        sock.sendall(header(1, len(reason), 0, 0) + reason)
