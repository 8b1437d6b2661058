#!/bin/bash
# scripts/run in TCP mode: kktsim starts registered and its state file keeps what was done for
# the next run; --fresh starts an unregistered one; ending the run stops what it started.
# usage: run_tcp.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
cli="$build_dir/cli/quorvan-cli"
work="$(mktemp -d "${TMPDIR:-/tmp}/quorvan-run-tcp.XXXXXX")"
run_pid=""
# What the run started has ended before its folder goes.
trap '[ -n "$run_pid" ] && { kill "$run_pid"; wait "$run_pid"; } 2>/dev/null; rm -rf "$work"' EXIT

fail()
{
    echo "FAIL: $*"
    exit 1
}

# Starts scripts/run with the given arguments and waits until its kktsim answers.
start_run()
{
    : >"$work/kktsim.log"
    mkdir -p "$work/home" "$work/data"
    env -u XDG_CONFIG_HOME HOME="$work/home" QUORVAN_DATA_DIR="$work/data" \
        QUORVAN_RUN_NO_BUILD=1 QUORVAN_BUILD="$build_dir" QUORVAN_RUN_DIR="$work" \
        "$source_dir/scripts/run" "$@" >"$work/run.out" 2>&1 &
    run_pid=$!
    for _ in $(seq 1 300); do
        grep -qs "listening on 127.0.0.1:6667" "$work/kktsim.log" && return 0
        if grep -qs "cannot listen on 127.0.0.1:6667" "$work/kktsim.log"; then
            echo "SKIP: another program took 127.0.0.1:6667; this test needs it free"
            exit 77
        fi
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/run.out" "$work/kktsim.log"
    fail "scripts/run $* did not start kktsim on 127.0.0.1:6667"
}

# Ends the run as a closed terminal does and checks that its kktsim is gone.
stop_run()
{
    local sim_pid
    sim_pid="$(pgrep -P "$run_pid" -f "$build_dir/sim/kktsim" || true)"
    kill -TERM "$run_pid"
    wait "$run_pid" 2>/dev/null
    run_pid=""
    [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null && fail "kktsim $sim_pid still runs"
    (exec 3<>/dev/tcp/127.0.0.1/6667) 2>/dev/null && fail "something still listens on 6667"
    return 0
}

status_line()
{
    "$cli" --tcp 127.0.0.1 --timeout 30 status | grep -F "$1"
}

start_run
status_line "Фискальный режим(3)" >/dev/null || fail "the default kktsim is not registered"
"$cli" --tcp 127.0.0.1 --timeout 30 shift-open --yes >/dev/null || fail "no shift opened"
stop_run

start_run
status_line "Фискальный режим(3)" >/dev/null || fail "the registration was not kept"
status_line "Открыта(1)" >/dev/null || fail "the shift opened in the last run was not kept"
stop_run

start_run --fresh
status_line "Готовность к фискализации(1)" >/dev/null || fail "--fresh kktsim is registered"
stop_run

# The registered register is still there after a fresh one.
start_run
status_line "Открыта(1)" >/dev/null || fail "--fresh replaced the registered register's state"
stop_run
echo "PASS"
