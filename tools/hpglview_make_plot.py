#!/usr/bin/env python3
"""Writes a strip-chart plot file instruction for instruction as statplot's HP-GL writer
does: frame, scales and grid per page, four temperature curves, marker lines with labels,
page title and footer. Used for hpglview's test fixture and its benchmark input.

  hpglview_make_plot.py OUT.plt --records N [--step-width S] [--seed K] [--markers I,J,...]

Without --step-width the step follows the record count as statplot computes it; a given
step width makes a few records fill several pages, which keeps a fixture small.
"""
import argparse
import random

PAGE_X, PAGE_Y = 7923, 10866
ZERO_LINES = (1750, 3730, 5710, 7690)
TITLE = b"K\x81hlhaus M\x94hren \x84 Messreihe"
DATE = b"22.12.2026"
CREDIT = b"     hpglview test plot generator"  # 33 characters, five leading blanks


class Writer:
    def __init__(self, out):
        self.out = out
        self.marker_count = 0

    def line(self, text):
        self.out.write(text + b"\r\n")

    def pen_width(self, n):
        self.line(b"PW.%d;" % n)

    def select_pen(self, pen):
        self.line(b"SP" + pen + b";")

    def draw_line(self, x1, y1, x2, y2):
        self.line(b"PA%d,%d;" % (x1, y1))
        self.line(b"PD;")
        self.line(b"PA%d,%d;" % (x2, y2))
        self.line(b"PU;")

    def draw_frame(self, x1, y1, x2, y2):
        self.line(b"PU;")
        self.line(b"PA%d,%d;" % (x1, y1))
        self.line(b"EA%d,%d;" % (x2, y2))

    def write_label(self, text, direction, x, y, size):
        self.line(b"PA%d,%d;" % (x, y))
        self.line(b"SI.%d.%d;" % (size, size))
        self.line(b"DI" + direction + b";")
        self.line(b"LB" + text + b"$;")

    def init_plotter(self):
        self.out.write(b"IN;SP1;DT$")

    def page_frame(self):
        self.select_pen(b"1")
        self.draw_frame(0, 0, PAGE_X, PAGE_Y)
        for k in range(4):
            a = 1980 * k
            self.pen_width(3)
            self.draw_line(a + 150, 400, a + 1750, 400)
            self.draw_line(a + 1750, 400, a + 1750, PAGE_Y)
            for t in (150, 550, 950, 1350):
                self.draw_line(a + t, 350, a + t, 450)
            self.pen_width(2)
            self.write_label(b"O", b"0,1", a + 300, 100, 1)
            self.write_label(b"C", b"0,1", a + 350, 150, 2)
            for text, t in ((b"40", 150), (b"30", 550), (b"20", 950), (b"10", 1350), (b" 0", 1750)):
                self.write_label(text, b"0,1", a + t, 50, 2)
            self.pen_width(1)
            for t in (150, 550, 950, 1350):
                self.draw_line(a + t, 400, a + t, PAGE_Y)

    def marker(self, text, y):
        label = (b" " + text[1:]).replace(b"$", b" ")
        self.pen_width(2)
        self.draw_line(0, y, 7690, y)
        self.write_label(label, b"0,1", (200 + 60 * self.marker_count) & 0xFFFF, y - 50, 1)
        self.marker_count += 1


def round_half_away(v):
    return int(v + 0.5) if v >= 0 else -int(-v + 0.5)


def step_width_for(count):
    q = 10464 // count
    return q - 1 if q >= 2 else (1 if q == 1 else 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--records", type=int, required=True)
    parser.add_argument("--step-width", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--markers", default="")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    markers = {int(i) for i in args.markers.split(",") if i}
    step = args.step_width if args.step_width is not None else step_width_for(args.records)
    with open(args.out, "wb", buffering=1 << 20) as out:
        w = Writer(out)
        w.init_plotter()
        w.pen_width(3)
        plot_y = 401
        readings = [10.0, 15.0, 20.0, 25.0]
        for r in range(args.records):
            if r in markers:
                w.marker(b"#Marke %d T\x81r $ ge\x94ffnet" % r, plot_y)
            for k in range(4):
                # A slow random walk per column, now and then at 40 degrees (a gap) or below 0.
                readings[k] = min(42.0, max(-3.0, readings[k] + rng.uniform(-0.6, 0.6)))
                v = 40.0 if r % 97 == 13 else readings[k]
                w.select_pen(b"%d" % (k + 3))
                if v < 40.0:
                    x = round_half_away(ZERO_LINES[k] - 40.0 * v)
                    w.draw_line(x, plot_y, x, plot_y + step)
            plot_y += step + 1
            if plot_y > 10865:
                w.page_frame()
                w.select_pen(b"2")
                w.write_label(TITLE, b"0,1", 7900, 400, 25)
                w.init_plotter()
                plot_y = 401
        w.page_frame()
        w.select_pen(b"2")
        w.write_label((TITLE + b" bis " + DATE + CREDIT)[:255], b"0,1", 7850, 400, 25)


if __name__ == "__main__":
    main()
