#!/usr/bin/env bash
# Screenshots of the program for the manual: the program under a virtual X server (Xvfb), connected
# to a virtual calibrator (lorik-sim), every page and window visited once and photographed.
# The manual's pages reference the pictures by these names, and the build makes them whenever the
# program changes.
#
# usage: screenshots.sh BIN_DIR OUT_DIR [ru|en]  (BIN_DIR holds lorikws and lorik-sim; the interface's
#                                                language, Russian unless told)
#        screenshots.sh --list                   (the names of the pictures, one a line)
set -euo pipefail

# name, then how to reach it from the connection page: "page N" = the N-th page to the right,
# "sub N" = the N-th tab of the verification page, "window KEY" = a window opened by a shortcut.
SHOTS=(
  "connection page 0"
  "calibration page 1"
  "configuration page 2"
  "emulation page 3"
  "measure page 4"
  "verification-parameters sub 0"
  "verification-run sub 1"
  "verification-results sub 2"
  "archive page 6"
  "calculator window ctrl+t"
)

if [ "${1:-}" = "--list" ]; then
  for s in "${SHOTS[@]}"; do echo "${s%% *}"; done
  exit 0
fi
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BIN_DIR OUT_DIR [ru|en] | --list" >&2; exit 2; }
language=${3:-ru}
# the desktop's language decides the program's; the main window's and an error box's titles in it
case $language in
  ru) desktop=ru_RU.UTF-8 title='^АРМ ЛОРИК' error_box='^Ошибка$' ;;
  en) desktop=C.UTF-8 title='^LORIK Workstation' error_box='^Error$' ;;
  *) echo "$0: no language $language" >&2; exit 2 ;;
esac
# A build machine busy with other work can lose the race between a new X server and its first
# client: one more try before the build fails.
if [ -z "${LORIK_SHOTS_TRY:-}" ]; then
  LORIK_SHOTS_TRY=1 bash "$0" "$@" && exit 0
  echo "$0: the pictures failed once; trying again" >&2
  LORIK_SHOTS_TRY=2 exec bash "$0" "$@"
fi
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# a display of its own: Xvfb picks a free number and tells it
exec 5>"$tmp/display"
Xvfb -displayfd 5 -screen 0 1366x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "$0: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"
# the number comes once the server listens; on a loaded machine wait until it also answers
ready=0
for _ in $(seq 100); do
  if xdotool getdisplaygeometry >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
[ "$ready" = 1 ] || { cat "$tmp/xvfb.log" >&2; echo "$0: Xvfb on $DISPLAY does not answer" >&2; exit 1; }

# the program's own files, the virtual calibrator's port folder and the desktop's language, all private
mkdir -p "$tmp/home" "$tmp/sim" "$tmp/run"
chmod 700 "$tmp/run"
export LORIKWS_HOME="$tmp/home" LORIK_SIM_DIR="$tmp/sim" XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
export LANG=$desktop LC_ALL= LC_MESSAGES= LORIK_DESKTOP_OFF=1 QT_QPA_PLATFORM=xcb
# nothing of the user's desktop session: no session bus (the live value is not published)
unset DBUS_SESSION_BUS_ADDRESS
printf '[Form]\nLeft=0\nTop=0\nWidth=1366\nHeight=768\n' >"$tmp/home/lorikws.ini"

mkfifo "$tmp/sim.in"
"$bin/lorik-sim" --scenario loop <"$tmp/sim.in" >"$tmp/sim.out" 2>&1 &
pids+=($!)
exec 3>"$tmp/sim.in"
for _ in $(seq 50); do [ -s "$tmp/sim.out" ] && break; sleep 0.1; done
[ -s "$tmp/sim.out" ] || { echo "$0: lorik-sim did not start" >&2; exit 1; }

"$bin/lorikws" admin >"$tmp/lorikws.log" 2>&1 &
ws=$!
pids+=("$ws")

# the main window, and the link taken (the program connects by itself to the one port it finds).
# A user who may not open serial devices (a build machine's) is warned at start ("Программа
# запущена не от имени администратора!"): that box is answered, it changes no picture.
win=
for _ in $(seq 150); do
  win=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  kill -0 "$ws" 2>/dev/null || break # the program ended: its log says why
  for box in $(xdotool search --onlyvisible --name "$error_box" 2>/dev/null || true); do
    echo "$0: note: a box at start answered (this user may not open serial devices?)" >&2
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  done
  sleep 0.1
done
[ -n "$win" ] || { cat "$tmp/lorikws.log" >&2; echo "$0: the program's window did not appear" >&2; exit 1; }
connected=0
for _ in $(seq 100); do
  echo status >&3
  sleep 0.2
  if tail -n 1 "$tmp/sim.out" | grep -q "remote=1"; then connected=1; break; fi
done
[ "$connected" = 1 ] || { cat "$tmp/lorikws.log" >&2; echo "$0: the program did not connect" >&2; exit 1; }
sleep 1

# A message box at start (a missing library, no right to open serial ports) would spoil every
# picture: the script fails and shows its text.
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$win" || true)
for w in $others; do
  echo "$0: an unexpected window: $(xdotool getwindowname "$w")" >&2
  exit 1
done

# The tabs are reached with the mouse wheel over their bar (one step a tab, whatever holds the
# keyboard focus): all the way left first, then N steps right. The outer bar is under the menu, the
# verification page's bar under it; both begin at the window's left edge.
tab() { # Y N
  xdotool mousemove 30 "$1"
  xdotool click --repeat 10 --delay 30 4
  [ "$2" -gt 0 ] && xdotool click --repeat "$2" --delay 30 5
  sleep 0.8
}
shoot_root() { import -window root "png:$out/$1.png.part" && mv "$out/$1.png.part" "$out/$1.png"; }

for s in "${SHOTS[@]}"; do
  read -r name how arg <<<"$s"
  case $how in
    page)
      tab 31 "$arg"
      shoot_root "$name"
      ;;
    sub)
      tab 31 5
      tab 67 "$arg"
      shoot_root "$name"
      ;;
    window)
      tab 31 0
      # a click on the status bar makes the window the active one (no window manager here)
      xdotool mousemove 300 730 click 1
      sleep 0.3
      xdotool key "$arg"
      shown=
      for _ in $(seq 50); do
        shown=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$win" | head -n 1 || true)
        [ -n "$shown" ] && break
        sleep 0.1
      done
      [ -n "$shown" ] || { echo "$0: $arg opened no window" >&2; exit 1; }
      sleep 0.8
      import -window "$shown" "png:$out/$name.png.part" && mv "$out/$name.png.part" "$out/$name.png"
      xdotool windowunmap "$shown" 2>/dev/null || true
      ;;
  esac
  [ -s "$out/$name.png" ] || { echo "$0: no picture $name" >&2; exit 1; }
done
echo "$0: ${#SHOTS[@]} pictures in $out"
