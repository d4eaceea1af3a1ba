#!/usr/bin/env bash
# Debian package stage: builds the .deb with CPack, has lintian check it,
# checks its contents and runs the player unpacked from it; then installs it
# with apt as a user would, runs the installed player, checks that
# XScreenSaver finds its files, and purges the package again on every way
# out. Where a tidepool package is already installed on this machine, the
# checks stop before the install, which would replace that copy.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -qq -o DPkg::Lock::Timeout=600)

build=build/deb
# With Debian's hardening flags (cmake/hardening.cmake); build/deb-plain is
# the same build without them, whose frames the package's must match.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF -DTIDEPOOL_HARDENING=ON >/dev/null
cmake --build "$build" -j "$JOBS"
cmake -S . -B "$build-plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEPOOL_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DTIDEPOOL_TESTS=OFF -DTIDEPOOL_BENCH=OFF >/dev/null
cmake --build "$build-plain" -j "$JOBS" --target tidepool
rm -f "$build"/tidepool_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tidepool_*.deb)
deb="$PWD/${debs[0]}"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb: $(basename "$deb"), depends on: $depends"
case "$depends" in *libsdl2*) ;; *) echo "deb: the dependencies were not computed" >&2; exit 1 ;; esac

# Errors and warnings fail the stage; each accepted tag is in
# packaging/lintian-overrides with its reason.
lint=0
lintian --fail-on error,warning "$deb" >"$build/lintian.txt" 2>&1 || lint=$?
grep -v '^running with root privileges' "$build/lintian.txt" >&2 || true
if [ "$lint" != 0 ]; then echo "deb: lintian rejects $(basename "$deb")" >&2; exit 1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tidepool-deb-XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then $SUDO apt-get purge "${apt_opts[@]}" tidepool >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "deb: $*" >&2; exit 1; }

# The contents, as the package lists them.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\.||' >"$work/contents"
for want in /usr/bin/tidepool /usr/libexec/xscreensaver/tidepool \
  /usr/share/xscreensaver/config/tidepool.xml /usr/share/man/man6/tidepool.6.gz \
  /usr/share/doc/tidepool/copyright /usr/share/doc/tidepool/changelog.gz \
  /usr/share/doc/tidepool/README.Debian /usr/share/lintian/overrides/tidepool; do
  grep -qx "$want" "$work/contents" || fail "the package lacks $want"
done
grep -q '^/usr/lib/[^/]*-linux-gnu[^/]*/tidepool/libtidepool\.so$' "$work/contents" ||
  fail "the module is not in the private multiarch folder"
! grep -q '^/usr/include' "$work/contents" || fail "the package ships headers"
[ "$(dpkg-deb -f "$deb" Package)" = tidepool ] || fail "the package is not named tidepool"
# Unpacked, through the link as XScreenSaver would start it: the bundled
# pictures beside the module must be found (no warning) and frames written.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/libexec/xscreensaver/tidepool" --record "$work/unpacked" --frames 2 --size 32x18 \
  --seed 1 2>"$work/said" || fail "the unpacked player could not record: $(cat "$work/said")"
[ ! -s "$work/said" ] || fail "the unpacked player said: $(cat "$work/said")"
# Hardened and stripped, the same frames: the module's targets of a run
# past the first cross-fade, byte for byte, from the package and from the
# plain build.
for elf in "$work/root/usr/bin/tidepool" "$work"/root/usr/lib/*/tidepool/libtidepool.so; do
  ! readelf -S "$elf" | grep -q '\.comment' || fail "$elf keeps its .comment section"
  readelf -d "$elf" | grep -q 'BIND_NOW\|FLAGS.*NOW' || fail "$elf is not linked with bind-now"
done
digest_run=(--frames 300 --fps 10 --seed 7 --size 64x36 --dump-targets)
"$work/root/usr/bin/tidepool" --record "$work/packaged" "${digest_run[@]}" 2>/dev/null ||
  fail "the unpacked player could not record the digest run"
"$build-plain/player/tidepool" --record "$work/plain" "${digest_run[@]}" 2>/dev/null ||
  fail "the plain player could not record the digest run"
(cd "$work/packaged" && sha256sum target-*.png) >"$work/packaged.sha256"
(cd "$work/plain" && sha256sum target-*.png) >"$work/plain.sha256"
cmp -s "$work/packaged.sha256" "$work/plain.sha256" ||
  fail "the hardened package draws other frames than the plain build"
echo "deb: hardened, the package's $(wc -l <"$work/packaged.sha256") targets match the plain build's"

# One install at a time on this machine (so one lock for it, whatever
# TMPDIR says); and never over a tidepool someone installed by other means,
# which the purge would take away.
exec 9>>/tmp/tidepool-deb-stage.lock
flock 9
if dpkg-query -W -f='${db:Status-Status}' tidepool 2>/dev/null | grep -qx installed; then
  echo "deb: a tidepool package is installed on this machine: checked the .deb's" \
    "lintian verdict, contents and fields and ran it unpacked, but did not install" \
    "it over that copy (purge it to run the install round trip)"
  exit 0
fi

installed=1
$SUDO apt-get install "${apt_opts[@]}" --no-install-recommends "$deb" >/dev/null

[ "$(/usr/bin/tidepool --version | head -n 1)" = "tidepool $version" ] || fail "--version does not say $version"
[ -f /usr/share/xscreensaver/config/tidepool.xml ] || fail "no XScreenSaver settings file"
[ "$(readlink -f /usr/libexec/xscreensaver/tidepool)" = /usr/bin/tidepool ] ||
  fail "no link where Debian's XScreenSaver looks for hacks"
dpkg -L tidepool | grep -qx /usr/share/man/man6/tidepool.6.gz || fail "no manual page"

# Through the link, as XScreenSaver would start it: the bundled pictures
# must be found (no warning) and the frames written.
/usr/libexec/xscreensaver/tidepool --record "$work/frames" --frames 5 --size 64x36 --seed 1 \
  2>"$work/said" || fail "the installed player could not record: $(cat "$work/said")"
[ ! -s "$work/said" ] || fail "the installed player said: $(cat "$work/said")"
[ "$(ls "$work/frames" | wc -l)" = 5 ] || fail "the recording is not 5 frames"
# Hack mode as XScreenSaver starts it, on an X server of its own. A hack
# ends by the SIGTERM it was sent, so the shell's wait gives 128 + 15.
tests/support/with-private-xvfb.sh -screen 0 320x240x24 -- bash -c '
  /usr/libexec/xscreensaver/tidepool -root -delay 20000 & pid=$!
  sleep 2; kill -TERM $pid; wait $pid; [ $? = 143 ]' >"$work/hack" 2>&1 ||
  fail "the installed hack did not end by its SIGTERM: $(cat "$work/hack")"

$SUDO apt-get purge "${apt_opts[@]}" tidepool >/dev/null
installed=0
if dpkg-query -W -f='${db:Status-Status}' tidepool 2>/dev/null | grep -qx installed; then
  fail "still installed after the purge"
fi
for left in /usr/bin/tidepool /usr/libexec/xscreensaver/tidepool \
  /usr/share/xscreensaver/config/tidepool.xml /usr/lib/*/tidepool /usr/share/doc/tidepool; do
  if [ -e "$left" ] || [ -L "$left" ]; then fail "$left is left behind"; fi
done
echo "deb: installed, ran and purged $(basename "$deb")"
