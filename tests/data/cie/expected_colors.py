#!/usr/bin/env python3
"""Expected colours for the CIE colour tests, computed independently of the
library from the published CIE 1931 5 nm table (tools/cie1931/cie1931_5nm.txt)
with the standard sRGB definition (IEC 61966-2-1: its 4-digit XYZ-to-linear
matrix and transfer function), scaled so that the brightest channel is 255.

Tristimulus values of spectra are the CIE's weighted sums at 5 nm steps
(X = sum of S(w) x-bar(w) * 5 nm), not the library's exact integral.

    tests/data/cie/expected_colors.py   prints the tables of spectral_colors_test.cpp
"""
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def load():
    table = {}
    with open(os.path.join(ROOT, "tools", "cie1931", "cie1931_5nm.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                w, x, y, z = (float(v) for v in line.split())
                table[int(w)] = (x, y, z)
    return table


def srgb_color(x, y, z):
    lin = (3.2406 * x - 1.5372 * y - 0.4986 * z,
           -0.9689 * x + 1.8758 * y + 0.0415 * z,
           0.0557 * x - 0.2040 * y + 1.0570 * z)
    enc = [12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055 for c in lin]
    m = max(enc)
    if m <= 0:
        return 0
    b = [int(v / m * 255 + 0.5) if v > 0 else 0 for v in enc]
    return b[0] | b[1] << 8 | b[2] << 16


# Sampled test spectra: (name, list of (wavelength, value)).
def spectra():
    yield "flat", [(w, 1.0) for w in range(360, 831, 10)]
    yield "gauss600", [(w, math.exp(-((w - 600) / 30.0) ** 2 / 2)) for w in range(480, 721, 2)]
    yield "gauss450", [(w, math.exp(-((w - 450) / 15.0) ** 2 / 2)) for w in range(390, 511, 3)]
    yield "band500_560", [(490, 0.0), (500, 1.0), (560, 1.0), (570, 0.0)]


def value_at(points, w):
    if w < points[0][0] or w > points[-1][0]:
        return 0.0
    for (w0, v0), (w1, v1) in zip(points, points[1:]):
        if w0 <= w <= w1:
            return v0 + (v1 - v0) * (w - w0) / (w1 - w0)
    return 0.0


def main():
    table = load()
    print("// wavelength, colour")
    for w in range(360, 830, 10):
        print("    {%d, 0x%06X}," % (w, srgb_color(*table[w])))
    print("// spectra")
    for name, points in spectra():
        xyz = [sum(value_at(points, w) * table[w][c] * 5 for w in table) for c in range(3)]
        print("    %s: 0x%06X" % (name, srgb_color(*xyz)))


if __name__ == "__main__":
    main()
