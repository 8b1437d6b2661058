# Draws a simple pair of scissors as an RGBA PNG (pure Python, anti-aliased by supersampling).
import math, os, struct, sys, zlib

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def shape(x, y):
    """Colour at unit coordinates (0..1), or None."""
    # blades: two thick segments crossing at the pivot
    pivot = (0.5, 0.45)
    if math.hypot(x - pivot[0], y - pivot[1]) < 0.045:
        return (60, 60, 60)
    for (ax, ay, bx, by) in ((0.36, 0.66, 0.80, 0.06), (0.64, 0.66, 0.20, 0.06)):
        d = seg_dist(x, y, ax, ay, bx, by)
        # blades taper towards the tip
        t = max(0.0, min(1.0, (ay - y) / (ay - by)))
        if d < 0.055 * (1.0 - 0.7 * t):
            return (170, 180, 190)
    # handle rings
    for cx in (0.30, 0.70):
        r = math.hypot(x - cx, y - 0.78)
        if 0.10 < r < 0.17:
            return (200, 40, 40)
    return None

def render(size, path):
    ss = 4
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0]; n = 0
            for sj in range(ss):
                for si in range(ss):
                    c = shape((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    if c:
                        n += 1
                        for k in range(3): acc[k] += c[k]
            if n:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (ss * ss)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    raw = b''.join(rows)
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) \
        + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)

# Usage: drawicons.py resources/icons
# The window's icons, and the desktop icon at the sizes of the hicolor theme that menus use.
out = sys.argv[1]
render(128, out + '/scissors_128.png')
render(64, out + '/scissors_64.png')
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    folder = '%s/hicolor/%dx%d' % (out, size, size)
    os.makedirs(folder, exist_ok=True)
    render(size, folder + '/quorvan.png')
