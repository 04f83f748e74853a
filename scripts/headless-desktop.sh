# Sourced by scripts/run.sh and bench/app-run/run.sh: an X display and a
# session bus of their own (Xvfb on a free display number, a private
# dbus-daemon), exported as DISPLAY and DBUS_SESSION_BUS_ADDRESS. The
# caller's EXIT trap calls stop_headless_desktop.
headless_pids=()

start_headless_desktop() {
  local folder
  folder="$(mktemp -d)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
  headless_pids+=($!)
  dbus-daemon --session --nofork --print-address=3 3>"$folder/bus" &
  headless_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && [ -s "$folder/bus" ] && break
    sleep 0.1
  done
  [ -s "$folder/display" ] || { echo "no virtual display could be started" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$folder/display")"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$folder/bus")"
  export DBUS_SESSION_BUS_ADDRESS
  export QT_QPA_PLATFORM=xcb
  rm -rf "$folder"
}

stop_headless_desktop() {
  local pid
  for pid in "${headless_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${headless_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  headless_pids=()
}
