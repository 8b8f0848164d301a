#!/bin/bash
# Whole-process time of `tamsel-cli convert`, before and after a change, in
# the same run: three small songs of the corpus in ../shared/smf-defects
# (1.3, 2.8 and 12 KB) and the generated SMF of 2 million events. Small songs
# show what starting the program costs; the large one, what reading and
# writing cost. Needs hyperfine (scripts/setup installs it).
#
#   bench/cli_start.sh BEFORE_CLI AFTER_CLI     (e.g. a build of main, and build/src/cli/tamsel-cli)
#
# RUNS=n runs of each small song (default 300), LARGE_RUNS=n of the large one
# (default 10). The 2-million-event song is written by smf_roundtrip, taken
# from AFTER_CLI's build (ROUNDTRIP=path to name another). The files go to a
# new folder under TMPDIR (default /tmp): on tmpfs (TMPDIR=/dev/shm) the safe
# write's syncs cost next to nothing and the start shows the more. `info` of
# the small songs, which writes nothing, is timed too. Prints each command's
# mean wall-clock time and standard deviation, AFTER's as a share of BEFORE's,
# and the mean CPU time (user plus system), the steadier on a busy machine.
set -euo pipefail

[ $# -eq 2 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "$2")
runs=${RUNS:-300}
large_runs=${LARGE_RUNS:-10}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${CORPUS:-$here/../../shared/smf-defects}
roundtrip=${ROUNDTRIP:-$(dirname "$after")/../../bench/smf_roundtrip}

command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/setup)" >&2; exit 1; }
for program in "$before" "$after" "$roundtrip"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
songs=()
for name in jazz__test-sysex-7x-08-0x-scale-tuning jazz__test-all-gm-percussion jazz__test-rpn-00-00-pitch-bend-range; do
    cp "$corpus/$name.mid" "$work/$name.mid"
    songs+=("$work/$name.mid")
done
"$roundtrip" generate "$work/two-million.mid"

# One command on one song, both builds, as hyperfine runs them: mean and
# deviation in milliseconds of each, and after / before.
time_song() {
    local command=$1 song=$2 count=$3 warmup=$4 before_args after_args
    if [ "$command" = convert ]; then
        before_args="convert $song -o $work/before.mid" after_args="convert $song -o $work/after.mid"
    else
        before_args="info $song" after_args="info $song"
    fi
    hyperfine --shell=none --style=none --warmup "$warmup" --runs "$count" --export-json "$work/times.json" \
        --command-name before "$before $before_args" --command-name after "$after $after_args" >/dev/null 2>&1
    python3 - "$work/times.json" "$command $(basename "$song")" "$(stat -c %s "$song")" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
b, a = results["before"], results["after"]
cpu = lambda r: (r["user"] + r["system"]) * 1e3
print(f'{sys.argv[2][:52]:52} {int(sys.argv[3]):>8} B  before {b["mean"] * 1e3:7.2f} ± {b["stddev"] * 1e3:5.2f} ms'
      f'  after {a["mean"] * 1e3:7.2f} ± {a["stddev"] * 1e3:5.2f} ms  after/before {a["mean"] / b["mean"]:.3f}'
      f'  cpu {cpu(b):6.2f} -> {cpu(a):6.2f} ms ({cpu(a) / cpu(b):.3f})')
PY
}

echo "before: $before"
echo "after:  $after"
echo "files:  $work"
for song in "${songs[@]}"; do time_song convert "$song" "$runs" 20; done
time_song convert "$work/two-million.mid" "$large_runs" 1
for song in "${songs[@]}"; do time_song info "$song" "$runs" 20; done
