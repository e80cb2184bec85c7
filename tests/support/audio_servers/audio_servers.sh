#!/usr/bin/env bash
# Starts or stops private audio servers for tests and benchmarks: a JACK server on the dummy driver (no
# hardware) and a PulseAudio daemon with null sinks "Headphones" and "Speaker" and a null source "Microphone".
# In place of the daemon, "pipewire" starts what most desktops run: PipeWire, WirePlumber and PipeWire's
# pulse server, each at its default settings, on a private D-Bus session, with the same sinks and source.
# Everything lives under DIR (sockets, runtime and state folders, a private HOME), and JACK runs under its own
# server name, so a developer's own audio servers are never touched and two runs do not collide. Clients
# reach either pulse server with the same environment.
#
#   audio_servers.sh start DIR JACK_NAME [jack|pulse|pipewire|all]
#   audio_servers.sh stop DIR
#   audio_servers.sh env DIR JACK_NAME       prints the environment a client needs, one VAR=value a line
#
# A program that is not installed is noted in DIR/missing and skipped; a server that is installed but does
# not come up is an error.
set -uo pipefail

cmd=${1:?start, stop or env}
dir=${2:?folder for the servers}
jack_name=${3:-aur-private}
which_servers=${4:-all}

pulse_env() {
    echo "HOME=$dir/home"
    echo "PULSE_SERVER=unix:$dir/pulse/native"
    echo "PULSE_RUNTIME_PATH=$dir/pulse"
    echo "PULSE_STATE_PATH=$dir/pulse/state"
    echo "PULSE_CLIENTCONFIG=$dir/client.conf"
    echo "JACK_DEFAULT_SERVER=$jack_name"
    echo "JACK_NO_START_SERVER=1"
}

wait_for() { # seconds command...
    local tries=$(( $1 * 10 )); shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

running() { # pid
    # A server that has ended stays a zombie until whoever adopted it reaps it, which can take seconds.
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state%% *}" != Z ]
}

stop_pid() { # pidfile
    [ -f "$1" ] || return 0
    local pid; pid=$(cat "$1")
    rm -f "$1"
    kill -CONT "$pid" 2>/dev/null # a test may have stopped it
    kill "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 100; i++)); do
        running "$pid" || return 0
        sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null
    return 0
}

start_pulse() {
    if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
        echo "pulseaudio" >>"$dir/missing"
        echo "audio_servers: pulseaudio or pactl is not installed; PulseAudio tests will skip" >&2
        return 0
    fi
    mkdir -p "$dir/home" "$dir/pulse/state"
    chmod 700 "$dir/pulse"
    echo "autospawn = no" >"$dir/client.conf"
    # ALSA clients in the private HOME reach this daemon through the pulse plugin (libasound2-plugins).
    printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$dir/home/.asoundrc"
    # norewinds: with rewinds, PulseAudio 16's null sink falls far behind real time at low latencies (a
    # monitor recorded at 10 ms delivered a tenth of the frames), which would pass for a stalling client.
    cat >"$dir/private.pa" <<PA
load-module module-null-sink sink_name=headphones rate=48000 norewinds=1 sink_properties=device.description=Headphones
load-module module-null-sink sink_name=speaker rate=48000 norewinds=1 sink_properties=device.description=Speaker
load-module module-null-source source_name=microphone rate=48000 description=Microphone
load-module module-role-cork
set-default-sink speaker
set-default-source microphone
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse/native
PA
    # We run as root in CI: the per-user daemon warns but works when it has a HOME and runtime folder of its own.
    (
        eval "$(pulse_env | sed 's/^/export /')"
        exec setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
            --disable-shm=no --realtime=yes --high-priority=yes --log-target=stderr -F "$dir/private.pa" \
            >"$dir/pulse.log" 2>&1 </dev/null
    ) &
    echo $! >"$dir/pulse.pid"
    if ! wait_for 10 env $(pulse_env) pactl info; then
        echo "audio_servers: pulseaudio did not come up; its log:" >&2
        cat "$dir/pulse.log" >&2
        return 1
    fi
}

start_pipewire() {
    local p
    for p in pipewire pw-cli wireplumber pipewire-pulse dbus-daemon pactl; do
        if ! command -v "$p" >/dev/null; then
            echo "pipewire" >>"$dir/missing"
            echo "audio_servers: $p is not installed; PipeWire tests will skip" >&2
            return 0
        fi
    done
    mkdir -p "$dir/home" "$dir/pulse"
    chmod 700 "$dir" "$dir/pulse"
    echo "autospawn = no" >"$dir/client.conf"
    printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$dir/home/.asoundrc"
    (
        eval "$(pulse_env | sed 's/^/export /')"
        # The runtime folder holds PipeWire's socket and its pulse server's (DIR/pulse/native, where
        # PULSE_SERVER points); the session bus is WirePlumber's.
        export XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/home/.config" XDG_STATE_HOME="$dir/home/.state"
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
        # The bus prints its address once it accepts connections (its socket file appears before that, and
        # WirePlumber connecting in between would be refused); PipeWire is up when a client gets its info.
        setsid dbus-daemon --session --nofork --print-address --address="$DBUS_SESSION_BUS_ADDRESS" \
            >"$dir/dbus.address" 2>"$dir/dbus.log" </dev/null &
        echo $! >"$dir/dbus.pid"
        wait_for 10 grep -q guid= "$dir/dbus.address"
        setsid pipewire >"$dir/pipewire.log" 2>&1 </dev/null &
        echo $! >"$dir/pipewire.pid"
        wait_for 10 pw-cli info 0
        setsid wireplumber >"$dir/wireplumber.log" 2>&1 </dev/null &
        echo $! >"$dir/wireplumber.pid"
        setsid pipewire-pulse >"$dir/pulse.log" 2>&1 </dev/null &
        echo $! >"$dir/pulse.pid"
    )
    if ! wait_for 10 env $(pulse_env) pactl info; then
        echo "audio_servers: pipewire-pulse did not come up; its log:" >&2
        cat "$dir/pulse.log" "$dir/pipewire.log" >&2
        return 1
    fi
    local pa=(env $(pulse_env) pactl)
    "${pa[@]}" load-module module-null-sink sink_name=headphones rate=48000 \
        sink_properties=device.description=Headphones >/dev/null &&
        "${pa[@]}" load-module module-null-sink sink_name=speaker rate=48000 \
            sink_properties=device.description=Speaker >/dev/null &&
        "${pa[@]}" load-module module-null-sink sink_name=microphone media.class=Audio/Source/Virtual \
            rate=48000 channel_map=mono sink_properties=device.description=Microphone >/dev/null || return 1
    # The nodes appear a moment after the modules load.
    wait_for 10 sh -c "env $(pulse_env | tr '\n' ' ') pactl list short sources | grep -q '^[0-9]*\smicrophone\s'" &&
        "${pa[@]}" set-default-sink speaker && "${pa[@]}" set-default-source microphone
}

start_jack() {
    if ! command -v jackd >/dev/null; then
        echo "jackd" >>"$dir/missing"
        echo "audio_servers: jackd is not installed; JACK tests will skip" >&2
        return 0
    fi
    # libjack's machine-wide table holds eight server names, and a server that was killed keeps its row until
    # one of the same name starts. When no JACK server runs at all, the table only holds such dead rows: drop
    # it, and the next server makes a fresh one.
    if command -v pgrep >/dev/null && ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
        rm -f /dev/shm/jack-shm-registry
    fi
    # Real-time scheduling when the system grants it (root does); -r otherwise.
    local rt=-R
    for attempt in 1 2; do
        setsid jackd -n "$jack_name" $rt -d dummy -r 48000 -p 64 >"$dir/jack.log" 2>&1 </dev/null &
        echo $! >"$dir/jack.pid"
        if wait_for 10 env JACK_DEFAULT_SERVER="$jack_name" JACK_NO_START_SERVER=1 jack_lsp; then
            return 0
        fi
        stop_pid "$dir/jack.pid"
        rt=-r
    done
    echo "audio_servers: jackd did not come up; its log:" >&2
    cat "$dir/jack.log" >&2
    return 1
}

case "$cmd" in
start)
    mkdir -p "$dir"
    rm -f "$dir/missing"
    status=0
    case "$which_servers" in
    pulse) start_pulse || status=1 ;;
    pipewire) start_pipewire || status=1 ;;
    jack) start_jack || status=1 ;;
    *) { start_jack || status=1; }; { start_pulse || status=1; } ;;
    esac
    touch "$dir/missing"
    exit $status
    ;;
stop)
    # All at once: each may take its time to end, and none needs another to end first.
    for server in pulse wireplumber pipewire dbus jack; do
        stop_pid "$dir/$server.pid" &
    done
    wait
    exit 0
    ;;
env)
    pulse_env
    ;;
*)
    echo "usage: $0 start|stop|env DIR [JACK_NAME] [jack|pulse|pipewire|all]" >&2
    exit 2
    ;;
esac
