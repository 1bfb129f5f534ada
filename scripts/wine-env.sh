# Sourced by the scripts that run Windows programs under Wine. Gives every
# build folder its own private 64-bit prefix (never the user's own, never
# shared with another clone), an X display (Xvfb when none is set) and one
# wineserver kept alive across a whole test run.
#
#   TELVIX_WINE_DIR  where the prefix, its home and its run state live (set
#                    by the build folder's wine-run.sh; default: one in the
#                    cache); a test lane is a folder lane<N> inside it
#   tvx_wine_start   prefix ready, display up, wineserver and helpers running
#   tvx_wine_stop    ends this prefix's wineserver and display, whoever
#                    started them
#   tvx_wine_stop_started
#                    ends only what tvx_wine_start started in this shell
#                    (a server or display that was already up stays)
#   tvx_wine CMD...  runs a Windows program in the prefix

# Fixed once, before HOME is changed below, so that nested runs agree.
export TELVIX_CACHE="${TELVIX_CACHE:-$HOME/.cache/telvix}"
TVX_CACHE="$TELVIX_CACHE"
TVX_SCRIPTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export TELVIX_WINE_DIR="${TELVIX_WINE_DIR:-$TVX_CACHE/wine}"
TVX_RUN="$TELVIX_WINE_DIR/run"
# A new prefix is a copy of one made once per machine: creating one costs
# 10-15 s, copying it about 1 s.
TVX_TEMPLATE="$TVX_CACHE/wine64-template"
export WINEPREFIX="${TELVIX_WINEPREFIX:-$TELVIX_WINE_DIR/prefix}"
export WINEARCH=win64
export WINEDEBUG="${TELVIX_WINEDEBUG:--all}"
# Power requests of programs run here are logged, never carried out: a real
# power-off would end the Wine session.
export TELVIX_TEST_POWER_LOG="${TELVIX_TEST_POWER_LOG:-Z:${TVX_RUN//\//\\}\\power.log}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
TVX_WINE64=/usr/lib/wine/wine64
TVX_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$TVX_WINESERVER" ] || TVX_WINESERVER=/usr/lib/wine/wineserver
export WINESERVER="$TVX_WINESERVER"
export WINELOADER="$TVX_WINE64"
# Wine's audio goes to ALSA; a sandbox has no sound card, so give ALSA a null
# default device through a HOME of our own (the prefix is set explicitly).
# Each prefix has its own: Documents and Pictures live there, so recordings
# and snapshots of two clones, lanes or the demo never meet.
export HOME="$TELVIX_WINE_DIR/home"

mkdir -p "$TVX_RUN" "$HOME"
[ -f "$HOME/.asoundrc" ] || printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"

_tvx_lock() { exec {TVX_LOCK_FD}>"$TVX_RUN/lock"; flock "$TVX_LOCK_FD"; }
_tvx_template_lock() { exec {TVX_TLOCK_FD}>"$TVX_CACHE/wine64-template.lock"; flock "$TVX_TLOCK_FD"; }
_tvx_template_unlock() { flock -u "$TVX_TLOCK_FD"; exec {TVX_TLOCK_FD}>&-; }
_tvx_unlock() { flock -u "$TVX_LOCK_FD"; exec {TVX_LOCK_FD}>&-; }

_tvx_reg() {
  # _tvx_reg FILE.reg : imports a registry file into the prefix
  "$TVX_WINE64" regedit /S "$(winepath_w "$1")" >/dev/null 2>&1
}
winepath_w() { echo "Z:${1//\//\\}"; }

_tvx_make_template() {
  # Runs with WINEPREFIX set to the template; no server of ours is up yet.
  [ -f "$WINEPREFIX/.telvix-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  "$TVX_WINE64" wineboot -i >/dev/null 2>&1 </dev/null || true
  "$TVX_WINESERVER" -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-env: creating the Wine prefix failed" >&2; return 1; }
  local reg="$TVX_CACHE/prefix.reg"
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1280x1024"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="Tahoma"
"MS Shell Dlg 2"="Tahoma"
REG
  _tvx_reg "$reg"
  "$TVX_WINESERVER" -w
  touch "$WINEPREFIX/.telvix-ready"
}

_tvx_make_prefix() {
  [ -f "$WINEPREFIX/.telvix-ready" ] && return 0
  _tvx_template_lock
  if ! ( export WINEPREFIX="$TVX_TEMPLATE"; _tvx_make_template ); then
    _tvx_template_unlock; return 1
  fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  cp -a "$TVX_TEMPLATE" "$WINEPREFIX.tmp" && mv "$WINEPREFIX.tmp" "$WINEPREFIX"
  local rc=$?
  _tvx_template_unlock
  [ $rc = 0 ] || { echo "wine-env: copying the Wine prefix failed" >&2; return 1; }
}

# The user folders Wine links to the HOME it was made under (Documents,
# Pictures, ...) point at this prefix's own HOME: a copy of the template
# would share the template's.
_tvx_own_home() {
  local link target
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    target="$(readlink "$link")"
    [ "$target" = "$HOME" ] && continue
    case "$target" in /*) ;; *) continue ;; esac
    # Only links into a home folder of ours are moved, nothing a user made.
    case "$target" in "$TVX_CACHE"/*|*/wine/home|*/wine-demo/home|*/wine/lane*/home) ;; *) continue ;; esac
    ln -sfn "$HOME" "$link"
  done
}

# The wineserver of this prefix, if one runs: wineserver works in its
# server folder, named after the prefix's device and inode.
_tvx_server_name() { printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null || echo 0 0); }
_tvx_is_server() { [ -n "$1" ] && [ "$(basename "$(readlink "/proc/$1/cwd" 2>/dev/null)")" = "$2" ]; }
_tvx_server_pid() {
  local name p
  name="$(_tvx_server_name)"
  p="$(cat "$TVX_RUN/wineserver.pid" 2>/dev/null)"
  _tvx_is_server "$p" "$name" && { echo "$p"; return 0; }
  for p in $(pgrep -f "^$TVX_WINESERVER" 2>/dev/null); do
    _tvx_is_server "$p" "$name" && { echo "$p" >"$TVX_RUN/wineserver.pid"; echo "$p"; return 0; }
  done
  return 1
}

# Everything up already: what every test but the first of a run finds, so it
# is checked without the lock (tests start in parallel).
_tvx_all_up() {
  [ -f "$WINEPREFIX/.telvix-ready" ] || return 1
  if [ -z "${DISPLAY:-}" ]; then
    [ -f "$TVX_RUN/xvfb.pid" ] && kill -0 "$(cat "$TVX_RUN/xvfb.pid")" 2>/dev/null || return 1
    export DISPLAY="$(cat "$TVX_RUN/display")"
  fi
  _tvx_is_server "$(cat "$TVX_RUN/wineserver.pid" 2>/dev/null)" "$(_tvx_server_name)"
}

_tvx_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  if [ -f "$TVX_RUN/xvfb.pid" ] && kill -0 "$(cat "$TVX_RUN/xvfb.pid")" 2>/dev/null; then
    export DISPLAY="$(cat "$TVX_RUN/display")"; return 0
  fi
  local n
  for n in $(seq 91 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    TVX_STARTED_DISPLAY=1
    local i
    for i in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    # setsid may fork: take the server's own pid.
    pgrep -f "^Xvfb :$n " | head -1 >"$TVX_RUN/xvfb.pid"
    if [ -e "/tmp/.X11-unix/X$n" ] && [ -s "$TVX_RUN/xvfb.pid" ]; then
      echo ":$n" >"$TVX_RUN/display"; export DISPLAY=":$n"; return 0
    fi
  done
  echo "wine-env: could not start Xvfb" >&2; return 1
}

tvx_wine_start() {
  _tvx_all_up && return 0
  _tvx_lock
  _tvx_make_prefix || { _tvx_unlock; return 1; }
  _tvx_own_home
  # Display numbers are taken machine-wide: two build folders starting at
  # once must not pick the same one.
  _tvx_template_lock
  _tvx_display; local rc=$?
  _tvx_template_unlock
  [ $rc = 0 ] || { _tvx_unlock; return 1; }
  if ! _tvx_server_pid >/dev/null; then
    # Keep one server for the whole run; its helpers (services, explorer)
    # start now, detached, so that no test's output pipe is held by them.
    TVX_STARTED_SERVER=1
    setsid "$TVX_WINESERVER" -p </dev/null >/dev/null 2>&1
    setsid "$TVX_WINE64" wineboot </dev/null >/dev/null 2>&1
    setsid "$TVX_WINE64" explorer.exe /desktop=Default,1280x1024 </dev/null >/dev/null 2>&1 &
    sleep 1
    _tvx_server_pid >/dev/null || true
  fi
  _tvx_unlock
}

tvx_wine_stop() {
  "$TVX_WINESERVER" -k 2>/dev/null || true
  "$TVX_WINESERVER" -w 2>/dev/null || true
  rm -f "$TVX_RUN/wineserver.pid"
  if [ -f "$TVX_RUN/xvfb.pid" ]; then
    kill "$(cat "$TVX_RUN/xvfb.pid")" 2>/dev/null || true
    rm -f "$TVX_RUN/xvfb.pid" "$TVX_RUN/display"
  fi
}

tvx_wine_stop_started() {
  if [ "${TVX_STARTED_SERVER:-0}" = 1 ]; then
    "$TVX_WINESERVER" -k 2>/dev/null || true
    "$TVX_WINESERVER" -w 2>/dev/null || true
    rm -f "$TVX_RUN/wineserver.pid"
    TVX_STARTED_SERVER=0
  fi
  if [ "${TVX_STARTED_DISPLAY:-0}" = 1 ] && [ -f "$TVX_RUN/xvfb.pid" ]; then
    kill "$(cat "$TVX_RUN/xvfb.pid")" 2>/dev/null || true
    rm -f "$TVX_RUN/xvfb.pid" "$TVX_RUN/display"
    TVX_STARTED_DISPLAY=0
  fi
}

tvx_wine() { "$TVX_WINE64" "$@"; }

# Test lanes: lane<N> folders inside this TELVIX_WINE_DIR, each a prefix
# with its own wineserver, Xvfb display and home (see scripts/wine-run.sh).
#   tvx_lanes_start N      makes and starts lanes 0..N-1, side by side
#   tvx_lanes_stop_started ends what tvx_lanes_start started
_tvx_lane() {
  # _tvx_lane N CMD : runs CMD in a shell set up for lane N
  local n="$1"; shift
  ( export TELVIX_WINE_DIR="$TVX_LANES_BASE/lane$n"
    unset DISPLAY TELVIX_WINEPREFIX TELVIX_TEST_POWER_LOG
    source "$TVX_SCRIPTS/wine-env.sh"
    "$@" )
}
_tvx_lane_up() {
  tvx_wine_start || return 1
  echo "${TVX_STARTED_SERVER:-0} ${TVX_STARTED_DISPLAY:-0}" >"$TVX_RUN/started.$TVX_LANES_OWNER"
}
_tvx_lane_down() {
  local f="$TVX_RUN/started.$TVX_LANES_OWNER" flags
  [ -f "$f" ] || return 0
  read -r TVX_STARTED_SERVER TVX_STARTED_DISPLAY <"$f"
  rm -f "$f"
  tvx_wine_stop_started
}
tvx_lanes_start() {
  local n="$1" i pids=() rc=0
  export TVX_LANES_BASE="$TELVIX_WINE_DIR" TVX_LANES_OWNER=$$
  for ((i = 0; i < n; i++)); do
    _tvx_lane "$i" _tvx_lane_up &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || rc=1; done
  TVX_LANES_STARTED=$n
  return $rc
}
tvx_lanes_stop_started() {
  local i
  for ((i = 0; i < ${TVX_LANES_STARTED:-0}; i++)); do _tvx_lane "$i" _tvx_lane_down; done
  TVX_LANES_STARTED=0
}
