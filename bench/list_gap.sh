#!/bin/bash
# The silence between two songs of a list that `tamsel-cli play` plays on the
# built-in synthesizer, recorded from a PulseAudio null sink, against the
# second song's load time (what `tamsel-cli info` takes for it beyond what it
# takes for a song of one note), in the same run.
#
#   bench/list_gap.sh [BUILD_DIR]   (default: build; RUNS=n, default 3)
set -euo pipefail

build=${1:-build}
runs=${RUNS:-3}
cli=$build/src/cli/tamsel-cli
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$cli" ] || { echo "missing $cli (build tamsel-cli)" >&2; exit 1; }
for tool in pulseaudio parec pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d)
daemon=
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

python3 "$here/render_song.py" "$dir/a.mid" 4
python3 "$here/render_song.py" "$dir/b.mid" 60
python3 "$here/render_song.py" "$dir/tiny.mid" 1
"$cli" render "$dir/b.mid" -o "$dir/b.wav" --rate 44100 >/dev/null 2>&1

source "$here/null_sink.sh"
start_null_sink "$dir"

# Milliseconds `tamsel-cli info` takes for a song, the best of five.
info_ms() {
    python3 - "$cli" "$1" <<'PY'
import subprocess, sys, time
best = None
for _ in range(5):
    start = time.perf_counter()
    subprocess.run([sys.argv[1], "info", sys.argv[2]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = (time.perf_counter() - start) * 1000
    best = took if best is None else min(best, took)
print(f"{best:.2f}")
PY
}

printf '%-4s %22s %26s\n' run "gap between songs ms" "second song's load ms"
for run in $(seq "$runs"); do
    parec --device=bench.monitor --latency-msec=100 --format=float32le --rate=44100 --channels=2 --raw >"$dir/list.raw" &
    recorder=$!
    sleep 0.5
    timeout 20 "$cli" play "$dir/a.mid" "$dir/b.mid" >/dev/null 2>&1 &
    player=$!
    sleep 7
    kill -INT "$player" 2>/dev/null || true
    wait "$player" 2>/dev/null || true
    kill -INT "$recorder"
    wait "$recorder" 2>/dev/null || true
    load=$(echo "$(info_ms "$dir/b.mid") - $(info_ms "$dir/tiny.mid")" | bc -l)
    # The longest stretch below hearing (-60 dBFS) between sounds, less the second song's own silence before its first sound.
    gap=$(python3 - "$dir/list.raw" "$dir/b.wav" <<'PY'
import array, sys, wave
def frames_of(samples):
    return [max(abs(samples[i]), abs(samples[i + 1])) for i in range(0, len(samples) - 1, 2)]
rec = array.array("f"); rec.frombytes(open(sys.argv[1], "rb").read())
peaks = frames_of(rec)
first = next(i for i, p in enumerate(peaks) if p >= 0.001)
longest = run = 0
for p in peaks[first:]:
    if p < 0.001:
        run += 1
    else:
        longest, run = max(longest, run), 0
with wave.open(sys.argv[2]) as w:
    raw = w.readframes(w.getnframes())
    width = w.getsampwidth()
import struct
if width == 2:
    b = [s / 32768 for s in struct.unpack(f"<{len(raw)//2}h", raw)]
else:
    b = list(array.array("f", raw))
lead = next(i for i, p in enumerate(frames_of(b)) if p >= 0.001)
print(f"{(longest - lead) / 44.1:.2f}")
PY
)
    printf '%-4s %22s %26.2f\n' "$run" "$gap" "$load"
done
