#!/usr/bin/env python3
"""Draws TelvixDTV's own resource pictures with ImageMagick:
  telvixdtv.ico  the program icon (resource 103), 48, 32 and 16 pixels
  banner.bmp     the programme banner's background (resource 158), 473 x 213,
                 24-bit; pure blue (0, 0, 255) is transparent

usage: draw.py OUTDIR [--convert PATH]
"""
import argparse
import os
import subprocess


def run(convert, *args):
    subprocess.run([convert, *args], check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--convert", default="convert")
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    png = os.path.join(a.outdir, "icon48.png")
    # A television: rounded dark cabinet, blue screen with a light sheen, two feet.
    run(a.convert, "-size", "48x48", "xc:none",
        "-fill", "#20242c", "-draw", "roundrectangle 2,6 45,39 6,6",
        "-fill", "#2f7fd8", "-draw", "roundrectangle 6,10 41,35 3,3",
        "-fill", "#9cc8f4", "-draw", "polygon 8,12 24,12 8,26",
        "-fill", "#20242c", "-draw", "rectangle 12,39 16,44", "-draw", "rectangle 31,39 35,44",
        "-fill", "#e8b830", "-draw", "circle 40,37 41,38",
        png)
    run(a.convert, png, "-define", "icon:auto-resize=48,32,16", os.path.join(a.outdir, "telvixdtv.ico"))
    # The banner: a dark blue panel with a lighter rim and a title tab, on pure blue.
    run(a.convert, "-size", "473x213", "xc:#0000ff",
        "-fill", "#9fb8d8", "-draw", "roundrectangle 4,22 468,208 18,18",
        "(", "-size", "460x182", "gradient:#1c3a64-#07152a", ")", "-geometry", "+6+24", "-composite",
        "-fill", "#9fb8d8", "-draw", "roundrectangle 14,4 190,40 10,10",
        "-fill", "#24528c", "-draw", "roundrectangle 16,6 188,38 9,9",
        "-type", "TrueColor", "BMP3:" + os.path.join(a.outdir, "banner.bmp"))


if __name__ == "__main__":
    main()
