#!/bin/bash
# scripts/run --pos: the end of the run removes the fake POS's throwaway account from the user
# database and stops what the run started.
# usage: run_pos.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the fake POS needs root"
    exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/quorvan-run-pos.XXXXXX")"
run_pid=""
# What the run started has ended before its folder goes.
trap '[ -n "$run_pid" ] && { kill "$run_pid"; wait "$run_pid"; } 2>/dev/null; rm -rf "$work"' EXIT

fail()
{
    echo "FAIL: $*"
    cat "$work/run.out"
    exit 1
}

mkdir -p "$work/home"
env -u XDG_CONFIG_HOME HOME="$work/home" QUORVAN_DATA_DIR="$work/run-pos" \
    QUORVAN_RUN_NO_BUILD=1 QUORVAN_BUILD="$build_dir" QUORVAN_RUN_DIR="$work" \
    "$source_dir/scripts/run" --pos >"$work/run.out" 2>&1 &
run_pid=$!

# The run's processes are listed once the window started.
for _ in $(seq 1 600); do
    [ -s "$work/run-pos/pids" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/run-pos/pids" ] || fail "scripts/run --pos did not start the window"
user="$(sed -n 's/^POS_USER=//p' "$work/run-pos/pos/pos.env")"
[ -n "$user" ] || fail "the fake POS named no user"
id "$user" >/dev/null 2>&1 || fail "the fake POS's user $user does not exist while it runs"

mapfile -t pids <"$work/run-pos/pids"
kill -TERM "${pids[-1]}"
wait "$run_pid"
run_pid=""
id "$user" >/dev/null 2>&1 && fail "the fake POS's user $user is still in the user database"
for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && fail "process $pid of the run is still running"
done
echo "PASS"
