#!/bin/bash
# Peak memory (maximum resident set size) of `tamsel-cli render` for songs of
# one note and then silence, an hour and a day long by default, written as
# WAV, beside FluidSynth's own command line (`fluidsynth -F`) rendering the
# same song with the same SoundFont in the same run. The audio is streamed
# to the file, so tamsel's peak must not grow with the length: at most
# 200 MB for either song. Each WAV is removed once measured (a day of audio
# is 15 GB; the folder must have room for one at a time).
#
#   bench/render_memory.sh [BUILD_DIR]   (default: build; LENGTHS="3600 86400" in seconds;
#                                         SOUNDFONT=path, default the system's default one;
#                                         PEER=0 skips fluidsynth; PEER_UP_TO=seconds, default 3600,
#                                         the longest song fluidsynth renders: it takes about 40
#                                         minutes for a day; WORK=folder for the files)
set -euo pipefail

build=${1:-build}
cli=$build/src/cli/tamsel-cli
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
lengths=${LENGTHS:-3600 86400}
peer=${PEER:-1}
peerUpTo=${PEER_UP_TO:-3600}
here=$(cd "$(dirname "$0")" && pwd)

[ -x "$cli" ] || { echo "missing $cli (build tamsel-cli)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 1; }
[ -r "$soundfont" ] || { echo "no SoundFont at $soundfont" >&2; exit 1; }
if [ "$peer" != 0 ] && ! command -v fluidsynth >/dev/null; then
    echo "the fluidsynth program is not installed (PEER=0 to skip it)" >&2
    exit 1
fi

work=$(mktemp -d "${WORK:-${TMPDIR:-/tmp}}/render-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command under GNU time; prints "peak-MB seconds output-MB".
measure() {
    local output=$1
    shift
    /usr/bin/time -f '%M %e' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
    }
    read -r kilobytes seconds <"$work/time"
    local bytes
    bytes=$(stat -c %s "$output")
    rm -f "$output"
    echo "$((kilobytes / 1024)) $seconds $((bytes / 1000000))"
}

printf 'SoundFont: %s\n' "$(readlink -f "$soundfont")"
printf '%-10s %-20s %10s %10s %10s\n' "song" "program" "peak MB" "seconds" "WAV MB"
for length in $lengths; do
    python3 "$here/silent_song.py" "$work/song.mid" "$length"
    read -r peak seconds size < <(measure "$work/tamsel.wav" "$cli" render "$work/song.mid" -o "$work/tamsel.wav" --soundfont "$soundfont")
    printf '%-10s %-20s %10s %10s %10s\n' "${length} s" "tamsel-cli render" "$peak" "$seconds" "$size"
    verdict=$([ "$peak" -le 200 ] && echo "within" || echo "OVER")
    if [ "$peer" != 0 ] && [ "$length" -le "$peerUpTo" ]; then
        read -r fpeak fseconds fsize < <(measure "$work/fluidsynth.wav" fluidsynth -n -i -q -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$work/song.mid")
        printf '%-10s %-20s %10s %10s %10s\n' "${length} s" "fluidsynth -F" "$fpeak" "$fseconds" "$fsize"
    fi
    printf '%-10s tamsel peak %s MB: %s the 200 MB target\n' "${length} s" "$peak" "$verdict"
done
