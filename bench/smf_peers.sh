#!/bin/bash
# Times reading and saving one generated SMF (2 million events over 16
# tracks, running status, tempo changes) as whole processes, in the same run:
# tamsel-cli convert, cp of the same file, midicsv | csvmidi and Debian's
# python3-mido. Prints wall-clock and CPU (user plus system) seconds, and how
# much longer each takes than tamsel.
#
#   bench/smf_peers.sh [BUILD_DIR]     (default: build; REPEAT=n for best of n, default 5)
#
# tamsel is timed through `tamsel-cli convert` when that works, else through
# the benchmark's own smf_roundtrip program (the same read and atomic save).
# On a busy machine the CPU figures are the steadier ones.
set -euo pipefail

build=${1:-build}
repeat=${REPEAT:-5}
roundtrip=$build/bench/smf_roundtrip
cli=$build/src/cli/tamsel-cli
python=/usr/bin/python3

[ -x "$roundtrip" ] || { echo "missing $roundtrip (build the smf_roundtrip target)" >&2; exit 1; }
command -v midicsv >/dev/null && command -v csvmidi >/dev/null || { echo "midicsv is not installed" >&2; exit 1; }
have_mido=yes
"$python" -c 'import mido' 2>/dev/null || have_mido=no

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$roundtrip" generate "$work/in.mid"

if [ -x "$cli" ] && "$cli" convert "$work/in.mid" -o "$work/probe.mid" >/dev/null 2>&1 && [ -s "$work/probe.mid" ]; then
    tamsel_name="tamsel-cli convert"
    tamsel() { "$cli" convert "$work/in.mid" -o "$work/tamsel.mid" >/dev/null; }
else
    tamsel_name="smf_roundtrip convert"
    tamsel() { "$roundtrip" convert "$work/in.mid" "$work/tamsel.mid"; }
fi
copy() { cp "$work/in.mid" "$work/copy.mid"; }
mido() { "$python" -c 'import sys, mido; mido.MidiFile(sys.argv[1]).save(sys.argv[2])' "$work/in.mid" "$work/mido.mid"; }
midicsv_csvmidi() { midicsv "$work/in.mid" | csvmidi - "$work/csv.mid"; }

# Best of $repeat: wall-clock seconds, and user plus system CPU seconds.
best() {
    local best_wall="" best_cpu=""
    for ((i = 0; i < repeat; i++)); do
        local times wall user sys cpu
        times=$( { TIMEFORMAT='%R %U %S'; time "$1" >/dev/null 2>&1; } 2>&1 )
        read -r wall user sys <<<"$times"
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
        if [ -z "$best_wall" ] || awk -v t="$wall" -v b="$best_wall" 'BEGIN { exit !(t < b) }'; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk -v t="$cpu" -v b="$best_cpu" 'BEGIN { exit !(t < b) }'; then best_cpu=$cpu; fi
    done
    echo "$best_wall $best_cpu"
}

read -r t_wall t_cpu <<<"$(best tamsel)"
report() {
    local wall cpu
    read -r wall cpu <<<"$(best "$2")"
    printf '%-24s wall %7.3f s (%5.2f x tamsel)  cpu %7.3f s (%5.2f x tamsel)\n' "$1" \
        "$wall" "$(awk -v a="$wall" -v b="$t_wall" 'BEGIN { print a / b }')" \
        "$cpu" "$(awk -v a="$cpu" -v b="$t_cpu" 'BEGIN { print (b > 0 ? a / b : 0) }')"
}

printf 'file: %d bytes, 2000000 events, 16 tracks; best of %d\n' "$(stat -c %s "$work/in.mid")" "$repeat"
printf '%-24s wall %7.3f s                    cpu %7.3f s\n' "$tamsel_name" "$t_wall" "$t_cpu"
report "cp" copy
report "midicsv | csvmidi" midicsv_csvmidi
# mido takes over a minute a run, so it runs once.
if [ "$have_mido" = yes ]; then repeat=1 report "python3-mido" mido; else echo "python3-mido: not installed"; fi
