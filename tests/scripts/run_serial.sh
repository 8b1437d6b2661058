#!/bin/bash
# scripts/run --serial: the window connects over the pty pair to kktsim, and closing the window
# leaves nothing of the run behind.
# usage: run_serial.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/quorvan-run-serial.XXXXXX")"
# What the run started has ended before its folder goes.
trap '[ -n "${run_pid:-}" ] && { kill "$run_pid"; wait "$run_pid"; } 2>/dev/null; rm -rf "$work"' EXIT

fail()
{
    echo "FAIL: $*"
    [ -n "${run_pid:-}" ] && kill "$run_pid" 2>/dev/null
    exit 1
}

# The user's own files stay out of reach: the window remembers its connection in this home.
mkdir -p "$work/home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u QUORVAN_DATA_DIR HOME="$work/home" \
    QUORVAN_RUN_NO_BUILD=1 QUORVAN_BUILD="$build_dir" QUORVAN_RUN_DIR="$work" \
    "$source_dir/scripts/run" --serial --connect com:1 >"$work/run.out" 2>&1 &
run_pid=$!

run_dir="$work/run-serial"
connected=0
for _ in $(seq 1 600); do
    if grep -rqs "KKT connection state is set to CONNECTED" "$run_dir/logs"; then
        connected=1
        break
    fi
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
[ $connected = 1 ] || { cat "$work/run.out"; fail "the window did not connect over the pty pair"; }
grep -q "^com1=$run_dir/com1\$" "$run_dir/rarud-pos.ini" || fail "COM1 is not mapped to the pty"

mapfile -t pids <"$run_dir/pids"
[ ${#pids[@]} -eq 3 ] || fail "expected socat, kktsim and the window, got ${pids[*]}"
window_pid="${pids[2]}"
kill -TERM "$window_pid"

for _ in $(seq 1 300); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$run_pid" 2>/dev/null && fail "scripts/run still runs after the window closed"
for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && fail "process $pid of the run is still running"
done
[ -e "$run_dir/com1" ] && fail "the pty link was left behind"
# The serial locks QSerialPort took for both ends are gone (named after the device path).
for end in kkt com1; do
    lock="/var/lock/LCK..${run_dir//\//_}_$end"
    [ -e "$lock" ] && fail "the serial lock $lock was left behind"
done
grep -qs "^mode=rs232" "$work/home/.config/quorvan/connection.ini" \
    || fail "the window did not remember its connection in the run's own home"
echo "PASS"
