#!/usr/bin/env python3
"""Counts the dropouts in a recording of a sound server's monitor: stretches
of at least MIN_FRAMES frames of exact silence between the first and the last
sound, which a server puts in when a stream does not keep up. Songs made by
render_song.py sound all the way through, so that nothing else is silent.

    count_gaps.py RECORDING.raw CHANNELS [MIN_FRAMES [-v]]   (float32, little-endian;
                                                          -v: say where each one is)

Prints: dropouts, frames of silence put in, frames with sound.
"""
import array
import sys


def main():
    path, channels = sys.argv[1], int(sys.argv[2])
    min_frames = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    verbose = len(sys.argv) > 4
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // channels
    silent = bytearray(frames)
    for frame in range(frames):
        base = frame * channels
        silent[frame] = all(samples[base + c] == 0.0 for c in range(channels))
    first = silent.find(0)
    last = silent.rfind(0)
    if first < 0:
        print(0, 0, 0)
        return
    gaps = gap_frames = run = 0
    for frame in range(first, last + 1):
        if silent[frame]:
            run += 1
            continue
        if run >= min_frames:
            gaps += 1
            gap_frames += run
            if verbose:
                print(f"gap of {run} frames at {(frame - run - first) / 44100:.3f} s", file=sys.stderr)
        run = 0
    print(gaps, gap_frames, last + 1 - first)


if __name__ == "__main__":
    main()
