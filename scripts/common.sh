# Shared by ./run and ./test: install what is missing, then configure and build.
# Sourced, not run.

TRAVIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Rebuilds of other trees (worktrees, the sanitizer build) reuse what one has compiled.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$TRAVIN_ROOT")}"
fi

# Debian packages the build, the panel and the tests need.
TRAVIN_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-private-dev qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6
    qt6-wayland
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    fonts-dejavu-core
)

travin_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# travin_build <build dir> [cmake options...] [-- targets...]
# Without targets, builds everything.
travin_build() {
    local dir="$1"
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    targets=("$@")
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$TRAVIN_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    fi
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --parallel --target "${targets[@]}"
    else
        cmake --build "$dir" --parallel
    fi
}
