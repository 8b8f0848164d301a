#!/usr/bin/env python3
"""Writes the render benchmark's song: a Standard MIDI File of SECONDS seconds
(default 180) at 120 bpm with eight melodic channels in eighth notes, chords
every bar and a drum pattern on channel 10.

    render_song.py OUT.mid [SECONDS]
"""
import struct
import sys

DIVISION = 480


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80))
    data, last = b"", 0
    for tick, message in events:
        data += vlq(tick - last) + bytes(message)
        last = tick
    data += vlq(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def main():
    out = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 180
    eighths = seconds * 4
    programs = [0, 24, 32, 40, 48, 56, 73, 80]
    scale = [0, 2, 4, 5, 7, 9, 11, 12]
    tracks = [track([(0, (0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20))])]
    for channel, program in enumerate(programs):
        events = [(0, (0xC0 | channel, program))]
        base = 48 + 4 * channel
        for step in range(eighths):
            tick = step * DIVISION // 2
            key = base + scale[(step * (channel + 3)) % len(scale)]
            events.append((tick, (0x90 | channel, key, 70 + (step * 7) % 50)))
            events.append((tick + DIVISION // 2 - 20, (0x80 | channel, key, 0)))
        tracks.append(track(events))
    drums = []
    for step in range(eighths):
        tick = step * DIVISION // 2
        for key in ([36] if step % 4 == 0 else []) + ([38] if step % 4 == 2 else []) + [42]:
            drums.append((tick, (0x99, key, 100)))
            drums.append((tick + 60, (0x89, key, 0)))
    tracks.append(track(drums))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION)
    with open(out, "wb") as f:
        f.write(header + b"".join(tracks))


if __name__ == "__main__":
    main()
