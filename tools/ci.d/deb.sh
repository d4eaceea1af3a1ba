#!/usr/bin/env bash
# Debian package stage: builds the .deb with CPack, installs it with apt as a
# user would, runs the installed player, checks that XScreenSaver finds its
# files, and purges the package again on every way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -qq -o DPkg::Lock::Timeout=600)

build=build/deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$JOBS"
rm -f "$build"/tidepool_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tidepool_*.deb)
deb="$PWD/${debs[0]}"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb: $(basename "$deb"), depends on: $depends"
case "$depends" in *libsdl2*) ;; *) echo "deb: the dependencies were not computed" >&2; exit 1 ;; esac

# One install at a time on this machine (so one lock for it, whatever
# TMPDIR says); and never over a tidepool someone installed by other means,
# which the purge would take away.
exec 9>>/tmp/tidepool-deb-stage.lock
flock 9
if dpkg-query -W -f='${db:Status-Status}' tidepool 2>/dev/null | grep -qx installed; then
  echo "deb: a tidepool package is already installed here; not touching it" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tidepool-deb-XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then $SUDO apt-get purge "${apt_opts[@]}" tidepool >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

installed=1
$SUDO apt-get install "${apt_opts[@]}" --no-install-recommends "$deb" >/dev/null

fail() { echo "deb: $*" >&2; exit 1; }
[ "$(/usr/bin/tidepool --version)" = "tidepool $version" ] || fail "--version does not say $version"
[ -f /usr/share/xscreensaver/config/tidepool.xml ] || fail "no XScreenSaver settings file"
[ "$(readlink -f /usr/libexec/xscreensaver/tidepool)" = /usr/bin/tidepool ] ||
  fail "no link where Debian's XScreenSaver looks for hacks"
dpkg -L tidepool | grep -qx /usr/share/man/man1/tidepool.1.gz || fail "no manual page"

# Through the link, as XScreenSaver would start it: the bundled pictures
# must be found (no warning) and the frames written.
/usr/libexec/xscreensaver/tidepool --record "$work/frames" --frames 5 --size 64x36 --seed 1 \
  2>"$work/said" || fail "the installed player could not record: $(cat "$work/said")"
[ ! -s "$work/said" ] || fail "the installed player said: $(cat "$work/said")"
[ "$(ls "$work/frames" | wc -l)" = 5 ] || fail "the recording is not 5 frames"
# Hack mode as XScreenSaver starts it, on an X server of its own.
xvfb-run -a -s "-screen 0 320x240x24" bash -c '
  /usr/libexec/xscreensaver/tidepool -root -delay 20000 & pid=$!
  sleep 2; kill -TERM $pid; wait $pid' >"$work/hack" 2>&1 ||
  fail "the installed hack failed: $(cat "$work/hack")"

$SUDO apt-get purge "${apt_opts[@]}" tidepool >/dev/null
installed=0
if dpkg-query -W -f='${db:Status-Status}' tidepool 2>/dev/null | grep -qx installed; then
  fail "still installed after the purge"
fi
for left in /usr/bin/tidepool /usr/libexec/xscreensaver/tidepool \
  /usr/share/xscreensaver/config/tidepool.xml /usr/lib/tidepool; do
  if [ -e "$left" ] || [ -L "$left" ]; then fail "$left is left behind"; fi
done
echo "deb: installed, ran and purged $(basename "$deb")"
