#!/usr/bin/env python3
"""The thumbnailer on hostile documents: wall time, peak memory (the program and its children),
exit status and what it wrote, for one or more builds side by side.

    python3 bench/thumbnailer-hostile.py build/bin/tovra-thumbnailer [OTHER-BUILD ...]

The documents are made here: 2000 blur filters (about 380 KB), 300000 circles (19 MB), a
62 MB document of 640000 rectangles, and a small SVG that embeds a 20000 x 20000 PNG (1.6 GB
once decoded); each a 1024 x 512 SVG with a 480 x 160 PNG beside it, drawn at -s 256, so the
written size tells which was drawn (256 x 128 the SVG, 256 x 85 the PNG).
A benchmark, not a test: a build without limits may take minutes per document (cut at
BENCH_THUMB_TIMEOUT seconds, default 120).
"""
import base64
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TIMEOUT = float(os.environ.get("BENCH_THUMB_TIMEOUT", "120"))


def png(width, height):
    """A black-and-white PNG (one bit per pixel), small however large."""
    row = b"\x00" + b"\x00" * ((width + 7) // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def document(svg_body):
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           'width="1024" height="512">' + svg_body + "</svg>")
    return json.dumps({
        "schemaVersion": 1,
        "project": {"tree": {}},
        "thumbnailSvg": base64.b64encode(svg.encode()).decode(),
        "thumbnail": base64.b64encode(png(480, 160)).decode(),
    })


def documents():
    blurs = "".join(f'<filter id="f{i}"><feGaussianBlur stdDeviation="20"/></filter>'
                    f'<rect x="{i % 50}" y="{i % 40}" width="900" height="400" filter="url(#f{i})"/>' for i in range(2000))
    circles = "".join(f'<circle cx="{i % 1024}" cy="{i * 7 % 512}" r="3"/>' for i in range(300000))
    rects = "".join(f'<rect x="{i % 1024}" y="{i * 7 % 512}" width="5" height="5" fill="#336699" stroke="#000"/>'
                    for i in range(640000))
    image = ('<image width="1024" height="512" xlink:href="data:image/png;base64,' +
             base64.b64encode(png(20000, 20000)).decode() + '"/>')
    return [("2000 blur filters", document(blurs)), ("300000 circles", document(circles)),
            ("62 MB document", document(rects)), ("20000 x 20000 image", document(image))]


def run(program, path, out):
    """Wall time, peak resident memory of the program or any of its children, exit, output."""
    if os.path.exists(out):
        os.remove(out)
    usage = out + ".usage"
    start = time.monotonic()
    # /usr/bin/time reports the largest resident size among the program and its children.
    # In a process group of its own, so a run that is cut ends with everything it started.
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", usage, program, "-s", "256", path, out],
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        child.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        return f">{TIMEOUT:.0f} s (cut)", "-", "-", "-"
    wall = time.monotonic() - start
    with open(usage) as f:
        lines = f.read().split()
    rss = f"{int(lines[-1]) / 1024:.0f} MB" if lines and lines[-1].isdigit() else "-"
    written = "nothing"
    if os.path.exists(out):
        with open(out, "rb") as f:
            head = f.read(24)
        written = f"{struct.unpack('>I', head[16:20])[0]} x {struct.unpack('>I', head[20:24])[0]}"
    return f"{wall:.2f} s", rss, str(child.returncode), written


def main():
    programs = sys.argv[1:]
    if not programs:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="tovra-thumb-bench-") as tmp:
        cases = []
        for name, text in documents():
            path = os.path.join(tmp, name.replace(" ", "-") + ".tov")
            with open(path, "w") as f:
                f.write(text)
            cases.append((name, path, os.path.getsize(path)))
        print(f"{'document':24} {'size':>9}  {'program':40} {'wall':>12} {'peak RSS':>9} {'exit':>4}  written")
        for name, path, size in cases:
            for program in programs:
                wall, rss, status, written = run(program, path, os.path.join(tmp, "out.png"))
                print(f"{name:24} {size / 1e6:7.2f}MB  {program[-40:]:40} {wall:>12} {rss:>9} {status:>4}  {written}",
                      flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
