# Sourced by the benchmarks that record the built-in synthesizer: starts a
# PulseAudio daemon of their own, whose only sink is a null sink "bench" at
# 44.1 kHz float stereo, with every path it touches inside folder $1, and
# points the players at it. Sets `daemon` to its process, for the caller's
# cleanup to end.
start_null_sink() {
    local dir=$1
    mkdir -p "$dir/run"
    export HOME=$dir XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/config PULSE_RUNTIME_PATH=$dir/run/pulse PULSE_STATE_PATH=$dir/state
    local socket=$dir/native
    pulseaudio --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes -n \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        -L "module-null-sink sink_name=bench rate=44100 channels=2 format=float32le" >/dev/null 2>&1 &
    daemon=$!
    export PULSE_SERVER=unix:$socket
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
}
