# Shared by bench/window-cpu and bench/window-memory, sourced from the repository's root: a Release build of the
# player without sanitizers in build/window with the disc of benchtool_makeswellingdisc, and runs of the player under
# Xvfb on the null audio device with folders of their own.

# window_build: installs what is missing and builds; sets `build`, and `disc` (the disc's folder).
window_build() {
  scripts/install-deps
  build=build/window
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIVON_SANITIZE= -DPLIVON_TESTS=OFF -DPLIVON_APP=ON \
    -DPLIVON_BENCH=ON "${launcher[@]}" >/dev/null
  cmake --build "$build" --target plivon benchtool_makeswellingdisc
  disc=$build/swelling-disc
  if [ ! -s "$disc/audio.wav" ]; then
    "$build/bench/benchtool_makeswellingdisc" "$disc"
  fi
}

# window_run COMMAND...: runs COMMAND on a virtual X display (WINDOW_SCREEN pixels, 1600x1100 unless set; the pixel
# ratio is QT_SCALE_FACTOR's, 1 unless set) with a temporary home (WINDOW_HOME: config, data, cache and runtime
# folders, and `log` for the player's output), removed afterwards.
window_run() {
  local home status=0
  home=$(mktemp -d)
  # shellcheck disable=SC2064 # the folder of this run
  trap "rm -rf '$home'" EXIT
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  WINDOW_HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=xcb PLIVON_AUDIO_DEVICE=null PLIVON_LOG=info \
    xvfb-run -a -s "-screen 0 ${WINDOW_SCREEN:-1600x1100}x24" "$@" || status=$?
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -rf "$home"
  return "$status"
}

# window_keys WINDOW KEY...: gives the window the input focus and types the keys (there is no window manager to
# activate it; keys sent to a window that has not the focus may be dropped).
window_keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window"
  xdotool key "$@"
}

# window_wait_log LOG TEXT [COUNT]: waits up to a minute until LOG holds TEXT COUNT times (default 1).
window_wait_log() {
  local count=${3:-1} tries=0
  until [ "$(grep -cF -- "$2" "$1")" -ge "$count" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 6000 ]; then
      echo "window bench: \"$2\" did not appear $count times in the player's log ($1)" >&2
      return 1
    fi
    sleep 0.01
  done
}
