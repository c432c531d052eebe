#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the program or its tests.
#   ./build.sh run    start the reference on BASE/tarlis.db (the official classifier when absent)
#   ./build.sh test   run every test, then again built with the sanitizers, then a short fuzz run
# Sourced rather than run, it only defines its functions (the tests call place_classifier).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${TARLIS_BUILD_DIR:-$here/build}
sanitize_dir=${TARLIS_SANITIZE_BUILD_DIR:-$here/build-asan}
fuzz_dir=${TARLIS_FUZZ_BUILD_DIR:-$here/build-fuzz}

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libsqlite3-dev libstemmer-dev libhunspell-dev hunspell-ru libxlsxwriter-dev zlib1g-dev
    fonts-liberation2
)
test_packages=(
    libbenchmark-dev
    xvfb xauth xdotool x11-utils x11-xkb-utils xkb-data at-spi2-core dbus-daemon dbus-x11 libx11-6
    python3 python3-gi python3-pyatspi gir1.2-atspi-2.0 python3-openpyxl
    qt6-gtk-platformtheme
    desktop-file-utils appstream fontconfig
    dpkg-dev file lintian git strace
    clang libclang-rt-14-dev llvm clang-format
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

# The test command builds with every warning an error, the tests and the benchmarks; a build for
# running builds only the program and its classifier. Both for the prefix the package installs in.
build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "$@"
    cmake --build "$build_dir"
}

# Puts the classifier database the build made at BASE/tarlis.db in the project folder, where the
# program started there opens it. A database already there is kept whatever it holds; the copy
# takes its place whole, so an interrupted run leaves no half database to be kept next time.
place_classifier() {
    local built=$build_dir/resources/classifier/tarlis.db target=$here/BASE/tarlis.db partial
    if [ -e "$target" ] || [ -L "$target" ]; then
        echo "Keeping the existing $target"
        return 0
    fi
    mkdir -p "$here/BASE"
    partial=$(mktemp "$here/BASE/.tarlis.db.XXXXXX")
    if ! cp "$built" "$partial"; then
        rm -f "$partial"
        return 1
    fi
    chmod 0644 "$partial"
    mv -n "$partial" "$target"
    if [ -e "$partial" ]; then
        rm -f "$partial"
        echo "Keeping the existing $target"
    else
        echo "Made $target from the official classifier"
    fi
}

# The whole project and the whole suite again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; every test fails on any report. The benchmarks are left out: they
# are built by the normal build and no test runs them.
sanitizer_tests() {
    cmake -S "$here" -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DTARLIS_SANITIZE=ON -DTARLIS_BUILD_BENCHMARKS=OFF -DTARLIS_WARNINGS_AS_ERRORS=ON
    cmake --build "$sanitize_dir"
    ctest --test-dir "$sanitize_dir" --output-on-failure --parallel 2
}

# The fuzz targets, built with Clang and libFuzzer, each run for a short while from its seeds.
fuzz_smoke() {
    cmake -S "$here" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTARLIS_BUILD_FUZZERS=ON -DTARLIS_BUILD_TESTS=OFF -DTARLIS_BUILD_BENCHMARKS=OFF \
        -DTARLIS_WARNINGS_AS_ERRORS=ON
    cmake --build "$fuzz_dir" --target tarlis_fuzzers
    ctest --test-dir "$fuzz_dir" --output-on-failure --parallel 2
}

# Every C++ file laid out as .clang-format says, checked before anything is built.
check_format() {
    local files=()
    if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
        mapfile -t files < <(git -C "$here" ls-files '*.cpp' '*.h')
    else
        mapfile -t files < <(cd "$here" && find app bench data forms fuzz platform resources tests tools \
            -name '*.cpp' -o -name '*.h')
    fi
    (cd "$here" && clang-format --dry-run --Werror "${files[@]}")
}

# The names under /tmp that the program, its tests and its tools give to what they make there.
own_temporary_names() {
    find /tmp -mindepth 1 -maxdepth 1 \( -name 'tarlis*' -o -name 'tst_*' -o -name 'bench*' -o -name 'fuzz*' \
        -o -name 'xvfb-run.*' -o -name 'runtime-*' -o -name 'mldbm-*' \) -printf '%f\n' | sort
}

# Every test removes what it made in /tmp, and so does the program, however it ends.
check_nothing_left() {
    local before=$1 left
    left=$(comm -13 <(printf '%s\n' "$before") <(own_temporary_names) | sed '/^$/d')
    if [ -n "$left" ]; then
        echo "The tests left in /tmp:" >&2
        printf '  %s\n' $left >&2
        return 1
    fi
}

main() {
    case "${1:-}" in
    run)
        install_missing "${build_packages[@]}"
        build -DTARLIS_WARNINGS_AS_ERRORS=OFF -DTARLIS_BUILD_TESTS=OFF -DTARLIS_BUILD_BENCHMARKS=OFF
        place_classifier
        cd "$here"
        exec "$build_dir/app/tarlis"
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        check_format
        # Qt keeps its runtime folder in /tmp when the session names none; the tests keep theirs
        # in the build folder, so that they leave nothing in /tmp.
        if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
            export XDG_RUNTIME_DIR=$build_dir/runtime
            mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
        fi
        build -DTARLIS_WARNINGS_AS_ERRORS=ON -DTARLIS_BUILD_TESTS=ON -DTARLIS_BUILD_BENCHMARKS=ON
        local before
        before=$(own_temporary_names)
        ctest --test-dir "$build_dir" --output-on-failure --parallel 2
        sanitizer_tests
        fuzz_smoke
        check_nothing_left "$before"
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
    esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
fi
