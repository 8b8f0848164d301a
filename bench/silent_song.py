#!/usr/bin/env python3
"""Writes a Standard MIDI File of one short note followed by silence up to
SECONDS seconds (120 bpm, 960 ticks a second): a few dozen bytes that render
to as much audio as the longest song.

    silent_song.py OUT.mid SECONDS
"""
import struct
import sys

from render_song import vlq


def main():
    out, seconds = sys.argv[1], int(sys.argv[2])
    ticks = seconds * 960
    events = vlq(0) + bytes([0x90, 60, 100]) + vlq(480) + bytes([0x80, 60, 0]) + vlq(ticks - 480) + b"\xFF\x2F\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + track)


if __name__ == "__main__":
    main()
