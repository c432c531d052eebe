#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the program or its tests.
#   ./build.sh run    start the reference on BASE/tarlis.db (made from the sample when absent)
#   ./build.sh test   run every test
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${TARLIS_BUILD_DIR:-$here/build}

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
    libsqlite3-dev libcsv-dev libbenchmark-dev
    fonts-liberation2
)
test_packages=(
    xvfb xauth xdotool at-spi2-core dbus-x11 python3 python3-pyatspi
    desktop-file-utils appstream
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build_dir"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    build
    if [ ! -e "$here/BASE/tarlis.db" ]; then
        "$build_dir/tools/import/tarlis-import" "$here/resources/sample/okved2-sample.csv" "$here/BASE/tarlis.db"
    fi
    cd "$here"
    exec "$build_dir/app/tarlis"
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    build
    ctest --test-dir "$build_dir" --output-on-failure --parallel 2
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
