#!/bin/sh
# check_rules.sh DIR: promtool accepts the alert rules in DIR and their unit tests pass.
set -e
if ! command -v promtool >/dev/null; then
    echo "promtool is missing: scripts/test installs the prometheus package" >&2
    exit 1
fi
cd "$1"
promtool check rules quorvan-fleet.rules.yml
promtool test rules quorvan-fleet.rules.test.yml
