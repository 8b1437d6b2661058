#!/bin/bash
# quorvan-cli's bash completion, as bash-completion loads it, against the built program.
# usage: completion.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    echo "FAIL: bash-completion is not installed"
    exit 1
fi
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1091
source "$source_dir/packaging/quorvan-cli.bash-completion"
PATH="$build_dir/cli:$PATH"
failures=0

# The completions offered for the words given, the last one being completed.
complete_words()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quorvan_cli quorvan-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect()
{
    local what="$1" expected="$2"
    shift 2
    local got
    got="$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')"
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $what: \"$*\" completes to \"$got\", not \"$expected\""
        failures=$((failures + 1))
    fi
}

# Includes: every word of expected is among the completions, none of absent is.
expect_some()
{
    local what="$1" expected="$2" absent="$3"
    shift 3
    local got word
    got=" $(complete_words "$@" | tr '\n' ' ') "
    for word in $expected; do
        [[ $got == *" $word "* ]] || { echo "FAIL: $what: \"$*\" lacks $word ($got)"; failures=$((failures + 1)); }
    done
    for word in $absent; do
        [[ $got == *" $word "* ]] && { echo "FAIL: $what: \"$*\" offers $word"; failures=$((failures + 1)); }
    done
}

commands="cash-in cash-out correction counters display document drawer firmware-download"
commands+=" firmware-upload fleet fn-close fn-replace ofd-confirmation receipt register registration"
commands+=" registration-report repeat-last requisites settings-dump settings-get"
commands+=" settings-restore settings-set settlement-report shift-close shift-open status text"
commands+=" time time-set x-report"
kinds="com-port customer-display item-cut-mode item-free-string kkt log-level network ppp"
kinds+=" print-design printer printer-header proxy registration-number"
expect "every command" "$commands" quorvan-cli --tcp 192.168.0.120 ""
expect "a command's prefix" "cash-in cash-out" quorvan-cli --tcp 192.168.0.120 cash-
expect "after an option's value" "status" quorvan-cli --timeout 5 --tcp 10.0.0.1 sta
expect "every settings kind" "$kinds" quorvan-cli --tcp 10.0.0.1 settings-get ""
expect "a kind's prefix" "print-design printer printer-header" quorvan-cli --tcp 10.0.0.1 \
    settings-set --yes pri
expect "a --kind by name" "network" quorvan-cli --tcp 10.0.0.1 settings-restore f.json --kind net
expect "the drawer's actions" "open status" quorvan-cli --tcp 10.0.0.1 drawer ""
expect "nothing after the drawer's action" "" quorvan-cli --tcp 10.0.0.1 drawer open ""
expect "a COM port" "1 10 11 12 13 14 15 16 17 18 19" quorvan-cli --com 1
expect_some "settings-restore's options" "--kind --any-register --yes --json --tcp" \
    "--with-secrets --jobs" quorvan-cli --tcp 10.0.0.1 settings-restore --
expect_some "fleet's options" "--jobs --csv --json --profile --listen --file-sd" "--kind --cashier" \
    quorvan-cli fleet --
expect "a command after a profile" "status" quorvan-cli --profile p.json --tcp 10.0.0.1 sta
expect_some "fn-replace's options" "--continue --status --ofd-wait --yes --cashier --json" \
    "--kind --jobs" quorvan-cli --tcp 10.0.0.1 fn-replace --
expect "a command after --ofd-wait's value" "status" quorvan-cli --ofd-wait 30 --tcp 10.0.0.1 sta
options="--tcp --com --device --baud --pos --pos-user --pos-hostkey --timeout --json --csv --yes"
options+=" --cashier --no-z-report --now --with-secrets --kind --any-register --jobs --prometheus"
options+=" --quiet --credentials --clock --sync-clock --max-offset --help --version"
expect_some "the general options" "$options" "" quorvan-cli --
expect "every serial speed" "110 115200 1200 19200" quorvan-cli --device /dev/ttyS0 --baud 1
expect "a command after fleet's options" "fleet" quorvan-cli --credentials creds --jobs 4 \
    --max-offset 5 --prometheus out.prom fle
expect "nothing for a value" "" quorvan-cli fleet f.conf --max-offset ""
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
touch "$folder/fleet.prom" "$folder/creds.txt"
(
    cd "$folder" || exit 1
    expect "a textfile's path" "fleet.prom" quorvan-cli fleet f.conf --prometheus fle
    expect "a credentials file" "creds.txt" quorvan-cli fleet f.conf --credentials cr
    exit "$failures"
) || failures=$((failures + 1))

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "PASS"
