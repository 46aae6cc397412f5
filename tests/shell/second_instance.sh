#!/bin/sh
# Two programs on one data folder: the second one says so and ends without touching the first one's
# files (its live results journal, its project); once the first one is killed, the folder is free.
program="$1"
home=$(mktemp -d)
pids=""
cleanup() { for p in $pids; do kill -9 "$p" 2>/dev/null; done; rm -rf "$home"; }
trap cleanup EXIT
mkdir -p "$home/sim"
export LORIKWS_HOME="$home" LORIK_SIM_DIR="$home/sim" QT_QPA_PLATFORM=offscreen
# the texts looked for below are the program's own: a Russian desktop
export LANG=ru_RU.UTF-8
unset LC_ALL LC_MESSAGES

fail() { echo "$1"; for f in "$home"/*.log; do echo "== $f"; cat "$f"; done; exit 1; }

# waits until program $1 (described as $2) owns the folder
owns() {
    i=0
    until [ "$(cat "$home/lorikws.lock" 2>/dev/null)" = "$1" ]; do
        kill -0 "$1" 2>/dev/null || fail "$2 ended during its start"
        i=$((i + 1)); [ "$i" -le 300 ] || fail "$2 took no lock within 30 s"
        sleep 0.1
    done
}

"$program" >"$home/first.log" 2>&1 &
first=$!
pids="$first"
owns "$first" "the first program"
sleep 1 # its deferred start is done
# what the first program has live: a results journal and a project
printf 'live journal\n' >"$home/results-journal.csv"
printf '[live]\r\n' >"$home/default.aip"

"$program" >"$home/second.log" 2>&1 &
second=$!
pids="$pids $second"
i=0
while kill -0 "$second" 2>/dev/null; do
    i=$((i + 1)); [ "$i" -le 300 ] || fail "the second program did not end within 30 s"
    sleep 0.1
done
wait "$second"
code=$?
[ "$code" -eq 3 ] || fail "the second program ended with $code, not 3"
grep -q "Программа уже работает с папкой данных" "$home/second.log" || fail "the second program did not say why"
grep -q "процесс $first" "$home/second.log" || fail "the second program did not name the first one"
[ "$(cat "$home/results-journal.csv")" = "live journal" ] || fail "the first program's journal was touched"
[ ! -e "$home/results-journal.csv.last" ] || fail "the first program's journal was retired"
[ "$(cat "$home/default.aip")" = "$(printf '[live]\r')" ] || fail "the first program's project was overwritten"
kill -0 "$first" 2>/dev/null || fail "the first program ended"

# a killed owner leaves the folder free: the next program starts and owns it
kill -9 "$first"
wait "$first" 2>/dev/null
"$program" >"$home/third.log" 2>&1 &
third=$!
pids="$pids $third"
owns "$third" "the program after a killed owner"
kill -TERM "$third"
wait "$third"
exit 0
