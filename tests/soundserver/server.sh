# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the sound-server tests and benchmarks, with the script's
# arguments KIND BIN_DIR [E2E_DIR] (kept in kind, bin and e2e): a sound
# server of the script's own, started as a user daemon in a scratch
# directory (no system daemon, nothing of the machine's user set-up), with
# a null sink whose monitor is the default source, and ALSA's default
# device routed to it through the ~/.asoundrc of the scratch home, as a
# user would.
# PulseAudio: module-null-sink, and libasound2-plugins' pulse plugin.
# PipeWire: a null-audio-sink node, wireplumber linking capture streams to
# its monitor, a session bus of its own, and pipewire-alsa's plugin.
#
#   server_start pulseaudio|pipewire DIR   start it; exit 77 when the
#                                          server is not installed
#   server_stop                            stop it (SIGTERM) and wait
#   server_captures                        the number of capture streams
#   server_play FILE                       play a WAV file into the sink
#                                          at real-time pace
#   wait_captures N                        wait until N streams capture
#   stamp_sound_start FILE                 in the background: a second
#                                          capture stream of the sink's
#                                          monitor (PulseAudio, 20 ms
#                                          fragments) writes to FILE the
#                                          time of the first 10 ms that
#                                          are not silent

kind=$1
bin=$2
e2e=${3:-}
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait.sh"

pulse_ready() { pactl info >/dev/null 2>&1; }
pipewire_ready() {
  pw-cli ls Node 2>/dev/null | grep -q '"pelmora_sink"' &&
    pw-cli ls Metadata 2>/dev/null | grep -q '"default"'
}

server_start() {
  server_kind=$1
  local dir=$2
  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run
  mkdir -p "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  case $server_kind in
    pulseaudio)
      for p in pulseaudio pactl paplay; do
        command -v $p >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
      done
      ls /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so >/dev/null 2>&1 ||
        { echo "skipped: the ALSA pulse plugin (libasound2-plugins) is not installed"; exit 77; }
      cat >"$dir/server.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=pelmora_sink rate=48000 channels=1
set-default-sink pelmora_sink
set-default-source pelmora_sink.monitor
PA
      printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
      pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
        --log-target=file:"$dir/server.log" &
      server_pid=$!
      wait_until 100 0.1 pulse_ready && return 0
      ;;
    pipewire)
      for p in pipewire wireplumber pw-cli pw-play dbus-daemon; do
        command -v $p >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
      done
      ls /usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so >/dev/null 2>&1 ||
        { echo "skipped: the ALSA pipewire plugin (pipewire-alsa) is not installed"; exit 77; }
      export XDG_CONFIG_HOME=$HOME/.config
      export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
      mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
      cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/pelmora-sink.conf" <<'PW'
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = pelmora_sink
      media.class = Audio/Sink
      audio.position = [ MONO ]
      audio.rate = 48000
      object.linger = true
    }
  }
]
PW
      printf 'pcm.!default { type pipewire }\nctl.!default { type pipewire }\n' >"$HOME/.asoundrc"
      dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork >"$dir/dbus.log" 2>&1 &
      server_helpers=($!)
      pipewire >"$dir/server.log" 2>&1 &
      server_pid=$!
      wireplumber >"$dir/wireplumber.log" 2>&1 &
      server_helpers+=($!)
      wait_until 100 0.1 pipewire_ready && return 0
      ;;
  esac
  echo "$server_kind did not start"; cat "$dir/server.log" 2>/dev/null; exit 1
}

server_stop() {
  [ -n "${server_pid:-}" ] || return 0
  kill -TERM "$server_pid" ${server_helpers[@]+"${server_helpers[@]}"} 2>/dev/null || true
  wait "$server_pid" ${server_helpers[@]+"${server_helpers[@]}"} 2>/dev/null || true
  server_helpers=()
}

server_captures() {
  case $server_kind in
    pulseaudio) pactl list short source-outputs | grep -c . || true ;;
    pipewire) pw-cli ls Node | grep -c '"Stream/Input/Audio"' || true ;;
  esac
}

server_play() {
  case $server_kind in
    pulseaudio) paplay --latency-msec=20 -d pelmora_sink "$1" ;;
    pipewire) pw-play --target pelmora_sink "$1" ;;
  esac
}

has_captures() { [ "$(server_captures)" -ge "$1" ]; }

wait_captures() {
  wait_until 100 0.1 has_captures "$1" ||
    { echo "only $(server_captures) of $1 capture streams started"; exit 1; }
}

stamp_sound_start() {
  parec -d pelmora_sink.monitor --format=u8 --rate=10800 --channels=1 --raw --latency-msec=20 2>/dev/null |
    perl -MTime::HiRes=time -e 'while (sysread(STDIN, $b, 108) > 0) {
      if ($b =~ /[^\x7c-\x84]/) { printf "%.6f\n", time; exit } }' >"$1" &
}

# Replaces every local time text by <TIME>, as the golden files have it.
mask_times() { sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}/<TIME>/g'; }
