#!/bin/bash
# Dropouts of the built-in synthesizer playing a song live (`tamsel-cli play`)
# against `paplay` of the same song rendered to a WAV file, through one
# PulseAudio null sink at the synthesizer's rate, at the same latency, with a
# busy loop on every core beside both, in the same run. Prints, for each run
# and each player, the dropouts (silences the server put in) and their length.
#
#   bench/dropout_peers.sh [BUILD_DIR]   (default: build; RUNS=n, default 3;
#                                         SONG_SECONDS=s, default 20; HOGS=n busy loops)
set -euo pipefail

build=${1:-build}
runs=${RUNS:-3}
seconds=${SONG_SECONDS:-20}
cli=$build/src/cli/tamsel-cli
here=$(cd "$(dirname "$0")" && pwd)
# The built-in synthesizer's stream asks the server for 50 ms of buffer, and
# paplay the same (the figures printed say what each got).
latency_ms=${PAPLAY_LATENCY_MS:-50}
# Busy loops beside both players: one a core unless told.
hogs_count=${HOGS:-$(nproc)}

[ -x "$cli" ] || { echo "missing $cli (build tamsel-cli)" >&2; exit 1; }
for tool in pulseaudio parec paplay pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d)
hogs=()
daemon=
cleanup() {
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

python3 "$here/render_song.py" "$dir/song.mid" "$seconds"
"$cli" render "$dir/song.mid" -o "$dir/song.wav" --rate 44100 >/dev/null 2>&1

source "$here/null_sink.sh"
start_null_sink "$dir"

for _ in $(seq "$hogs_count"); do
    (while :; do :; done) &
    hogs+=($!)
done

record() {  # record OUT COMMAND...
    local out=$1
    shift
    parec --device=bench.monitor --latency-msec=100 --format=float32le --rate=44100 --channels=2 --raw >"$out" &
    local recorder=$!
    sleep 0.5
    "$@" >/dev/null 2>&1 &
    local player=$!
    sleep 1.5
    # The player's buffer, as the server reports it.
    pactl list sink-inputs | grep -i "buffer latency" | head -1 | sed 's/^[[:space:]]*/    /' >&2 || true
    wait "$player" || true
    sleep 0.5
    kill -INT "$recorder"
    wait "$recorder" 2>/dev/null || true
}

printf '%-4s %-22s %9s %12s\n' run player dropouts "silence ms"
total_live=0
total_paplay=0
for run in $(seq "$runs"); do
    record "$dir/live.raw" "$cli" play "$dir/song.mid"
    record "$dir/paplay.raw" paplay --latency-msec=$latency_ms "$dir/song.wav"
    read -r live_gaps live_frames _ < <(python3 "$here/count_gaps.py" "$dir/live.raw" 2 32 -v)
    read -r paplay_gaps paplay_frames _ < <(python3 "$here/count_gaps.py" "$dir/paplay.raw" 2 32 -v)
    printf '%-4s %-22s %9d %12.1f\n' "$run" "tamsel-cli play" "$live_gaps" "$(echo "$live_frames / 44.1" | bc -l)"
    printf '%-4s %-22s %9d %12.1f\n' "$run" "paplay (rendered WAV)" "$paplay_gaps" "$(echo "$paplay_frames / 44.1" | bc -l)"
    total_live=$((total_live + live_gaps))
    total_paplay=$((total_paplay + paplay_gaps))
done
echo "all runs: tamsel-cli play $total_live dropouts, paplay $total_paplay, with $hogs_count busy loops on $(nproc) cores"
