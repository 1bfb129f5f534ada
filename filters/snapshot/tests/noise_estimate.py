#!/usr/bin/env python3
"""The noise estimate update of the adaptive stage, written again from its
rules in plain Python, and a set of cases with their results for the C++
test: noise_estimate.py OUT.txt

Each case is three lines: 'in cap reset bytesPerLine width spread pm pms knee
noise confidence', the 1024 histogram bins, and 'out pm pms knee noise
confidence' followed by the smoothed bins on a fourth line."""
import math
import random
import sys


def update(hist, cap, reset, b, width, s, est):
    pm, pms, knee, noise, conf = est
    if reset:
        pm, pms, knee, noise, d = 100.0, 10000.0, 75.0, 100.0, 0.001
    else:
        d = conf
    for i in range(1, 1023):
        hist[i] = sorted((hist[i - 1], hist[i], hist[i + 1]))[1]
    top = (s + 1) * cap // 100
    lim = min(top, 1007)
    f = 0
    start = 0 if lim < 0 else lim + 1
    running = 0
    for i in range(0, lim + 1):
        running += hist[i]
        if hist[i] >= 6 and running > b:
            f = i
            start = i
            break
    g, h = 0, 0.0
    i = start
    while i + 16 < 1024:
        if hist[i] >= 5 and hist[i + 1] < hist[i] and hist[i + 4] <= hist[i + 1] and hist[i + 16] <= hist[i + 4]:
            g = i
            pm = 0.8 * pm + 0.2 * g
            pms = 0.8 * pms + 0.2 * float(g) * g
            var = pms - pm * pm
            if pms < 0.999:
                pms = 0.999
            r = max(var / pms, 0.000001)
            two_w = 2.0 * (width if width > 0 else 1)
            f1 = min(8 / (math.sqrt(r) * math.sqrt(two_w)), 0.999999)
            f2 = min(f1 * 50 * hist[g] * math.sqrt(g) / two_w, 1.0)
            h = 0.008 * f2 * f2 * f2 * f2
            break
        i += 1
    if g >= top:
        h = 0.2 * h
    l = d + h
    if not l > 0:
        return (pm, pms, knee, noise, conf)
    knee = h * f / l + (d / l) * knee
    noise = h * g / l + (d / l) * noise
    o = 0.0
    if noise != 0:
        o = 1 - (noise - g) * (noise - g) / noise
    if o < 0:
        o = 0.0
    if d > 125 * h:
        o = 0.0
    conf = d * (o + (1 - o) * d / l) + 125 * h * h * (1 - o) / l
    return (pm, pms, knee, noise, conf)


def shapes(rng):
    """Histograms like the block pass makes: a noise hump, the clipped bin,
    a flat tail; plus empty and spiky ones."""
    yield [0] * 1024
    for _ in range(40):
        hist = [0] * 1024
        centre = rng.randint(2, 1015)
        width = rng.uniform(2, 60)
        height = rng.choice([5, 30, 400, 5000, 60000])
        for i in range(1024):
            hist[i] = int(height * math.exp(-((i - centre) / width) ** 2))
        for _ in range(rng.randint(0, 50)):
            hist[rng.randint(0, 1023)] += rng.randint(0, 50)
        hist[1023] += rng.choice([0, 10, 1000])
        yield hist
    for _ in range(10):
        yield [rng.randint(0, 20) for _ in range(1024)]


def main():
    rng = random.Random(2026)
    lines = []
    for hist in shapes(rng):
        cap = rng.choice([32767, 2000, 1200, 600, 150, 40])
        reset = rng.choice([0, 1])
        b = rng.choice([1440, 64, 2160, 0])
        width = rng.choice([720, 352, 33])
        s = rng.choice([83, 0, 20])
        est = (rng.uniform(0, 300), rng.uniform(0, 90000), rng.uniform(0, 300), rng.uniform(1, 300),
               rng.choice([0.001, 0.3, 2.0]))
        lines.append("in %d %d %d %d %d %s" % (cap, reset, b, width, s, " ".join(repr(v) for v in est)))
        lines.append(" ".join(str(v) for v in hist))
        out = update(hist, cap, reset, b, width, s, est)
        lines.append("out " + " ".join(repr(v) for v in out))
        lines.append(" ".join(str(v) for v in hist))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
