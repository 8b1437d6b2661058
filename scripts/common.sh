# Shared by scripts/run and scripts/test: package installation and the build.
# shellcheck shell=bash

QUORVAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUORVAN_BUILD="${QUORVAN_BUILD:-$QUORVAN_ROOT/build}"

QUORVAN_PACKAGES=(
    cmake make g++ pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
    libssh-dev nlohmann-json3-dev
    socat openssh-server openssh-client
    xvfb xauth
    clang libclang-rt-14-dev
    fonts-dejavu-core qttranslations5-l10n tzdata python3-jsonschema bash-completion
    dpkg-dev file help2man lintian desktop-file-utils appstream man-db
    prometheus prometheus-node-exporter prometheus-alertmanager systemd strace curl libmicrohttpd-dev
    libsqlite3-dev prometheus-cpp-dev jq openssl
)

# Installs the Debian packages that are missing; quick when all are present.
ensure_packages()
{
    local missing=()
    local pkg
    for pkg in "${QUORVAN_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep "install ok installed" >/dev/null; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q || return 1
    # Packages with daemons (prometheus, node_exporter) must not start them: the tests start
    # their own on free ports. policy-rc.d forbids it while they are installed.
    local policy=/usr/sbin/policy-rc.d
    local own_policy=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\n# scripts/common.sh: no daemon starts while packages install.\nexit 101\n' \
            | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && own_policy=1
    fi
    local status=0
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
    if [ $own_policy = 1 ]; then
        $sudo rm -f "$policy"
    fi
    return $status
}

# The tests run the programs built as the package ships them: with Debian's hardening flags.
build_project()
{
    cmake -S "$QUORVAN_ROOT" -B "$QUORVAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVAN_DEBIAN_BUILDFLAGS=ON >/dev/null \
        && cmake --build "$QUORVAN_BUILD" -j "$(nproc)"
}

# Configures and builds only the named targets.
build_targets()
{
    cmake -S "$QUORVAN_ROOT" -B "$QUORVAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVAN_DEBIAN_BUILDFLAGS=ON >/dev/null \
        && cmake --build "$QUORVAN_BUILD" -j "$(nproc)" --target "$@"
}
