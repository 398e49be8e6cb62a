#!/usr/bin/env python3
"""Writes a realistic statistics file ("statistk.vdo") for statplot: four temperature channels
sampled every 15 minutes, with marker lines now and then. The output depends only on the
options, so the same command always writes the same bytes.

    tools/make_sample_log.py                          # samples/statistk.vdo, 300 records
    tools/make_sample_log.py --records 1000000 --output /tmp/big.vdo
"""

import argparse
import datetime
import math
import os
import sys

# Code page 437 bytes of the German texts (ä 0x84, ö 0x94, ü 0x81, Ü 0x9A, ß 0xE1).
TITLE = "VANDO Temperaturprotokoll Halle 3, Kan\x84le 1-4 (Vorlauf, R\x81cklauf, Au\xe1en, Ofen)"
MARKERS = [
    "#Heizung ein",
    "#T\x81r Halle 3 ge\x94" "ffnet",
    "#Kalibrierung Kanal 2",
    "#Ofen nachgef\x81llt",
    "#Stromausfall 10 min",
    "#Heizung aus",
    "#Wartung F\x81hler 4",
    "#\x9a" "bergabe Schicht",
]
START = datetime.datetime(1996, 11, 4, 6, 0)
STEP = datetime.timedelta(minutes=15)


class Noise:
    """A small linear congruential generator, the same on every machine and Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1103515245 * self.state + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF  # 0..1

    def centred(self, spread):
        return (self.next() - 0.5) * 2.0 * spread


def readings(index, noise):
    hours = index * 0.25
    day = math.sin(2.0 * math.pi * (hours - 9.0) / 24.0)  # warmest in the afternoon
    flow = 24.0 + 3.0 * day + noise.centred(0.8)
    back = flow - 4.5 + noise.centred(0.6)
    outside = 2.0 + 6.0 * day - 0.01 * (hours % 240) + noise.centred(1.5)  # often below zero
    # The oven channel climbs past the 40 degree top of its column now and then: a gap.
    oven = 33.0 + 7.0 * math.sin(2.0 * math.pi * hours / 7.0) + noise.centred(1.2)
    return (flow, back, outside, oven)


def write_log(out, records, marker_every):
    noise = Noise(1996)
    lines = [TITLE, "900 Sekunden Messintervall"]
    next_marker = marker_every // 2
    marker_index = 0
    when = START
    chunk = []
    for index in range(records):
        if index == 0:
            chunk.append("*")
        else:
            if index == next_marker:
                chunk.append(MARKERS[marker_index % len(MARKERS)])
                marker_index += 1
                next_marker += marker_every + int(noise.next() * marker_every)
            chunk.append("* " + when.strftime("%d.%m.%Y %H:%M"))
        chunk.append(" ".join("%.1f" % value for value in readings(index, noise)))
        when += STEP
        if len(chunk) >= 4096:
            lines.extend(chunk)
            out.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))
            lines, chunk = [], []
    lines.extend(chunk)
    if lines:
        out.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=300, help="number of records (300)")
    parser.add_argument("--marker-every", type=int, default=40,
                        help="about how many records lie between two marker lines (40)")
    parser.add_argument("--output", default=os.path.join(here, "..", "samples", "statistk.vdo"),
                        help="the file to write (samples/statistk.vdo); - for standard output")
    args = parser.parse_args()
    if args.records < 1 or args.marker_every < 1:
        parser.error("--records and --marker-every must be at least 1")
    if args.output == "-":
        write_log(sys.stdout.buffer, args.records, args.marker_every)
    else:
        with open(args.output, "wb") as out:
            write_log(out, args.records, args.marker_every)


if __name__ == "__main__":
    main()
