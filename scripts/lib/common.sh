# Shared by the scripts: the Debian packages the project needs and the build.
# shellcheck shell=bash

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

# Installs the given Debian packages when any is missing. As root this runs
# apt-get; otherwise it prints the command to run and stops.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Deze pakketten ontbreken: ${missing[*]}" >&2
    echo "Installeer ze met: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  if [ -z "${AGI_APT_UPDATED:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
    export AGI_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlite3-dev libzip-dev zlib1g-dev
                unixodbc unixodbc-dev tdsodbc sqlite3 qt6-translations-l10n)
# The tests play "another program" on the database through Qt's SQLite and ODBC drivers.
TEST_PACKAGES=(postgresql odbc-postgresql libqt6sql6-sqlite libqt6sql6-odbc xvfb xauth python3 desktop-file-utils appstream)
# Building the Debian package: CPack runs dpkg-shlibdeps, which needs file.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils appstream)

# Configures and builds one preset.
build_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}
