#!/usr/bin/env python3
"""Draws the source bitmaps of the suite's skin with ImageMagick.

    draw.py skin.txt OUTDIR [--convert PROGRAM]

Every picture is described here as drawing commands (ImageMagick's MVG) and
rendered to OUTDIR/NAME.png. Control places come from skin.txt (the value
items), so that each button is drawn over the very part of its panel's
background it covers and sits in it seamlessly. A button picture is its four
rows stacked (normal, pressed, hover, disabled); a state button has four rows
per state; a status icon has one such picture per frame.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'skinc'))
import skinc  # noqa: E402

FONT = 'DejaVu-Sans'
BOLD = 'DejaVu-Sans-Bold'
COND = 'DejaVu-Sans-Condensed-Bold'

# Palette.
PANEL_TOP, PANEL_MID, PANEL_BOTTOM = '#40464f', '#262a30', '#15171b'
RIM_LIGHT, RIM_DARK = '#6a727d', '#060708'
KEY_TOP, KEY_BOTTOM = '#4c535d', '#24272d'
KEY_EDGE = '#0b0c0e'
INK, INK_HOVER, INK_OFF = '#dfe4ea', '#ffffff', '#5b6068'
GLOW = '#3da5f0'
RED, RED_HOVER = '#e23a32', '#ff5a4e'
SCREEN = '#0b1b22'
LCD_INK, LCD_GHOST, LCD_OFF = '#62e3ff', '#0f262e', '#2b4750'
TITLE_TOP, TITLE_BOTTOM = '#3a4049', '#1b1e23'

# Rows of a button picture.
ROWS = ('normal', 'pressed', 'hover', 'disabled')


def grad(name, x1, y1, x2, y2, stops):
    s = "push gradient '%s' linear %g,%g %g,%g\n" % (name, x1, y1, x2, y2)
    for colour, at in stops:
        s += "stop-color '%s' %g\n" % (colour, at)
    return s + 'pop gradient\n'


def defs(*gradients):
    return 'push defs\n' + ''.join(gradients) + 'pop defs\n'


def text(x, y, s, size, colour, font=BOLD, anchor='start'):
    """Text whose baseline starts (or is centred, anchor 'middle') at (x, y)."""
    s = s.replace("'", "\\'")
    return ("push graphic-context\nfont %s\nfont-size %g\nfill '%s'\nstroke none\ntext-anchor %s\n"
            "text %g,%g '%s'\npop graphic-context\n" % (font, size, colour, anchor, x, y, s))


def poly(points, colour, stroke='none', width=1):
    pts = ' '.join('%g,%g' % p for p in points)
    return "push graphic-context\nfill '%s'\nstroke '%s'\nstroke-width %g\npolygon %s\npop graphic-context\n" % (
        colour, stroke, width, pts)


def rect(l, t, r, b, colour, stroke='none', width=1, radius=0):
    shape = 'roundrectangle %g,%g %g,%g %g,%g' % (l, t, r, b, radius, radius) if radius else \
        'rectangle %g,%g %g,%g' % (l, t, r, b)
    return "push graphic-context\nfill '%s'\nstroke '%s'\nstroke-width %g\n%s\npop graphic-context\n" % (
        colour, stroke, width, shape)


def circle(cx, cy, r, colour, stroke='none', width=1):
    return "push graphic-context\nfill '%s'\nstroke '%s'\nstroke-width %g\ncircle %g,%g %g,%g\npop graphic-context\n" % (
        colour, stroke, width, cx, cy, cx + r, cy)


def line(x1, y1, x2, y2, colour, width=1.5):
    return "push graphic-context\nstroke '%s'\nstroke-width %g\nstroke-linecap round\nfill none\nline %g,%g %g,%g\npop graphic-context\n" % (
        colour, width, x1, y1, x2, y2)


def path(d, colour, width=1.5, fill='none'):
    return ("push graphic-context\nstroke '%s'\nstroke-width %g\nstroke-linecap round\nstroke-linejoin round\n"
            "fill '%s'\npath '%s'\npop graphic-context\n" % (colour, width, fill, d))


# ---------------------------------------------------------------- symbols
# Each symbol draws centred on (cx, cy) at size s (about the symbol's height).

def sym_play(cx, cy, s, c):
    return poly([(cx - s * .38, cy - s * .5), (cx - s * .38, cy + s * .5), (cx + s * .5, cy)], c)


def sym_pause(cx, cy, s, c):
    w = s * .26
    return rect(cx - s * .4, cy - s * .48, cx - s * .4 + w, cy + s * .48, c, radius=1) + \
        rect(cx + s * .4 - w, cy - s * .48, cx + s * .4, cy + s * .48, c, radius=1)


def sym_stop(cx, cy, s, c):
    return rect(cx - s * .42, cy - s * .42, cx + s * .42, cy + s * .42, c, radius=s * .08)


def sym_record(cx, cy, s, c):
    return circle(cx, cy, s * .46, c)


def sym_arrow_down(cx, cy, s, c):
    return poly([(cx - s * .5, cy - s * .25), (cx + s * .5, cy - s * .25), (cx, cy + s * .3)], c)


def sym_arrow_up(cx, cy, s, c):
    return poly([(cx - s * .5, cy + s * .25), (cx + s * .5, cy + s * .25), (cx, cy - s * .3)], c)


def sym_star(cx, cy, s, c):
    import math
    pts = []
    for i in range(10):
        r = s * (.55 if i % 2 == 0 else .23)
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + s * .04 + r * math.sin(a)))
    return poly(pts, c)


def sym_info(cx, cy, s, c):
    return circle(cx, cy, s * .5, 'none', c, max(1.2, s * .09)) + text(cx, cy + s * .27, 'i', s * .72, c, 'DejaVu-Serif-Bold', 'middle')


def sym_speaker(cx, cy, s, c):
    x = cx - s * .3
    return poly([(x - s * .3, cy - s * .17), (x - s * .08, cy - s * .17), (x + s * .2, cy - s * .45),
                 (x + s * .2, cy + s * .45), (x - s * .08, cy + s * .17), (x - s * .3, cy + s * .17)], c)


def sym_sound(cx, cy, s, c):
    w = max(1.2, s * .09)
    x = cx + s * .05
    return sym_speaker(cx, cy, s, c) + \
        path('M %g,%g A %g,%g 0 0,1 %g,%g' % (x, cy - s * .18, s * .2, s * .2, x, cy + s * .18), c, w) + \
        path('M %g,%g A %g,%g 0 0,1 %g,%g' % (x + s * .12, cy - s * .36, s * .38, s * .38, x + s * .12, cy + s * .36), c, w)


def sym_muted(cx, cy, s, c, cross=RED):
    w = max(1.4, s * .11)
    if c == INK_OFF:
        cross = c
    x = cx + s * .28
    return sym_speaker(cx, cy, s, c) + line(x - s * .18, cy - s * .18, x + s * .18, cy + s * .18, cross, w) + \
        line(x - s * .18, cy + s * .18, x + s * .18, cy - s * .18, cross, w)


def sym_plus(cx, cy, s, c):
    w = s * .11
    return rect(cx - s * .42, cy - w, cx + s * .42, cy + w, c) + rect(cx - w, cy - s * .42, cx + w, cy + s * .42, c)


def sym_minus(cx, cy, s, c):
    w = s * .11
    return rect(cx - s * .42, cy - w, cx + s * .42, cy + w, c)


def sym_dots(cx, cy, s, c):
    out = ''
    for i in range(3):
        for j in range(3):
            out += rect(cx - s * .4 + j * s * .3, cy - s * .45 + i * s * .32,
                        cx - s * .4 + j * s * .3 + s * .18, cy - s * .45 + i * s * .32 + s * .2, c)
    return out


def sym_close(cx, cy, s, c):
    w = max(1.6, s * .14)
    return line(cx - s * .36, cy - s * .36, cx + s * .36, cy + s * .36, c, w) + \
        line(cx - s * .36, cy + s * .36, cx + s * .36, cy - s * .36, c, w)


def sym_minimise(cx, cy, s, c):
    return rect(cx - s * .4, cy + s * .22, cx + s * .4, cy + s * .42, c)


def sym_fullscreen(cx, cy, s, c):
    w = max(1.3, s * .1)
    a, b = s * .45, s * .2
    out = ''
    for dx in (-1, 1):
        for dy in (-1, 1):
            x, y = cx + dx * a, cy + dy * a
            out += line(x, y, x - dx * b, y, c, w) + line(x, y, x, y - dy * b, c, w)
    return out + rect(cx - s * .18, cy - s * .12, cx + s * .18, cy + s * .12, c)


def sym_dock(cx, cy, s, c):
    w = max(1.2, s * .09)
    return rect(cx - s * .45, cy - s * .45, cx + s * .45, cy + s * .1, 'none', c, w) + \
        rect(cx - s * .3, cy + s * .25, cx + s * .3, cy + s * .45, c)


def sym_help(cx, cy, s, c):
    return text(cx, cy + s * .38, '?', s * 1.05, c, BOLD, 'middle')


def sym_lock(cx, cy, s, c):
    w = max(1.3, s * .11)
    return path('M %g,%g L %g,%g A %g,%g 0 0,1 %g,%g L %g,%g' % (
        cx - s * .24, cy, cx - s * .24, cy - s * .18, s * .24, s * .24, cx + s * .24, cy - s * .18, cx + s * .24, cy),
        c, w) + rect(cx - s * .38, cy - s * .04, cx + s * .38, cy + s * .46, c, radius=1.5)


def sym_step_back(cx, cy, s, c):
    return poly([(cx + s * .02, cy - s * .38), (cx + s * .02, cy + s * .38), (cx - s * .46, cy)], c) + \
        poly([(cx + s * .5, cy - s * .38), (cx + s * .5, cy + s * .38), (cx + s * .02, cy)], c)


def sym_step_forward(cx, cy, s, c):
    return poly([(cx - s * .02, cy - s * .38), (cx - s * .02, cy + s * .38), (cx + s * .46, cy)], c) + \
        poly([(cx - s * .5, cy - s * .38), (cx - s * .5, cy + s * .38), (cx - s * .02, cy)], c)


def sym_mosaic(cx, cy, s, c):
    out = ''
    g = s * .26
    for i in range(3):
        for j in range(3):
            x, y = cx - s * .5 + j * s * .37, cy - s * .5 + i * s * .37
            out += rect(x, y, x + g, y + g, c)
    return out


def sym_camera(cx, cy, s, c, hole=SCREEN):
    return rect(cx - s * .5, cy - s * .25, cx + s * .5, cy + s * .42, c, radius=1.5) + \
        rect(cx - s * .18, cy - s * .4, cx + s * .18, cy - s * .2, c) + circle(cx, cy + s * .08, s * .22, hole) + \
        circle(cx, cy + s * .08, s * .12, c)


def sym_clock(cx, cy, s, c):
    w = max(1.2, s * .1)
    return circle(cx, cy, s * .44, 'none', c, w) + line(cx, cy, cx, cy - s * .28, c, w) + \
        line(cx, cy, cx + s * .22, cy + s * .1, c, w)


def sym_timeshift(cx, cy, s, c):
    w = max(1.2, s * .1)
    return path('M %g,%g A %g,%g 0 1,0 %g,%g' % (cx - s * .1, cy - s * .44, s * .44, s * .44, cx + s * .44, cy - s * .05),
                c, w) + poly([(cx + s * .48, cy - s * .35), (cx + s * .52, cy + s * .08), (cx + s * .18, cy - s * .05)], c) + \
        line(cx - s * .05, cy - s * .2, cx - s * .05, cy + s * .05, c, w) + line(cx - s * .05, cy + s * .05, cx + s * .15, cy + s * .12, c, w)


def sym_setup(cx, cy, s, c):
    w = max(1.2, s * .09)
    out = ''
    for i, k in enumerate((.3, -.2, .1)):
        y = cy - s * .34 + i * s * .34
        out += line(cx - s * .45, y, cx + s * .45, y, c, w) + rect(cx + k * s - s * .1, y - s * .12, cx + k * s + s * .1, y + s * .12, c, radius=1)
    return out


def sym_label(label, size=.62, font=COND):
    def draw(cx, cy, s, c):
        return text(cx, cy + s * size * .36, label, s * size, c, font, 'middle')
    return draw


def sym_schedule(cx, cy, s, c, hole=SCREEN):
    return rect(cx - s * .46, cy - s * .36, cx + s * .46, cy + s * .44, c, radius=1.5) + \
        rect(cx - s * .36, cy - s * .14, cx + s * .36, cy + s * .34, hole) + \
        rect(cx - s * .28, cy - s * .5, cx - s * .16, cy - s * .26, c) + rect(cx + s * .16, cy - s * .5, cx + s * .28, cy - s * .26, c) + \
        rect(cx - s * .26, cy - s * .06, cx - s * .06, cy + s * .1, c) + rect(cx + s * .04, cy + s * .1, cx + s * .24, cy + s * .26, RED)


def sym_source(cx, cy, s, c):
    w = max(1.2, s * .1)
    return rect(cx - s * .1, cy - s * .42, cx + s * .48, cy + s * .42, 'none', c, w) + \
        line(cx - s * .5, cy, cx + s * .14, cy, c, w) + poly([(cx + s * .24, cy), (cx + s * .02, cy - s * .18), (cx + s * .02, cy + s * .18)], c)


def sym_window_add(cx, cy, s, c):
    w = max(1.1, s * .08)
    return rect(cx - s * .5, cy - s * .38, cx + s * .3, cy + s * .3, 'none', c, w) + \
        rect(cx - s * .1, cy - s * .02, cx + s * .5, cy + s * .44, c) + sym_plus(cx + s * .2, cy + s * .21, s * .36, SCREEN)


def sym_window_close(cx, cy, s, c):
    w = max(1.1, s * .08)
    return rect(cx - s * .5, cy - s * .38, cx + s * .3, cy + s * .3, 'none', c, w) + \
        rect(cx - s * .1, cy - s * .02, cx + s * .5, cy + s * .44, c) + sym_close(cx + s * .2, cy + s * .21, s * .3, SCREEN)


def sym_pip_free(cx, cy, s, c):
    w = max(1.1, s * .08)
    return rect(cx - s * .5, cy - s * .4, cx + s * .12, cy + s * .12, 'none', c, w) + \
        rect(cx + s * .02, cy + s * .0, cx + s * .5, cy + s * .42, c)


def sym_pip_docked(cx, cy, s, c):
    w = max(1.1, s * .08)
    return rect(cx - s * .5, cy - s * .4, cx + s * .5, cy + s * .4, 'none', c, w) + \
        rect(cx + s * .04, cy + s * .02, cx + s * .38, cy + s * .28, c)


def sym_pip_toggle(cx, cy, s, c):
    w = max(1.1, s * .08)
    return rect(cx - s * .5, cy - s * .42, cx + s * .2, cy + s * .14, 'none', c, w) + \
        rect(cx - s * .2, cy - s * .12, cx + s * .5, cy + s * .44, 'none', c, w)


def sym_recall(cx, cy, s, c):
    w = max(1.3, s * .11)
    return path('M %g,%g A %g,%g 0 1,1 %g,%g' % (cx - s * .4, cy + s * .05, s * .4, s * .4, cx + s * .05, cy + s * .42), c, w) + \
        poly([(cx - s * .56, cy - s * .1), (cx - s * .2, cy - s * .06), (cx - s * .42, cy + s * .22)], c)


def sym_repeat(cx, cy, s, c):
    w = max(1.3, s * .11)
    return path('M %g,%g L %g,%g A %g,%g 0 0,1 %g,%g L %g,%g' % (
        cx - s * .45, cy + s * .1, cx - s * .45, cy - s * .02, s * .2, s * .2, cx - s * .25, cy - s * .25, cx + s * .3, cy - s * .25), c, w) + \
        poly([(cx + s * .28, cy - s * .45), (cx + s * .52, cy - s * .25), (cx + s * .28, cy - s * .05)], c) + \
        path('M %g,%g L %g,%g A %g,%g 0 0,1 %g,%g L %g,%g' % (
            cx + s * .45, cy - s * .1, cx + s * .45, cy + s * .02, s * .2, s * .2, cx + s * .25, cy + s * .25, cx - s * .3, cy + s * .25), c, w) + \
        poly([(cx - s * .28, cy + s * .45), (cx - s * .52, cy + s * .25), (cx - s * .28, cy + s * .05)], c)


def sym_more(cx, cy, s, c):
    return ''.join(circle(cx + k * s * .34, cy, s * .1, c) for k in (-1, 0, 1))


def sym_enter(cx, cy, s, c):
    w = max(1.3, s * .12)
    return path('M %g,%g L %g,%g L %g,%g' % (cx + s * .4, cy - s * .4, cx + s * .4, cy + s * .1, cx - s * .2, cy + s * .1), c, w) + \
        poly([(cx - s * .46, cy + s * .1), (cx - s * .16, cy - s * .16), (cx - s * .16, cy + s * .36)], c)


def sym_channel(arrow):
    def draw(cx, cy, s, c):
        return text(cx - s * .3, cy + s * .2, 'CH', s * .55, c, BOLD, 'middle') + arrow(cx + s * .55, cy, s * .7, c)
    return draw


def sym_volume(sign):
    def draw(cx, cy, s, c):
        return sym_speaker(cx - s * .2, cy, s * .85, c) + sign(cx + s * .55, cy, s * .6, c)
    return draw


def sym_pad(opened):
    def draw(cx, cy, s, c):
        a = s * .22
        y = cy + s * .62
        tri = [(cx - a, y - a), (cx - a, y + a), (cx + a, y)] if not opened else [(cx + a, y - a), (cx + a, y + a), (cx - a, y)]
        return sym_dots(cx, cy - s * .3, s * .8, c) + poly(tri, c)
    return draw


def sym_logo(cx, cy, s, c):
    w = max(1.2, s * .09)
    return rect(cx - s * .5, cy - s * .3, cx + s * .5, cy + s * .42, 'none', c, w, radius=2) + \
        line(cx - s * .22, cy - s * .55, cx, cy - s * .32, c, w) + line(cx + s * .22, cy - s * .55, cx, cy - s * .32, c, w) + \
        text(cx, cy + s * .3, 'T', s * .55, c, BOLD, 'middle')


def sym_digit(d):
    return sym_label(str(d), size=.95, font=BOLD)


# ---------------------------------------------------------------- backgrounds

def panel_gradient(name, height, y0=0):
    return grad(name, 0, -y0, 0, height - y0, [(PANEL_TOP, 0), (PANEL_MID, .45), (PANEL_BOTTOM, 1)])


def title_gradient(name, height, y0=0):
    return grad(name, 0, -y0, 0, height - y0, [(TITLE_TOP, 0), (TITLE_BOTTOM, 1)])


class Parent:
    """A window that controls sit on: how to draw its background at a place."""

    def __init__(self, kind, height):
        self.kind, self.height = kind, height

    def base(self, w, h, x, y):
        if self.kind == 'screen':
            return rect(0, 0, w, h, SCREEN)
        g = title_gradient if self.kind == 'title' else panel_gradient
        return defs(g('bg', self.height, y)) + "push graphic-context\nfill url(#bg)\nrectangle 0,0 %d,%d\npop graphic-context\n" % (w, h)


MAIN_H, FUNC_H, LCD_H, TITLE_H = 70, 30, 64, 26
MAIN = Parent('panel', MAIN_H)
FUNC = Parent('panel', FUNC_H)
LCD = Parent('panel', LCD_H)
TITLE = Parent('title', TITLE_H)
SCREEN_BG = Parent('screen', 0)


# ---------------------------------------------------------------- controls

def key_body(w, h, row, shape, accent=None):
    """The button's own face for one row."""
    r = {'round': min(w, h) / 2 - 1.5, 'key': 4, 'tab': 4, 'flat': 3}.get(shape, 4)
    top, bottom = (KEY_TOP, KEY_BOTTOM) if row != 'pressed' else ('#1d2025', '#30353c')
    if row == 'hover':
        top, bottom = '#59616c', '#2a2e35'
    if row == 'disabled':
        top, bottom = '#2f333a', '#24272c'
    out = defs(grad('face', 0, 0, 0, h, [(top, 0), (bottom, 1)]))
    if shape == 'round':
        cx, cy = w / 2, h / 2
        out += circle(cx, cy, r + 1, KEY_EDGE)
        out += "push graphic-context\nfill url(#face)\nstroke none\ncircle %g,%g %g,%g\npop graphic-context\n" % (cx, cy, cx + r, cy)
        ring = GLOW if row == 'hover' else (accent or '#5d6570') if row != 'pressed' else '#15171a'
        out += circle(cx, cy, r - .5, 'none', ring, 1.2 if row == 'hover' else .8)
    else:
        out += rect(.5, .5, w - .5, h - .5, KEY_EDGE, radius=r)
        out += "push graphic-context\nfill url(#face)\nstroke none\nroundrectangle 1.5,1.5 %g,%g %g,%g\npop graphic-context\n" % (
            w - 1.5, h - 1.5, r - 1, r - 1)
        if row == 'hover':
            out += rect(1.5, 1.5, w - 1.5, h - 1.5, 'none', GLOW, 1.1, radius=r - 1)
        elif row != 'pressed':
            out += line(r, 2, w - r, 2, '#6b737e', .8)
    return out


def ink(row, hot=None):
    if row == 'disabled':
        return INK_OFF
    if hot:
        return hot[1] if row == 'hover' else hot[0]
    return INK_HOVER if row == 'hover' else INK


def button_rows(w, h, x, y, parent, symbol, shape='key', size=None, hot=None, accent=None):
    """The four rows of a button, as MVG drawings of w x h."""
    s = size or min(w, h) * .5
    rows = []
    for row in ROWS:
        d = 1 if row == 'pressed' else 0
        mvg = parent.base(w, h, x, y) + key_body(w, h, row, shape, accent) + symbol(w / 2 + d, h / 2 + d, s, ink(row, hot))
        rows.append(mvg)
    return rows


def lcd_rows(w, h, symbol, size=None):
    """Rows of a control drawn on the LCD screen: bright, dim, glowing, off."""
    s = size or h * .55
    rows = []
    for row in ROWS:
        c = {'normal': LCD_INK, 'pressed': '#3aa9c4', 'hover': '#c8f6ff', 'disabled': LCD_OFF}[row]
        mvg = rect(0, 0, w, h, SCREEN)
        if row == 'hover':
            mvg += rect(.5, .5, w - .5, h - .5, 'none', '#2c6c80', 1, radius=2)
        d = 1 if row == 'pressed' else 0
        rows.append(mvg + symbol(w / 2 + d, h / 2 + d, s, c))
    return rows


def label_frame(label, w, h=12):
    def draw(cx, cy, s, c):
        return text(cx, cy + 3.3, label, 9, c, COND, 'middle')
    return lcd_rows(w, h, draw)


# ---------------------------------------------------------------- pictures

def seven_segment(cx, cy, w, h, digit, on, off):
    """A seven-segment digit in a w x h cell, slanted slightly."""
    segs = {0: 'abcdef', 1: 'bc', 2: 'abged', 3: 'abgcd', 4: 'fgbc', 5: 'afgcd', 6: 'afgedc', 7: 'abc', 8: 'abcdefg', 9: 'abcdfg'}[digit]
    t = max(1.5, w * .15)
    l, r, top, bot = cx - w * .3, cx + w * .3, cy - h * .42, cy + h * .42
    mid = cy
    skew = w * .06

    def sk(x, y):
        return (x + skew * (cy - y) / (h * .42), y)

    def hseg(y):
        return [sk(l + t * .6, y), sk(l + t * 1.1, y - t / 2), sk(r - t * 1.1, y - t / 2), sk(r - t * .6, y),
                sk(r - t * 1.1, y + t / 2), sk(l + t * 1.1, y + t / 2)]

    def vseg(x, y1, y2):
        return [sk(x, y1 + t * .6), sk(x + t / 2, y1 + t * 1.1), sk(x + t / 2, y2 - t * 1.1), sk(x, y2 - t * .6),
                sk(x - t / 2, y2 - t * 1.1), sk(x - t / 2, y1 + t * 1.1)]

    shapes = {'a': hseg(top), 'g': hseg(mid), 'd': hseg(bot),
              'f': vseg(l, top, mid), 'b': vseg(r, top, mid), 'e': vseg(l, mid, bot), 'c': vseg(r, mid, bot)}
    return ''.join(poly(shapes[k], on if k in segs else off) for k in 'abcdefg')


def digit_strip(w, h):
    mvg = rect(0, 0, 10 * w, h, SCREEN)
    for d in range(10):
        mvg += seven_segment(d * w + w / 2, h / 2, w * .92, h * .92, d, LCD_INK, LCD_GHOST)
    return mvg


def main_panel_background(w, h, with_pad):
    right = w if with_pad else 400
    mvg = rect(0, 0, w, h, '#000000')
    mvg += defs(panel_gradient('body', h))
    mvg += rect(.5, .5, right - .5, h - .5, RIM_DARK, radius=12)
    mvg += "push graphic-context\nfill url(#body)\nroundrectangle 1.5,1.5 %g,%g 11,11\npop graphic-context\n" % (right - 1.5, h - 1.5)
    mvg += rect(1.5, 1.5, right - 1.5, h - 1.5, 'none', RIM_LIGHT, .8, radius=11)
    for x in (162, 284):
        mvg += line(x, 12, x, h - 12, '#0e1013', 1) + line(x + 1, 12, x + 1, h - 12, '#4a515b', .8)
    mvg += text(226, 15, 'Telvix', 8, '#7d8691')
    return mvg


def slave_background(w, h, collapsed, screen=None):
    mvg = rect(0, 0, w, h, '#000000') + defs(panel_gradient('body', h))
    r = 8
    mvg += rect(.5, .5, w - .5, h - .5, RIM_DARK, radius=r)
    mvg += "push graphic-context\nfill url(#body)\nroundrectangle 1.5,1.5 %g,%g %d,%d\npop graphic-context\n" % (w - 1.5, h - 1.5, r - 1, r - 1)
    mvg += rect(1.5, 1.5, w - 1.5, h - 1.5, 'none', RIM_LIGHT, .8, radius=r - 1)
    if screen:
        l, t, rr, b = screen
        mvg += rect(l - 1, t - 1, rr + 1, b + 1, '#050607', radius=5) + rect(l, t, rr, b, SCREEN, radius=4)
        mvg += line(l + 4, b + 1.2, rr - 4, b + 1.2, '#4c545e', .8)
    if collapsed:
        # A folded panel shows the top 10 pixels of this look: a grip.
        mvg += rect(.5, .5, w - .5, 9.5, '#2c3138', RIM_LIGHT, .8, radius=4)
        for k in range(-3, 4):
            mvg += circle(w / 2 + k * 7, 5, 1.2, '#8a939e')
    return mvg


def splash(w, h):
    mvg = rect(0, 0, w, h, '#000000')
    mvg += defs(grad('sky', 0, 0, 0, h, [('#26303c', 0), ('#111419', .6), ('#07080a', 1)]),
                grad('glass', 0, 40, 0, 150, [('#1d4e6e', 0), ('#0a1a26', 1)]))
    mvg += "push graphic-context\nfill url(#sky)\nstroke '%s'\nstroke-width 1\nroundrectangle .5,.5 %g,%g 18,18\npop graphic-context\n" % (
        RIM_LIGHT, w - .5, h - .5)
    # The set: a screen with a glowing picture and an antenna.
    l, t, r, b = 34, 52, 154, 142
    mvg += line(80, 50, 62, 24, '#9aa3ad', 2) + line(108, 50, 126, 24, '#9aa3ad', 2) + circle(94, 50, 4, '#9aa3ad')
    mvg += rect(l - 6, t - 6, r + 6, b + 6, '#2b3038', '#5b636d', 1, radius=9)
    mvg += "push graphic-context\nfill url(#glass)\nroundrectangle %d,%d %d,%d 5,5\npop graphic-context\n" % (l, t, r, b)
    mvg += poly([(l + 46, t + 24), (l + 46, b - 24), (l + 82, (t + b) / 2)], GLOW)
    mvg += rect(80, b + 6, 108, b + 14, '#2b3038') + rect(62, b + 14, 126, b + 19, '#3a414a', radius=2)
    for k, a in enumerate((18, 28, 38)):
        mvg += path('M %g,%g A %g,%g 0 0,1 %g,%g' % (94 + a * .7, 26 - a * .7, a, a, 94 + a, 26), '#3da5f0', 1.6)
    mvg += text(176, 98, 'Telvix', 46, '#eef2f6')
    mvg += text(176, 148, 'DTV', 46, GLOW)
    mvg += text(290, 148, '3', 46, '#7d8691')
    mvg += line(176, 166, w - 28, 166, '#3a4350', 1)
    mvg += text(176, 188, 'Digital and analogue television', 12, '#aeb6bf', FONT)
    mvg += text(176, 207, 'Watch \u00b7 Pause \u00b7 Record \u00b7 Schedule', 11, '#7d8691', FONT)
    mvg += rect(34, h - 38, w - 34, h - 32, '#1a1e24', radius=3) + rect(34, h - 38, w * .58, h - 32, GLOW, radius=3)
    mvg += text(34, h - 18, 'Starting\u2026', 10, '#8a939e', FONT)
    return mvg


def frame_parts():
    """Display window border: left, right, top and bottom pictures."""
    side = 64
    left = rect(0, 0, 6, side, '#1b1e23') + line(.5, 0, .5, side, '#4a525c', 1) + line(5.5, 0, 5.5, side, '#08090a', 1)
    right = rect(0, 0, 6, side, '#1b1e23') + line(.5, 0, .5, side, '#08090a', 1) + line(5.5, 0, 5.5, side, '#4a525c', 1)
    for k in range(3):
        right += circle(3, side - 10 - 6 * k, .9, '#6e7782')
    top = defs(title_gradient('t', TITLE_H)) + "push graphic-context\nfill url(#t)\nrectangle 0,0 240,%d\npop graphic-context\n" % TITLE_H
    top += line(0, .5, 240, .5, '#5d6570', 1) + line(.5, 0, .5, TITLE_H, '#4a525c', 1) + line(239.5, 0, 239.5, TITLE_H, '#4a525c', 1)
    top += line(6, TITLE_H - .5, 234, TITLE_H - .5, '#08090a', 1)
    bottom = rect(0, 0, 240, 8, '#1b1e23') + line(0, 7.5, 240, 7.5, '#08090a', 1) + line(.5, 0, .5, 8, '#4a525c', 1) + \
        line(6, .5, 234, .5, '#08090a', 1)
    for k in range(3):
        bottom += circle(240 - 12 - 6 * k, 4, .9, '#6e7782')
    return [(left, 6, side), (right, 6, side), (top, 240, TITLE_H), (bottom, 240, 8)]


def slider_parts(name, w, h):
    """Track rows (empty, lit) and the thumb of the LCD panel's sliders."""
    if name == 'seek':
        base = rect(0, 0, w, h, SCREEN)
        empty = base + rect(3, h / 2 - 2, w - 3, h / 2 + 2, '#050c10', '#1f3b45', 1, radius=2)
        lit = base + defs(grad('lit', 0, 0, w, 0, [('#1f7fa6', 0), (LCD_INK, 1)])) + \
            "push graphic-context\nfill url(#lit)\nstroke '#1f3b45'\nroundrectangle 3,%g %g,%g 2,2\npop graphic-context\n" % (h / 2 - 2, w - 3, h / 2 + 2)
        return empty, lit
    if name == 'volume':
        def wedge(c1, c2):
            out = rect(0, 0, w, h, SCREEN)
            for i in range(12):
                y = h - 3 - i * (h - 6) / 12
                ww = 2 + (w - 5) * (i + 1) / 12
                out += rect(w / 2 - ww / 2, y - (h - 6) / 12 + 1.2, w / 2 + ww / 2, y, c1 if i < 8 else c2)
            return out
        return wedge('#173540', '#173540'), wedge(LCD_INK, '#ffd24a')
    # signal meter: segmented bar, green to amber to red from the top
    def bar(lit):
        out = rect(0, 0, w, h, SCREEN)
        for i in range(10):
            y = h - 2 - i * (h - 4) / 10
            c = ('#37e07a' if i < 6 else '#e8d040' if i < 8 else '#ff5a4e') if lit else '#173540'
            out += rect(1, y - (h - 4) / 10 + 1, w - 1, y, c)
        return out
    return bar(False), bar(True)


def thumb(w, h):
    """A silver knob drawn over the track colour, which then becomes the key
    colour: its edges blend into the track, not into the key."""
    return rect(0, 0, w, h, SCREEN) + defs(grad('k', 0, 0, 0, h, [('#f4f7fa', 0), ('#8c96a1', 1)])) + \
        "push graphic-context\nfill url(#k)\nstroke '#20262c'\nstroke-width 1\nroundrectangle .5,.5 %g,%g 3,3\npop graphic-context\n" % (w - .5, h - .5) + \
        line(w / 2, 3, w / 2, h - 3, '#59626c', 1)


# ---------------------------------------------------------------- catalogue

def catalogue(places):
    """name -> (width, height, [MVG of each stacked part], post-processing)."""
    jobs = {}

    def at(name):
        return places.get(name, (0, 0))

    def button(name, w, h, parent, symbol, **kw):
        x, y = at(name)
        jobs[name] = (w, h, button_rows(w, h, x, y, parent, symbol, **kw), None)

    def state_button(name, w, h, parent, symbols, **kw):
        x, y = at(name)
        rows = []
        for s in symbols:
            rows += button_rows(w, h, x, y, parent, s, **kw)
        jobs[name] = (w, h, rows, None)

    # Main control panel.
    jobs['main_panel'] = (470, MAIN_H, [main_panel_background(470, MAIN_H, False), main_panel_background(470, MAIN_H, True)], None)
    state_button('main_play', 44, 44, MAIN, [sym_play, sym_pause], shape='round', size=18)
    button('main_stop', 36, 36, MAIN, sym_stop, shape='round', size=13)
    button('main_onetouch', 36, 36, MAIN, sym_record, shape='round', size=15, hot=(RED, RED_HOVER))
    button('main_recformat', 16, 36, MAIN, sym_arrow_down, shape='tab', size=9)
    button('main_chup', 48, 25, MAIN, sym_channel(sym_arrow_up), size=13)
    button('main_chdown', 48, 25, MAIN, sym_channel(sym_arrow_down), size=13)
    button('main_favorites', 28, 28, MAIN, sym_star, shape='round', size=15, hot=('#f2c744', '#ffe07a'))
    button('main_about', 22, 22, MAIN, sym_info, shape='round', size=13)
    state_button('main_mute', 36, 36, MAIN, [sym_sound, sym_muted], shape='round', size=18)
    button('main_volup', 48, 25, MAIN, sym_volume(sym_plus), size=13)
    button('main_voldown', 48, 25, MAIN, sym_volume(sym_minus), size=13)
    state_button('main_pad', 14, 44, MAIN, [sym_pad(False), sym_pad(True)], shape='tab', size=10)
    for d in range(10):
        button('main_digit%d' % d, 21 if d else 43, 14, MAIN, sym_digit(d), size=10)
    button('main_enter', 21, 14, MAIN, sym_enter, size=10)

    # Splash.
    jobs['splash'] = (420, 260, [splash(420, 260)], None)

    # Display window frame and its buttons.
    for name, (mvg, w, h) in zip(('frame_left', 'frame_right', 'frame_top', 'frame_bottom'), frame_parts()):
        jobs[name] = (w, h, [mvg], None)
    button('title_about', 18, 18, TITLE, sym_logo, shape='flat', size=11)
    button('title_close', 18, 18, TITLE, sym_close, shape='flat', size=9, hot=(INK, RED_HOVER))
    button('title_full', 18, 18, TITLE, sym_fullscreen, shape='flat', size=10)
    button('title_min', 18, 18, TITLE, sym_minimise, shape='flat', size=10)
    button('title_dock', 18, 18, TITLE, sym_dock, shape='flat', size=10)
    state_button('title_mute', 14, 14, TITLE, [sym_sound, sym_muted], shape='flat', size=10)
    button('title_pip', 14, 14, TITLE, sym_pip_docked, shape='flat', size=9)
    button('title_chup', 14, 14, TITLE, sym_arrow_up, shape='flat', size=8)
    button('title_chdown', 14, 14, TITLE, sym_arrow_down, shape='flat', size=8)

    # Function panel.
    jobs['function_panel'] = (392, FUNC_H, [slave_background(392, FUNC_H, False), slave_background(392, FUNC_H, True)], None)
    fn = [('fn_surf', sym_mosaic), ('fn_snapshot', lambda cx, cy, s, c: sym_camera(cx, cy, s, c, KEY_BOTTOM)),
          ('fn_timeshift', sym_timeshift), ('fn_setup', sym_setup), ('fn_cc', sym_label('CC')),
          ('fn_teletext', sym_label('TXT', .56)), ('fn_epg', sym_label('EPG', .56)),
          ('fn_schedule', lambda cx, cy, s, c: sym_schedule(cx, cy, s, c, KEY_BOTTOM)), ('fn_source', sym_source),
          ('fn_subwin', sym_window_add), ('fn_subclose', sym_window_close), ('fn_pipshow', sym_pip_toggle),
          ('fn_recall', sym_recall), ('fn_repeat', sym_repeat), ('fn_more', sym_more)]
    for name, sym in fn:
        button(name, 21, 21, FUNC, sym, size=12)
    state_button('fn_piplayout', 21, 21, FUNC, [sym_pip_free, sym_pip_docked], size=12)
    state_button('fn_audio', 21, 21, FUNC, [sym_label('L R', .5), sym_label('L', .6), sym_label('R', .6)], size=12)

    # LCD panel.
    screen = (8, 6, 284, 58)
    jobs['lcd_panel'] = (392, LCD_H, [slave_background(392, LCD_H, False, screen),
                                      slave_background(392, LCD_H, True, screen)], None)
    lcd_bg = jobs['lcd_panel'][2]
    x, y = places.get('lcd_colon', (0, 0))
    extra = text(14, 38, 'CH', 9, '#3aa9c4', COND)
    for cx in (x, x + 27):
        extra += rect(cx, y + 4, cx + 2.4, y + 6.4, LCD_INK) + rect(cx, y + 10, cx + 2.4, y + 12.4, LCD_INK)
    jobs['lcd_panel'] = (392, LCD_H, [lcd_bg[0] + extra, lcd_bg[1] + extra], None)
    button('lcd_full', 20, 20, LCD, sym_fullscreen, size=11)
    button('lcd_dock', 20, 20, LCD, sym_dock, size=11)
    button('lcd_min', 20, 20, LCD, sym_minimise, size=11)
    button('lcd_close', 20, 20, LCD, sym_close, size=10, hot=(INK, RED_HOVER))
    button('lcd_help', 20, 20, LCD, sym_help, size=11)
    button('lcd_lock', 20, 20, LCD, sym_lock, size=11)
    jobs['lcd_back'] = (16, 12, lcd_rows(16, 12, sym_step_back, 8), None)
    jobs['lcd_forward'] = (16, 12, lcd_rows(16, 12, sym_step_forward, 8), None)

    frames = {
        'icon_source': ['AV', 'S-VIDEO', 'YPbPr', 'ANT', 'CATV', 'DTV', 'SAT', 'ATSC'],
        'icon_audio': ['MUTE', 'AUDIO', 'AUDIO', 'MONO', 'STEREO', 'DUAL'] + ['A%d' % i for i in range(1, 9)],
        'icon_state': ['LIVE', 'FILE', 'REC/TS', 'PAUSE', 'SURF'],
        'icon_aspect': ['4:3', '16:9', '16:10'],
        'icon_76': ['%d' % i for i in range(10)],
        'icon_77': ['%d' % i for i in range(4)],
        'icon_78': ['%d' % i for i in range(3)],
    }
    for name, labels in frames.items():
        for k, label in enumerate(labels):
            w = 8 + 6 * len(label) if label != 'MUTE' else 34
            if name == 'icon_audio' and k == 0:
                jobs['%s_%d' % (name, k)] = (w, 12, lcd_rows(w, 12, lambda cx, cy, s, c: sym_muted(cx - 2, cy, 10, c, c)), None)
            else:
                jobs['%s_%d' % (name, k)] = (w, 12, label_frame(label, w), None)

    jobs['lcd_digits_big'] = (12 * 10, 18, [digit_strip(12, 18)], ('key', SCREEN, '#0000ff'))
    jobs['lcd_digits_small'] = (9 * 10, 14, [digit_strip(9, 14)], ('key', SCREEN, '#0000ff'))
    empty, lit = slider_parts("seek", 236, 12)
    jobs["lcd_seek_track"] = (236, 12, [empty, lit], None)
    jobs['lcd_seek_thumb'] = (10, 12, [thumb(10, 12)], ('key', SCREEN, '#ff00ff'))
    empty, lit = slider_parts('volume', 12, 50)
    jobs['lcd_volume_track'] = (12, 50, [empty, lit], None)
    jobs['lcd_slider_knob'] = (12, 4, [rect(0, 0, 12, 4, '#ff00ff')], None)
    empty, lit = slider_parts("meter", 8, 32)
    jobs["lcd_meter_track"] = (8, 32, [empty, lit], None)
    return jobs


def places_from(description):
    """Where each picture's control sits in its parent, from the value items."""
    places = {}
    for pid, statements in skinc.parse_description(description):
        files = [a[1] for w, a, n in statements if w in ('rows', 'bitmap') and len(a) > 1]
        values = [a for w, a, n in statements if w == 'values']
        if not values:
            continue
        v = [int(x, 0) for x in values[0]]
        # Digit displays give their place first; buttons and sliders after the colour.
        xy = (v[0], v[1]) if 79 <= pid <= 83 else (v[3], v[4]) if len(v) >= 5 else None
        if xy is None:
            continue
        for f in files:
            places[os.path.splitext(f)[0]] = xy
        if pid == 80:
            places['lcd_colon'] = (v[0] - 5, v[1])
    return places


def render(convert, outdir, name, job):
    w, h, parts, post = job
    cmd = [convert]
    for mvg in parts:
        cmd += ['(', '-size', '%dx%d' % (w, h), 'xc:black', '-draw', mvg, ')']
    cmd += ['-append']
    if post and post[0] == 'key':
        cmd += ['-fill', post[2], '-opaque', post[1]]
    cmd += ['-alpha', 'off', '-type', 'TrueColor', '-depth', '8', '-quality', '00', 'PNG24:' + os.path.join(outdir, name + '.png')]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if r.returncode != 0 or r.stderr.strip():
        raise RuntimeError('%s: %s' % (name, r.stderr.strip() or 'convert failed'))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('description')
    ap.add_argument('outdir')
    ap.add_argument('--convert', default=shutil.which('convert-im6.q16') or shutil.which('convert') or 'convert')
    a = ap.parse_args()
    with open(a.description) as f:
        jobs = catalogue(places_from(f.read()))
    os.makedirs(a.outdir, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        futures = [pool.submit(render, a.convert, a.outdir, n, j) for n, j in sorted(jobs.items())]
        errors = [str(f.exception()) for f in futures if f.exception()]
    if errors:
        print('draw.py: ' + '\ndraw.py: '.join(errors), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
