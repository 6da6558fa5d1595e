#!/usr/bin/env python3
"""Writes the renderer's 5.1 and 7.1 ambisonic decoders (AmbDec files) beside this script.

Each speaker's row is the third-order horizontal projection of pairwise amplitude panning
(energy normalised) between neighbouring speakers, so a source straight ahead is carried by the
centre speaker instead of a phantom centre between the front pair. Run it again after changing a
layout; the files it writes are kept in the repository."""
import math
import os

ORDER = 3
# ACN channels of a horizontal decoder up to third order: 0 1 3 4 8 9 15.
CHANNEL_MASK = 0x831B

LAYOUTS = {
    # OpenAL Soft's 5.1 has its surrounds at the sides.
    "5.1": [("LF", 30), ("RF", -30), ("CE", 0), ("LS", 110), ("RS", -110)],
    "7.1": [("LF", 30), ("RF", -30), ("CE", 0), ("LB", 150), ("RB", -150), ("LS", 90),
            ("RS", -90)],
}


def harmonics(azimuth):
    """N3D horizontal harmonics in ACN order at `azimuth` (radians, left positive)."""
    values = [1.0]
    for m in range(1, ORDER + 1):
        double_factorial = math.prod(range(2 * m - 1, 0, -2))
        sn3d = math.sqrt(2.0 / math.factorial(2 * m)) * double_factorial
        n3d = sn3d * math.sqrt(2 * m + 1)
        values += [n3d * math.sin(m * azimuth), n3d * math.cos(m * azimuth)]
    return values


def panning(speakers, azimuth):
    order = sorted(range(len(speakers)), key=lambda i: speakers[i][1] % 360)
    gains = [0.0] * len(speakers)
    degrees = math.degrees(azimuth) % 360
    for k, a in enumerate(order):
        b = order[(k + 1) % len(order)]
        start = speakers[a][1] % 360
        span = (speakers[b][1] % 360 - start) % 360
        offset = (degrees - start) % 360
        if offset <= span:
            s, o = math.radians(span), math.radians(offset)
            ga, gb = math.sin(s - o) / math.sin(s), math.sin(o) / math.sin(s)
            norm = math.hypot(ga, gb)
            gains[a], gains[b] = ga / norm, gb / norm
            return gains
    raise ValueError("no speaker pair holds this direction")


def design(speakers, points=3600):
    count = 1 + 2 * ORDER
    rows = [[0.0] * count for _ in speakers]
    norms = [0.0] * count
    for i in range(points):
        azimuth = 2 * math.pi * i / points
        h = harmonics(azimuth)
        g = panning(speakers, azimuth)
        for k in range(count):
            norms[k] += h[k] * h[k]
            for s in range(len(speakers)):
                rows[s][k] += g[s] * h[k]
    return [[row[k] / norms[k] for k in range(count)] for row in rows]


def write(name, speakers):
    rows = design(speakers)
    lines = [
        "# AmbDec configuration",
        f"# {name}: written by make-decoders.py, third-order horizontal panning projection",
        "",
        f"/description      zau3d_{name}",
        "/version          3",
        "",
        f"/dec/chan_mask    {CHANNEL_MASK:x}",
        "/dec/freq_bands   1",
        f"/dec/speakers     {len(speakers)}",
        "/dec/coeff_scale  n3d",
        "",
        "/opt/input_scale  n3d",
        "/opt/nfeff_comp   none",
        "/opt/delay_comp   off",
        "/opt/level_comp   off",
        "/opt/xover_freq   400.000000",
        "/opt/xover_ratio  0.000000",
        "",
        "/speakers/{",
    ]
    for label, azimuth in speakers:
        lines.append(f"add_spkr    {label}    1.000000  {azimuth:11.6f}    0.000000")
    lines += ["/}", "", "/matrix/{", "order_gain     1.000000  1.000000  1.000000  1.000000"]
    for row in rows:
        lines.append("add_row   " + " ".join(f"{c:10.6f}" for c in row))
    lines += ["/}", "", "/end", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".ambdec")
    with open(path, "w") as f:
        f.write("\n".join(lines))


for layout, speakers in LAYOUTS.items():
    write(layout, speakers)
