#!/bin/bash
# A whole shift through quorvan-gateway with curl: open, cash in, a receipt, a correction, cash
# out, an X report, text, close; each task done, the FN's documents numbered one after another.
# usage: whole_shift.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/gateway-shift.XXXXXX")"
sim_pid=""
gateway_pid=""
trap 'for pid in $gateway_pid $sim_pid; do kill "$pid" && wait "$pid"; done 2>/dev/null; rm -rf "$work"' EXIT

fail()
{
    echo "FAIL: $*"
    [ -f "$work/gateway.err" ] && tail -20 "$work/gateway.err"
    exit 1
}

# Waits until the file holds a line matching the pattern.
wait_for_line()
{
    for _ in $(seq 1 200); do
        grep -qs "$2" "$1" && return 0
        sleep 0.05
    done
    fail "no \"$2\" in $1"
}

"$build_dir/sim/kktsim" --listen 127.0.0.1:0 --registered >"$work/kktsim.log" 2>&1 &
sim_pid=$!
wait_for_line "$work/kktsim.log" "listening on"
sim_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/kktsim.log")"
echo "tcp:127.0.0.1:$sim_port name=shop-1" >"$work/registers.conf"
(umask 077 && openssl rand -hex 32 >"$work/token")
QUORVAN_LOG=stderr "$build_dir/gateway/quorvan-gateway" --registers "$work/registers.conf" \
    --token-file "$work/token" --state-dir "$work/state" --listen 127.0.0.1:0 \
    2>"$work/gateway.err" &
gateway_pid=$!
wait_for_line "$work/gateway.err" "serving 1 registers"
base="$(sed -n 's|.*serving 1 registers on \(http://127\.0\.0\.1:[0-9]*\)/v1/.*|\1|p' "$work/gateway.err")"
auth="Authorization: Bearer $(cat "$work/token")"

curl -fsS "$base/v1/health" | jq -e '.status == "ok"' >/dev/null || fail "health"

# POSTs a document under a fresh key and prints the finished task.
run()
{
    local path="$1" body="$2" task id
    task="$(curl -sS -H "$auth" -H "Idempotency-Key: $(cat /proc/sys/kernel/random/uuid)" \
        -H "Content-Type: application/json" --data-binary "$body" \
        -w '\n%{http_code}' "$base/v1/registers/shop-1/$path")"
    [ "$(tail -1 <<<"$task")" = 202 ] || fail "$path: $task"
    id="$(head -1 <<<"$task" | jq -r .id)"
    for _ in 1 2 3; do
        task="$(curl -fsS -H "$auth" "$base/v1/tasks/$id?wait=10")"
        case "$(jq -r .state <<<"$task")" in queued|sending) ;; *) break ;; esac
    done
    echo "$task"
}

# The registered kktsim's FN holds the registration, document 1.
expect_done()
{
    local task="$1" what="$2" fd="$3"
    [ "$(jq -r .state <<<"$task")" = done ] || fail "$what: $task"
    [ "$(jq -r '.result.fiscal_document_number // "none"' <<<"$task")" = "$fd" ] \
        || fail "$what: expected FD $fd: $task"
}

expect_done "$(run shift/open '{"cashier": "Иванова"}')" "shift open" 2
expect_done "$(run cash-in '{"sum": "1500.00"}')" "cash in" none
expect_done "$(run receipts "@$source_dir/docs/examples/receipt.json")" "receipt" 3
expect_done "$(run corrections "@$source_dir/docs/examples/correction.json")" "correction" 4
expect_done "$(run cash-out '{"sum": 50000}')" "cash out" none
expect_done "$(run x-report '{}')" "X report" none
expect_done "$(run text '{"text": "Спасибо!\nДо свидания"}')" "text" none
closed="$(run shift/close '{"z_report": true}')"
expect_done "$closed" "shift close" 5

# What the register itself says: the shift closed, its cash counted in kopecks by the sim.
status="$(curl -fsS -H "$auth" "$base/v1/registers/shop-1/status")"
[ "$(jq -r .status.FNStatus.LastDocNumber <<<"$status")" = 5 ] || fail "status: $status"
[ "$(jq -r .status.FNStatus.ShiftState <<<"$status")" = 0 ] || fail "shift still open: $status"
# Every task of the register, listed by state.
[ "$(curl -fsS -H "$auth" "$base/v1/tasks?register=shop-1&state=done" | jq '.tasks | length')" = 8 ] \
    || fail "not eight tasks done"
# Each operation went out once.
for code in SHIFTOPEN RECEIPT CORRECTION MONEY_OPERATION SX_REPORT NONFISCAL_PRINT SHIFTCLOSE_Z_REPORT; do
    count="$(grep -c "EXTCMD_POS_${code}(" "$work/kktsim.log")"
    expected=1
    [ "$code" = MONEY_OPERATION ] && expected=2
    [ "$count" = "$expected" ] || fail "$code sent $count times"
done
echo "PASS"
