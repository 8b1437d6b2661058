#!/bin/bash
# What quorvan-gateway refuses at start (a non-loopback address without TLS, a token others may
# read), and HTTPS with a certificate and key that curl verifies.
# usage: start.sh BUILD_DIR
set -uo pipefail
build_dir="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/gateway-tls.XXXXXX")"
gateway_pid=""
trap '[ -n "$gateway_pid" ] && { kill "$gateway_pid"; wait "$gateway_pid"; } 2>/dev/null; rm -rf "$work"' EXIT

fail()
{
    echo "FAIL: $*"
    exit 1
}

gateway="$build_dir/gateway/quorvan-gateway"
echo "tcp:127.0.0.1:9 name=shop" >"$work/registers.conf"
(umask 077 && openssl rand -hex 32 >"$work/token")

# Refused before anything listens: exit 64 and why.
"$gateway" --registers "$work/registers.conf" --token-file "$work/token" \
    --state-dir "$work/state" --listen 0.0.0.0:0 2>"$work/refused.err"
status=$?
[ $status = 64 ] || fail "a non-loopback address without TLS gave exit $status"
grep -q "not the loopback.*--tls-cert" "$work/refused.err" || fail "no reason: $(cat "$work/refused.err")"
# A token file others may read is refused too.
chmod 644 "$work/token"
"$gateway" --registers "$work/registers.conf" --token-file "$work/token" \
    --state-dir "$work/state" 2>"$work/mode.err"
status=$?
[ $status = 64 ] || fail "a token readable by others gave exit $status"
grep -q "chmod 600" "$work/mode.err" || fail "no reason: $(cat "$work/mode.err")"
chmod 600 "$work/token"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" \
    2>/dev/null || fail "openssl made no certificate"
"$gateway" --registers "$work/registers.conf" --token-file "$work/token" \
    --state-dir "$work/state" --listen 127.0.0.1:0 --tls-cert "$work/cert.pem" \
    --tls-key "$work/key.pem" 2>"$work/gateway.err" &
gateway_pid=$!
for _ in $(seq 1 200); do
    grep -qs "serving" "$work/gateway.err" && break
    kill -0 "$gateway_pid" 2>/dev/null || break
    sleep 0.05
done
grep -q "https://127.0.0.1:[0-9]*/v1/ (TLS)" "$work/gateway.err" \
    || fail "no HTTPS serving line: $(cat "$work/gateway.err")"
port="$(sed -n 's|.*https://127\.0\.0\.1:\([0-9]*\)/v1/.*|\1|p' "$work/gateway.err")"
answer="$(curl -sS --cacert "$work/cert.pem" "https://127.0.0.1:$port/v1/health")" \
    || fail "curl did not verify the gateway's certificate"
[ "$answer" = '{"status":"ok"}' ] || fail "health: $answer"
code="$(curl -sS -o /dev/null -w '%{http_code}' --cacert "$work/cert.pem" \
    -H "Authorization: Bearer $(cat "$work/token")" "https://127.0.0.1:$port/v1/registers")"
[ "$code" = 200 ] || fail "registers over TLS: $code"
# Plain HTTP on the TLS port gets no API answer.
plain="$(curl -s -m 5 "http://127.0.0.1:$port/v1/health" 2>/dev/null)"
[ "$plain" != '{"status":"ok"}' ] || fail "plain HTTP answered on the TLS port"
echo "PASS"
