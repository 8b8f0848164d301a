#!/bin/bash
# Times rendering one generated song (three minutes, nine channels) to a WAV
# file with `tamsel-cli render` and with FluidSynth's own command line
# (`fluidsynth -F`) on the same SoundFont, in the same run, and prints how
# long each took, tamsel's time as a share of FluidSynth's and how many times
# faster than real time tamsel renders.
#
#   bench/render_peers.sh [BUILD_DIR]   (default: build; REPEAT=n for best of n, default 3;
#                                        SOUNDFONT=path, default the system's default one)
set -euo pipefail

build=${1:-build}
repeat=${REPEAT:-3}
cli=$build/src/cli/tamsel-cli
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
here=$(cd "$(dirname "$0")" && pwd)
seconds=180

[ -x "$cli" ] || { echo "missing $cli (build tamsel-cli)" >&2; exit 1; }
command -v fluidsynth >/dev/null || { echo "the fluidsynth program is not installed" >&2; exit 1; }
[ -r "$soundfont" ] || { echo "no SoundFont at $soundfont" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/render_song.py" "$work/song.mid" "$seconds"

tamsel() { "$cli" render "$work/song.mid" -o "$work/tamsel.wav" --soundfont "$soundfont" 2>/dev/null; }
peer() { fluidsynth -n -i -q -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$work/song.mid" >/dev/null 2>&1; }

# Best of $repeat runs, by processor time (user and system) as well as by
# the clock: on a busy machine the clock says more about the others. The
# two alternate so that the machine's load falls on both alike.
declare -A wall cpu
TIMEFORMAT='%R %U %S'
for ((i = 0; i < repeat; i++)); do
    for name in tamsel peer; do
        read -r real user system < <({ time $name; } 2>&1)
        used=$(echo "$user + $system" | bc -l)
        if [ -z "${wall[$name]:-}" ] || (($(echo "$real < ${wall[$name]}" | bc -l))); then wall[$name]=$real; fi
        if [ -z "${cpu[$name]:-}" ] || (($(echo "$used < ${cpu[$name]}" | bc -l))); then cpu[$name]=$used; fi
    done
done

printf 'song: %d s, SoundFont: %s\n' "$seconds" "$(readlink -f "$soundfont")"
printf '                   clock      processor\n'
for name in tamsel peer; do
    label=$([ "$name" = tamsel ] && echo "tamsel-cli render" || echo "fluidsynth -F")
    printf '%-18s %6.2f s   %6.2f s  (%.0fx real time on one core)\n' "$label" "${wall[$name]}" "${cpu[$name]}" \
        "$(echo "$seconds / ${cpu[$name]}" | bc -l)"
done
printf 'tamsel / fluidsynth: %.2f by the clock, %.2f by processor time (target at most 1.10)\n' \
    "$(echo "${wall[tamsel]} / ${wall[peer]}" | bc -l)" "$(echo "${cpu[tamsel]} / ${cpu[peer]}" | bc -l)"
