#!/usr/bin/env bash
# One end-to-end check of tidepool.scr under 64-bit Wine, on a private Xvfb
# display with a private prefix, Wine's chatter off and hard time limits.
# Input comes from the X side (xdotool), screen captures from the X side
# (ImageMagick's import), what the screensaver read and did from its stats
# file.
# Usage: wine-test.sh SCENARIO SCR HELPER PREFIX-DIR FIXTURES-DIR
set -uo pipefail
scenario=$1
scr=$(realpath "$2")
helper=$(realpath "$3")
export WINEPREFIX=$(realpath -m "$4")
fixtures=$(realpath "$5")
source "$(dirname "$(realpath "$0")")/../support/wine-env.sh"
work=$(mktemp -d)
stats=$work/stats.txt  # the stats file the settings name
xvfb_pid="" saver_pid=""

cleanup() {
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$stats" ] && sed 's/^/  stats: /' "$stats"; exit 1; }

# A display of our own. The monitors scenario gets two screens joined by
# Xinerama, without RandR: with RandR Wine lists its one output and never
# asks Xinerama.
screens=(-screen 0 800x600x24)
[ "$scenario" = monitors ] && screens=(-screen 0 800x600x24 -screen 1 640x480x24 +xinerama -extension RANDR)
source "$(dirname "$(realpath "$0")")/../support/private-xvfb.sh"
# The mode-change scenario needs a server whose RandR changes modes: Xorg
# with the dummy driver, on a display of its own (the number it picks).
start_private_xorg() {
  mkdir -p "$work/xorg.d"
  cat >"$work/xorg.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628
  Modeline "600x600" 30.00 600 640 768 856 600 601 605 628
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "800x600" "600x600"
    Virtual 800 600
  EndSubSection
EndSection
CONF
  Xorg -displayfd 3 -noreset -nolisten tcp -config "$work/xorg.conf" -configdir "$work/xorg.d" \
    -logfile "$work/xorg.log" 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  await_private_display "$work/display"
}
if [ "$scenario" = mode-change ]; then
  command -v Xorg >/dev/null && command -v xrandr >/dev/null &&
    [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    { echo "SKIP: no Xorg with the dummy driver, or no xrandr"; exit 77; }
  start_private_xorg || { echo "SKIP: Xorg did not start here: $(tail -3 "$work/xorg.log" 2>/dev/null)"; exit 77; }
else
  start_private_xvfb "${screens[@]}"
fi
[ -n "$xvfb_pid" ] || fail "no X display could be started"

mkdir -p "$WINEPREFIX"
timeout 120 wineboot -i >/dev/null 2>&1 || fail "wineboot did not finish"
# After the prefix is made: the first program in a new prefix makes it.
hold_wine_services "$work" || fail "no pipe for the idle program"
key='HKCU\Software\Tidepool'
reg() { timeout 30 wine reg "$@" >/dev/null 2>&1; }
# There is no window manager on this display: without this, Wine hands a
# full-screen window to one and waits 2 s for it at every window's end.
reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
# Wine links the user's Pictures to $HOME where no XDG Pictures folder is
# named, so the default folder would be whatever this machine's home holds
# today: a tree that takes a minute to walk, or a dark or transparent icon,
# and /s shows black; a picture there, and the dialog no longer asks about
# an empty Pictures. Each run gets an empty one of its own.
for pictures in "$WINEPREFIX"/drive_c/users/*/Pictures; do
  case $pictures in */users/Public/*) continue ;; esac
  rm -f "$pictures" 2>/dev/null || [ ! -e "$pictures" ] || rmdir "$pictures" 2>/dev/null ||
    fail "the prefix's $pictures is a folder with files in it"
  ln -s "$work/pictures" "$pictures"
  user=${pictures%/Pictures}
  pictures_folder="C:\\users\\${user##*/}\\Pictures"  # as Windows names it
done
mkdir -p "$work/pictures"
reset_settings() {
  reg delete "$key" /f
  reg add "$key" /v StatsFile /t REG_SZ /d "$(winpath "$stats")" /f
}
# The value named $1 in the stats file (or in file $2).
stat_value() { awk -v k="$1" '$1 == k {$1 = ""; sub(/^ /, ""); print; exit}' "${2:-$stats}"; }

# Starts /s (or other arguments) in the background; the pointer first rests
# at a known place.
start_saver() {
  rm -f "$stats"
  xdotool mousemove 400 300
  timeout 120 wine "$scr" "$@" >/dev/null 2>&1 &
  saver_pid=$!
}
# Waits up to $1 seconds for the started screensaver to end; 0 when it did.
wait_end() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$saver_pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
  wait "$saver_pid"; saver_pid=""
  # The stats file is written just before the exit.
  for _ in $(seq 20); do [ "$(stat_value exit 2>/dev/null)" != running ] && [ -s "$stats" ] && break; sleep 0.1; done
  return 0
}
# The share (0 to 1) of IMAGE's pixels that are not black: any channel above
# 2 of 255. Every picture the tests show lights nearly all of the screen,
# however dark, where a mean brightness depends on the picture and the part
# of it the warp happens to show.
lit() { convert "$1" -channel RGB -separate -evaluate-sequence max -threshold 1% -format '%[fx:mean]' info:; }
is_lit() { awk -v f="$(lit "$1")" 'BEGIN { exit !(f >= 0.25) }'; }
# Waits (at most $1 seconds, 120 unless given) until the started
# screensaver has presented its first frame, which its stats file says
# ("exit running") from then on; fails with what it saw otherwise: the run
# over before it, or still without a frame.
wait_drawing() {
  local deadline=$((SECONDS + ${1:-120}))
  until [ "$(stat_value exit 2>/dev/null)" = running ]; do
    if ! kill -0 "$saver_pid" 2>/dev/null; then
      wait "$saver_pid"
      fail "the screensaver ended (status $?) before its first frame"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "no first frame within ${1:-120} s"
    sleep 0.2
  done
}
# Waits until the screensaver draws and the screen shows it: not black.
wait_frames() {
  wait_drawing "$@"
  local deadline=$((SECONDS + ${1:-120}))
  until import -window root "$work/probe.png" 2>/dev/null && is_lit "$work/probe.png"; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "frames drawn, but the screen stayed black for ${1:-120} s ($(lit "$work/probe.png") of it lit)"
    sleep 0.5
  done
}
# Captures the root (or its CROP) into INTO until it differs from BEFORE in
# more than MIN pixels, for at most 60 s; the count in $changed. The
# screensaver's frame rate on a loaded machine is nobody's promise.
capture_change() {  # capture_change BEFORE CROP MIN INTO
  local deadline=$((SECONDS + 60))
  while :; do
    if [ -n "$2" ]; then import -window root -crop "$2" "$4"; else import -window root "$4"; fi
    changed=$(compare -metric AE "$1" "$4" null: 2>&1 >/dev/null)
    [ "${changed%%.*}" -gt "$3" ] 2>/dev/null && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
mean_rgb() { identify -format '%[fx:int(255*mean.r+.5)] %[fx:int(255*mean.g+.5)] %[fx:int(255*mean.b+.5)]' "$1"; }
# How far CAPTURE's colours are from the nearest of PICTURE's, per channel
# on average (0-255): small when the screen shows that picture, however the
# warp happens to share its colours out. (The mean colour depends on that
# share: a checker's mean drifts by more than 10 levels in some runs.)
colour_error() {  # colour_error CAPTURE PICTURE
  convert "$1" +dither -remap "$2" "$work/remapped.png"
  compare -metric MAE "$1" "$work/remapped.png" null: 2>&1 |
    awk '{ gsub(/.*\(|\).*/, ""); printf "%.1f", $0 * 255 }'
}
# with_orientation JPEG TAG OUT: JPEG with an Exif orientation tag of TAG.
with_orientation() {
  python3 - "$@" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
tiff = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, int(sys.argv[2]), 0)
exif = b"Exif\0\0" + tiff + struct.pack("<I", 0)
open(sys.argv[3], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + jpeg[2:])
PY
}
# IMAGE as 200 x 150 samples, one "R G B" line each, row by row.
samples() { convert "$1" +repage -sample 200x150 -depth 8 rgb:- | od -An -v -tu1 -w3; }
# band_classes IMAGE: each sample as the band colour it shows (r, g, b, c,
# m or y; "." for a blend at an edge), on one line.
band_classes() {
  samples "$1" | awk '
    { hi = ($1 > 150) ($2 > 150) ($3 > 150); lo = ($1 < 100) ($2 < 100) ($3 < 100); c = "." }
    hi == "100" && lo == "011" { c = "r" }
    hi == "010" && lo == "101" { c = "g" }
    hi == "001" && lo == "110" { c = "b" }
    hi == "011" && lo == "100" { c = "c" }
    hi == "101" && lo == "010" { c = "m" }
    hi == "110" && lo == "001" { c = "y" }
    { printf "%s", c }
    END { print "" }'
}
# handedness IMAGE: where red and green give a picture's x and y, at how
# many samples the picture shows as it is and at how many mirrored (the
# sign of the map's determinant): "KEPT MIRRORED". Steps across the
# picture's repeat are left out.
handedness() {
  samples "$1" | awk '
    { u[NR - 1] = $1; v[NR - 1] = $2 }
    END {
      for (j = 0; j + 3 < 150; j++) for (i = 0; i + 3 < 200; i++) {
        p = j * 200 + i; x = p + 3; y = p + 600
        ux = u[x] - u[p]; uy = u[y] - u[p]; vx = v[x] - v[p]; vy = v[y] - v[p]
        if (ux * ux > 1600 || uy * uy > 1600 || vx * vx > 1600 || vy * vy > 1600) continue
        d = ux * vy - uy * vx
        if (d > 4) kept++; else if (d < -4) mirrored++
      }
      print kept + 0, mirrored + 0 }'
}
end_with_key() { xdotool key space; wait_end 30 || fail "did not end on a key"; }

reset_settings
case "$scenario" in
  draws|draws-in-memory)
    # One picture in the folder: the screen moves, and its colours are the
    # picture's. No trails: each frame's blend with the last rounds down, and
    # the trails darken the view by about 15 levels (as on Linux). In
    # memory: as where no Direct3D 9 device can be made, through GDI.
    mkdir -p "$work/one"
    cp "$fixtures/one/"* "$work/one/"
    picture=$(ls "$work/one/"*)
    timeout 30 wine "$helper" save "$(winpath "$work/one")" 20000 5000 0 100 || fail "settings not saved"
    if [ "$scenario" = draws ]; then start_saver /s; else start_saver /s /nod3d; fi
    wait_frames
    # Once the first picture has faded in: its colours, for at most 60 s.
    deadline=$((SECONDS + 60))
    until import -window root "$work/a.png" &&
      awk -v e="$(colour_error "$work/a.png" "$picture")" 'BEGIN { exit !(e <= 20) }'; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.5
    done
    capture_change "$work/a.png" "" 1000 "$work/b.png" || fail "captures over 60 s differ in only $changed pixels"
    errors=""
    for shot in a b; do
      error=$(colour_error "$work/$shot.png" "$picture")
      awk -v e="$error" 'BEGIN { exit !(e <= 20) }' ||
        fail "capture $shot's colours are $error from the picture's on average (mean $(mean_rgb "$work/$shot.png"))"
      errors+="$error "
    done
    end_with_key
    [ "$(stat_value fallback)" = no ] || fail "showed the bundled pictures, not the folder"
    # Detail auto: the screen's own 800 x 600, pictures of 256 texels.
    [ "$(stat_value frame)" = "800 600 256" ] || fail "drew frames of '$(stat_value frame)', not 800 600 256"
    if [ "$scenario" = draws-in-memory ]; then
      [ "$(stat_value device) $(stat_value present)" = "memory gdi" ] ||
        fail "drew on '$(stat_value device)', presented by '$(stat_value present)', not in memory by GDI"
    fi
    echo "two captures differ in $changed pixels; their colours are ${errors% } from the picture's on average" \
      "(mean colours $(mean_rgb "$work/a.png") and $(mean_rgb "$work/b.png"), picture $(mean_rgb "$picture"))"
    ;;
  ends)
    # A key ends it; a one-pixel move does not; a move past 4 px does.
    start_saver /s
    wait_frames
    xdotool key a
    wait_end 30 || fail "did not end within 30 s of a key"
    [ "$(stat_value end)" = key ] || fail "ended by '$(stat_value end)', not the key"
    echo "key: ended, latency $(stat_value end_latency_ms) ms"
    start_saver /s
    wait_frames
    xdotool mousemove 401 300
    wait_end 2 && fail "ended on a one-pixel move"
    xdotool mousemove 420 300
    wait_end 30 || fail "did not end within 30 s of a 20-pixel move"
    [ "$(stat_value end)" = mouse ] || fail "ended by '$(stat_value end)', not the mouse"
    echo "one-pixel move: still running after 2 s; 20-pixel move: ended, latency $(stat_value end_latency_ms) ms"
    start_saver /s
    wait_frames
    xdotool click 1
    wait_end 30 || fail "did not end within 30 s of a click"
    echo "click: ended, latency $(stat_value end_latency_ms) ms; Stop $(stat_value stop_ms) ms; pacing $(stat_value pacing)," \
      "frame interval $(stat_value interval_ms), render $(stat_value render_ms)"
    ;;
  preview|preview-child|preview-in-memory)
    # Inside the test's 320 x 240 parent, nowhere else; ends with it. The
    # child (as the display settings' preview monitor is): a child window at
    # 40,30 of another process's top-level window, whose rest stays black.
    # In memory, as where no Direct3D 9 device can be made, also in a child.
    rm -f "$work/stats.txt"
    switches=(); [ "$scenario" = preview-in-memory ] && switches=(/nod3d)
    how=preview-child; at=+40+30; [ "$scenario" = preview ] && { how=preview; at=+0+0; }
    timeout 120 wine "$helper" "$how" "$(winpath "$scr")" "$(winpath "$work/stop")" "${switches[@]}" >"$work/preview.txt" 2>&1 &
    helper_pid=$! saver_pid=$!
    wait_drawing
    deadline=$((SECONDS + 120))
    until import -window root -crop "320x240$at" "$work/a.png" 2>/dev/null && is_lit "$work/a.png"; do
      [ "$SECONDS" -lt "$deadline" ] || { touch "$work/stop"; fail "no preview frame on the screen within 120 s"; }
      sleep 0.5
    done
    saver_pid=""
    capture_change "$work/a.png" "320x240$at" 100 "$work/b.png"
    import -window root -crop 400x300+400+300 "$work/outside.png"
    import -window root -crop 40x300+0+0 "$work/margin.png"
    touch "$work/stop"
    wait "$helper_pid"; rc=$?
    cat "$work/preview.txt"
    [ "$rc" -eq 0 ] || fail "the preview did not end with its parent"
    changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 >/dev/null)
    [ "${changed%%.*}" -gt 100 ] 2>/dev/null || fail "the preview did not move in 60 s ($changed pixels changed)"
    [ "$(identify -format '%[fx:int(255*maxima)]' "$work/outside.png")" -eq 0 ] ||
      fail "something was drawn outside the parent window"
    if [ "$how" = preview-child ]; then
      [ "$(identify -format '%[fx:int(255*maxima)]' "$work/margin.png")" -eq 0 ] ||
        fail "something was drawn on the top-level window beside its child"
    fi
    [ "$(stat_value mode)" = preview ] || fail "no preview stats"
    want=direct3d; [ "$scenario" = preview-in-memory ] && want=memory
    [ "$(stat_value device) $(stat_value present)" = "$want gdi" ] ||
      fail "drew on '$(stat_value device)', presented by '$(stat_value present)', not on $want by GDI"
    echo "preview drew inside its parent at $at ($changed pixels changed), nothing outside"
    ;;
  settings)
    # What the settings code writes is what /s reads.
    mkdir -p "$work/pics"
    cp "$fixtures/one/"* "$work/pics/"
    timeout 30 wine "$helper" save "$(winpath "$work/pics")" 7500 1200 3 250 || fail "settings not saved"
    start_saver /s
    wait_frames
    end_with_key
    for pair in "folder $(winpath "$work/pics")" "PictureTimeMs 7500" "FadeTimeMs 1200" "Trails 3" \
      "SpeedPercent 250"; do
      read -r name value <<<"$pair"
      [ "$(stat_value "$name")" = "$value" ] || fail "$name read as '$(stat_value "$name")', written as '$value'"
    done
    echo "all five settings read back as written"
    ;;
  bad-registry)
    # Wrong types, out of range, garbage: every value reads as its default.
    reg add "$key" /v PictureTimeMs /t REG_SZ /d "fast" /f
    reg add "$key" /v FadeTimeMs /t REG_DWORD /d 0 /f
    reg add "$key" /v Trails /t REG_DWORD /d 4294967295 /f
    reg add "$key" /v SpeedPercent /t REG_BINARY /d 00ff00ff00ff /f
    reg add "$key" /v Folder /t REG_DWORD /d 12 /f
    reg add "$key" /v KeepProportions /t REG_SZ /d "no" /f
    reg add "$key" /v Detail /t REG_DWORD /d 2 /f
    start_saver /s
    wait_frames
    end_with_key
    for pair in "folder (Pictures)" "PictureTimeMs 20000" "FadeTimeMs 5000" "Trails 7" "SpeedPercent 100" \
      "KeepProportions 1" "Detail auto"; do
      read -r name value <<<"$pair"
      [ "$(stat_value "$name")" = "$value" ] || fail "$name read as '$(stat_value "$name")', not the default '$value'"
    done
    echo "garbage in every value read as the defaults"
    ;;
  dialog-buttons)
    # The dialog's buttons, one run of /c a row: the steps taken in it, then
    # what the registry holds. Cancel keeps an edit out; OK saves the folder
    # typed and leaves the unmoved sliders' finer values; Defaults then OK
    # saves every default. None of them touches the stats file's value. OK
    # on a folder that is not there, or holds no picture (the prefix's empty
    # Pictures), asks first: No keeps the dialog open, Yes saves. Speed's
    # slider is logarithmic: position 15 of 60 is 10^-0.5, 60 is 10x. A
    # device or an unreachable UNC path gets its answer within seconds.
    # Browse opens at the folder typed, or at Pictures when none is: the
    # picker is given a name that only that folder holds, and picks it.
    folder=1001 defaults=1011 ok=1 cancel=2 yes=6 no=7 browse=1002
    mkdir -p "$work/pics" "$work/other" "$work/nothing/sub" "$work/browse/inside" "$work/pictures/in-pictures"
    cp "$fixtures/one/"* "$work/other/"
    cp "$fixtures/one/"* "$work/browse/inside/"
    timeout 30 wine "$helper" save "$(winpath "$work/pics")" 7500 1200 3 250 || fail "settings not saved"
    saved="PictureTimeMs=7500 FadeTimeMs=1200 Trails=3 SpeedPercent=250"
    typed='Z:\elsewhere' other=$(winpath "$work/other") nothing=$(winpath "$work/nothing")
    browsed=$(winpath "$work/browse")
    while IFS='|' read -r steps box want; do
      timeout 120 wine "$scr" /c >/dev/null 2>&1 &
      saver_pid=$!
      # shellcheck disable=SC2086 # the steps are words
      timeout 90 wine "$helper" dialog $steps | tr -d '\r' >"$work/dialog.txt" 2>&1 ||
        { cat "$work/dialog.txt"; fail "steps '$steps' not taken"; }
      [ -z "$box" ] || grep -q "^box: .*$box" "$work/dialog.txt" ||
        fail "steps '$steps': the box did not say '$box': $(cat "$work/dialog.txt")"
      wait_end 30 || fail "steps '$steps': the dialog did not close"
      timeout 30 wine "$helper" load | tr -d '\r' >"$work/load.txt" || fail "settings not read"
      for pair in $want "StatsFile=$(winpath "$work/stats.txt")"; do
        name=${pair%%=*} value=${pair#*=}
        [ "$(stat_value "$name" "$work/load.txt")" = "$value" ] ||
          fail "steps '$steps': $name is '$(stat_value "$name" "$work/load.txt")', not '$value'"
      done
      echo "steps '$steps': $(tr '\n' ' ' <"$work/load.txt")${box:+ (asked: $box)}"
    done <<STEPS
$folder=$typed $cancel||folder=$(winpath "$work/pics") $saved
$folder=$other $ok||folder=$other $saved
$folder=$typed $ok! box=$no $cancel|There is no folder|folder=$other $saved
$folder=$nothing $ok! box=$no $cancel|There is no picture|folder=$other $saved
$folder=\\\\.\\NUL $ok! box=$no $cancel|There is no folder|folder=$other $saved
$folder=\\\\nosuchhost\\share $ok! box=$no $cancel|nosuchhost|folder=$other $saved
$folder=$typed $ok! box=$yes|There is no folder|folder=$typed $saved
$defaults $ok! box=$yes|There is no picture|folder=(Pictures) PictureTimeMs=20000 FadeTimeMs=5000 Trails=7 SpeedPercent=100 KeepProportions=1 Detail=auto
1009@15 1007@2 $ok! box=$yes|There is no picture|folder=(Pictures) Trails=2 SpeedPercent=32
1009@60 $ok! box=$yes|There is no picture|folder=(Pictures) SpeedPercent=1000
$folder=$browsed $browse! picker=inside $ok||folder=$browsed\\inside SpeedPercent=1000
$folder= $browse! picker=in-pictures $ok! box=$yes|There is no picture|folder=$pictures_folder\\in-pictures
STEPS
    # Ticks: one per Trails step (0 to 10), and Speed's at 0.1x, 1.0x, 10x.
    timeout 120 wine "$scr" /c >/dev/null 2>&1 &
    saver_pid=$!
    timeout 90 wine "$helper" dialog ticks=1007 ticks=1009 $cancel | tr -d '\r' >"$work/dialog.txt" 2>&1 ||
      { cat "$work/dialog.txt"; fail "the ticks were not read"; }
    wait_end 30 || fail "the dialog did not close"
    grep -qx 'ticks 1007 11' "$work/dialog.txt" && grep -qx 'ticks 1009 3' "$work/dialog.txt" ||
      fail "ticks: $(tr '\n' ' ' <"$work/dialog.txt")"
    echo "$(tr '\n' ' ' <"$work/dialog.txt")"
    ;;
  single-instance)
    start_saver /s
    first=$saver_pid
    wait_frames
    start=$SECONDS
    # One that ran instead would run on, with nothing to end it, until its
    # timeout; starting Wine alone takes seconds on a loaded machine.
    timeout 40 wine "$scr" /s >/dev/null 2>&1 || fail "the second /s failed or ran instead of returning"
    [ $((SECONDS - start)) -le 20 ] || fail "the second /s ran instead of returning"
    saver_pid=$first
    kill -0 "$first" 2>/dev/null || fail "the first /s ended"
    end_with_key
    echo "a second /s returned at once while the first ran on"
    ;;
  slow-folder)
    # A folder whose subfolder answers each listing 0.2 s late, with 200,000
    # entries (FUSE): the walk is stuck in that listing for minutes. A key ends /s,
    # and at once a second /s runs (the guard went with the screen), and the
    # first process is gone well before its walk would end.
    [ -e /dev/fuse ] && pkg-config --exists fuse3 && command -v fusermount3 >/dev/null ||
      { echo "SKIP: no FUSE here (/dev/fuse, fuse3)"; exit 77; }
    cc -std=c11 -O2 "$(dirname "$(realpath "$0")")/slow_folder.c" $(pkg-config --cflags --libs fuse3) \
      -o "$work/slow_folder" || fail "the slow folder did not build"
    mkdir -p "$work/slow"
    "$work/slow_folder" 200000 200 "$work/slow" 2>"$work/fuse.txt" &
    fuse_pid=$!
    unmount() { fusermount3 -u -z "$work/slow" 2>/dev/null; kill "$fuse_pid" 2>/dev/null; wait "$fuse_pid" 2>/dev/null; }
    trap 'unmount; cleanup' EXIT
    for _ in $(seq 100); do mountpoint -q "$work/slow" && break; sleep 0.1; done
    mountpoint -q "$work/slow" || fail "the slow folder was not mounted: $(cat "$work/fuse.txt")"
    timeout 30 wine "$helper" save "$(winpath "$work/slow")" 20000 5000 7 100 || fail "settings not saved"
    shown() { xdotool search --onlyvisible --name '^Tidepool$' >/dev/null 2>&1; }
    start_saver /s
    first=$saver_pid
    # Frames, black ones: the walk has found nothing yet.
    wait_drawing
    # The second /s gets a stats file of its own (the first has read its
    # settings): the first writes its own at its end.
    reg add "$key" /v StatsFile /t REG_SZ /d "$(winpath "$work/stats2.txt")" /f
    sleep 2  # the walk is inside its first listing by now
    xdotool key space
    deadline=$((SECONDS + 20))
    while shown; do [ "$SECONDS" -lt "$deadline" ] || fail "the window stayed 20 s after a key"; sleep 0.1; done
    left=$SECONDS
    stats=$work/stats2.txt
    start_saver /s
    second=$saver_pid
    saver_pid=$first stats=$work/stats.txt
    wait_end 30 || fail "the first /s lived on 30 s after it left the screen"
    echo "the first /s ended within $((SECONDS - left)) s of leaving the screen"
    saver_pid=$second stats=$work/stats2.txt
    deadline=$((SECONDS + 120))
    until shown; do
      kill -0 "$second" 2>/dev/null || fail "the second /s returned: it met the first's guard"
      [ "$SECONDS" -lt "$deadline" ] || fail "no second /s window within 120 s"
      sleep 0.2
    done
    wait_drawing
    end_with_key
    [ "$(stat_value end)" = key ] || fail "the second /s ended by '$(stat_value end)', not the key"
    echo "second /s: ran and ended on a key; end latency $(stat_value end_latency_ms) ms, Stop $(stat_value stop_ms) ms," \
      "unload $(stat_value unload_ms) ms, exit $(stat_value exit)"
    ;;
  long-folder)
    # A folder named in CJK script, 7 levels of 40 characters: about 300
    # UTF-16 units and 870 bytes of UTF-8, past MAX_PATH; /s shows its
    # picture, not the bundled ones.
    long=$work
    for level in 1 2 3 4 5 6 7; do
      long+=/$(printf '写真の海%.0s' $(seq 10))
    done
    mkdir -p "$long"
    cp "$fixtures/one/"* "$long/"
    timeout 30 wine "$helper" save "$(winpath "$long")" 20000 5000 0 100 || fail "settings not saved"
    start_saver /s
    wait_frames
    end_with_key
    [ "$(stat_value fallback)" = no ] ||
      fail "showed the bundled pictures for a folder of $(winpath "$long" | wc -c) bytes: $(stat_value note)"
    [ "$(stat_value shown)" -ge 1 ] 2>/dev/null || fail "no picture of the folder shown"
    echo "a folder of $(printf '%s' "$(winpath "$long")" | iconv -f UTF-8 -t UTF-16LE | wc -c | awk '{print $1 / 2}')" \
      "UTF-16 units showed its picture"
    ;;
  mode-change)
    # A monitor's mode changes while /s runs (xrandr on Xorg's dummy
    # driver). Wine sends no WM_DISPLAYCHANGE for it; /s sees the layout
    # differ at its next check and ends, as on the message.
    output=$(xrandr | awk '$2 == "connected" {print $1; exit}')
    [ -n "$output" ] || fail "xrandr lists no connected output"
    start_saver /s
    wait_frames
    xrandr --output "$output" --mode 600x600 || fail "xrandr could not change the mode"
    wait_end 30 || fail "/s ran on for 30 s after the mode changed"
    [ "$(stat_value end)" = "display change" ] || fail "ended by '$(stat_value end)', not the display change"
    echo "ended on the mode change of $output to 600x600 (monitor at start: $(stat_value monitor))"
    ;;
  upright)
    # Photos show upright, whatever their orientation tag. The warp spins,
    # waves and scrolls what it shows, so no one capture says which way is
    # up, but it never mirrors, and two pictures shown one after the other
    # get the same warp.
    # Mirrors: a picture whose red grows to the right and green downwards;
    # at each point of a capture the two say whether the picture shows as
    # it is or mirrored. Stored so (the upright rule itself: the module's
    # own layout would show it mirrored), and stored mirrored the way tags
    # 2, 4, 5 and 7 undo (5 and 7 also turn it a quarter).
    python3 -c "
import sys
w, h = 640, 480
sys.stdout.buffer.write(b'P6 %d %d 255\n' % (w, h) + bytes(
    c for y in range(h) for x in range(w) for c in (x * 255 // (w - 1), y * 255 // (h - 1), 0)))" \
      >"$work/axes.ppm" || fail "the axes picture was not made"
    while read -r tag stored; do
      rm -rf "$work/upright" && mkdir -p "$work/upright"
      convert "$work/axes.ppm" $stored +repage -quality 95 "$work/stored.jpg"
      if [ "$tag" = none ]; then
        cp "$work/stored.jpg" "$work/upright/axes.jpg"
      else
        with_orientation "$work/stored.jpg" "$tag" "$work/upright/axes.jpg" || fail "the tag-$tag fixture was not made"
      fi
      # At full speed: a warp that magnifies leaves too little slope in a
      # capture to judge, and at a tenth of it such a warp can hold for the
      # whole wait. Any capture may pass; a mirrored picture gives none.
      timeout 30 wine "$helper" save "$(winpath "$work/upright")" 60000 100 0 100 || fail "settings not saved"
      start_saver /s
      wait_frames
      deadline=$((SECONDS + 60))
      until import -window root "$work/shot.png" && read -r kept mirrored < <(handedness "$work/shot.png") &&
        [ "$kept" -ge 5000 ] && [ $((mirrored * 10)) -le "$kept" ]; do
        [ "$SECONDS" -lt "$deadline" ] ||
          fail "tag $tag: the picture shows mirrored ($kept points as it is, $mirrored mirrored)"
        sleep 0.5
      done
      end_with_key
      echo "tag $tag: not mirrored ($kept points as it is, $mirrored mirrored)"
    done <<TAGS
none +repage
2 -flop
4 -flip
5 -transpose
7 -transverse
TAGS
    # Turns: bands of red, green and blue from the top, stored so, and the
    # same bands in cyan, magenta and yellow, stored turned (its top at the
    # left, tagged 6; at the right, tagged 8; upside down, tagged 3).
    # Across a change from one to the other each part of the screen keeps
    # its band: cyan where red was, and so on. Shown as stored, the turned
    # one would put other bands there.
    convert -size 640x160 xc:red -size 640x160 xc:lime -size 640x160 xc:blue -append +repage \
      "$work/rgb.ppm"
    convert -size 640x160 xc:cyan -size 640x160 xc:magenta -size 640x160 xc:yellow -append +repage \
      "$work/cmy.ppm"
    while read -r tag turn; do
      rm -rf "$work/upright" && mkdir -p "$work/upright"
      convert "$work/rgb.ppm" -quality 95 "$work/upright/bands.jpg"
      convert "$work/cmy.ppm" -rotate "$turn" +repage -quality 95 "$work/stored.jpg"
      with_orientation "$work/stored.jpg" "$tag" "$work/upright/turned.jpg" || fail "the tag-$tag fixture was not made"
      timeout 30 wine "$helper" save "$(winpath "$work/upright")" 2000 100 0 10 || fail "settings not saved"
      start_saver /s
      wait_frames
      # Captures until two in a row show one picture each, for at most 60 s.
      deadline=$((SECONDS + 60)) last="" agree=""
      while [ -z "$agree" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "tag $tag: no change between the two pictures seen in 60 s"
        import -window root "$work/shot.png"
        now=$(band_classes "$work/shot.png")
        agree=$(awk -v a="$last" -v b="$now" 'BEGIN {
          n = length(a); if (n == 0 || n != length(b)) exit
          for (i = 1; i <= n; i++) {
            x = substr(a, i, 1); y = substr(b, i, 1)
            if (x ~ /[rgb]/) ab++; if (x ~ /[cmy]/) ac++; if (y ~ /[rgb]/) bb++; if (y ~ /[cmy]/) bc++
            if (index("rc gm by cr mg yb", x y) > 0) same++
          }
          # One capture of each picture: each nearly all in its own colours.
          if (!((ab > 0.8 * n && bc > 0.8 * n) || (ac > 0.8 * n && bb > 0.8 * n))) exit
          printf "%.2f", same / n }')
        last=$now
      done
      end_with_key
      awk -v a="$agree" 'BEGIN { exit !(a >= 0.7) }' ||
        fail "tag $tag: across the change only $agree of the screen kept its band"
      echo "tag $tag: across the change $agree of the screen kept its band"
    done <<TAGS
6 -90
8 90
3 180
TAGS
    ;;
  decode-reasons)
    # The Windows decoder's outcome for each kind of file the library may
    # meet: a picture, its turn, and the reason for each refusal (before,
    # "damaged" or none for a picture too big to decode).
    d=$work/decode
    mkdir -p "$d/folder.png"
    convert -size 40x30 xc:red "$d/ok.png"
    convert -size 40x30 xc:blue "$d/plain.jpg"
    : >"$d/empty.png"
    head -c 3000 /dev/urandom >"$d/garbage.jpg"
    python3 - "$d" <<'PY' || fail "the fixtures were not made"
import struct, sys, zlib
d = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(width, height, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
# It says 30000 x 30000: its decode would need far past the budget.
open(f"{d}/huge.png", "wb").write(png(30000, 30000, zlib.compress(b"\0" * 1000)))
# Its header is sound, its pixels are not.
open(f"{d}/damaged.png", "wb").write(png(40, 30, b"\x78\x9c" + b"\xff" * 200))
PY
    # The plain JPEG with an orientation tag of 6 (a quarter turn).
    with_orientation "$d/plain.jpg" 6 "$d/turned.jpg" || fail "the turned fixture was not made"
    files=()
    for f in ok.png turned.jpg huge.png damaged.png garbage.jpg empty.png folder.png; do files+=("$(winpath "$d/$f")"); done
    timeout 60 wine "$helper" decode "${files[@]}" | tr -d '\r' >"$work/decode.txt" || fail "the decode check did not run"
    cat "$work/decode.txt"
    while read -r name want; do
      got=$(awk -v n="$name" '$1 == n {$1 = ""; sub(/^ /, ""); print}' "$work/decode.txt")
      [ "$got" = "$want" ] || fail "$name: '$got', not '$want'"
    done <<WANT
ok.png none 40x30 upright
turned.jpg none 30x40 turned
huge.png too-big 0x0 upright
damaged.png damaged 0x0 upright
garbage.jpg not-picture 0x0 upright
empty.png empty 0x0 upright
folder.png not-file 0x0 upright
WANT
    echo "every file gave its reason"
    ;;
  fallback)
    # An empty folder shows the bundled pictures, from the .scr's resources.
    mkdir -p "$work/empty"
    timeout 30 wine "$helper" save "$(winpath "$work/empty")" 20000 5000 7 100 || fail "settings not saved"
    start_saver /s
    wait_frames
    end_with_key
    [ "$(stat_value fallback)" = yes ] || fail "did not fall back to the bundled pictures"
    echo "an empty folder showed the bundled pictures ($(stat_value pictures))"
    ;;
  monitors)
    # Both screens show moving frames, on each present path; each monitor
    # gets its own window, and the core draws once per frame. Xvfb puts
    # both heads at 0,0 of one root: the second head is the root's top left
    # 640 x 480, and only the first shows the strip right of it.
    for path in direct3d gdi; do
      args=(/s); [ "$path" = gdi ] && args=(/s /gdi)
      start_saver "${args[@]}"
      wait_frames
      import -window root "$work/a.png"
      convert "$work/a.png" -crop 160x600+640+0 +repage "$work/s0-a.png"
      convert "$work/a.png" -crop 640x480+0+0 +repage "$work/s1-a.png"
      # Later captures until both screens have moved, for at most 60 s.
      deadline=$((SECONDS + 60)) moved=""
      until [ "$moved" = "0 1 " ] || [ "$SECONDS" -ge "$deadline" ]; do
        sleep 0.2
        import -window root "$work/b.png"
        convert "$work/b.png" -crop 160x600+640+0 +repage "$work/s0-b.png"
        convert "$work/b.png" -crop 640x480+0+0 +repage "$work/s1-b.png"
        moved=""
        for screen in 0 1; do
          changed=$(compare -metric AE "$work/s$screen-a.png" "$work/s$screen-b.png" null: 2>&1 >/dev/null)
          [ "${changed%%.*}" -gt 200 ] 2>/dev/null && moved+="$screen "
        done
      done
      end_with_key
      count=$(stat_value monitors)
      if [ "$count" != 2 ]; then
        echo "SKIPPED: Wine reports $count monitor(s) on two Xinerama screens (monitor lines:" \
          "$(awk '$1 == "monitor" {$1 = ""; printf "[%s ]", $0}' "$work/stats.txt"))"
        exit 77
      fi
      [ "$(stat_value present)" = "$path" ] || fail "asked for $path, presented by '$(stat_value present)'"
      mons=$(awk '$1 == "monitor" {$1 = ""; sub(/^ /, ""); print}' "$work/stats.txt" | sort | tr '\n' ,)
      [ "$mons" = "0 0 640 480,0 0 800 600," ] || fail "$path: windows at $mons, not the two screens"
      for screen in 0 1; do
        is_lit "$work/s$screen-a.png" || fail "$path: screen $screen is black ($(lit "$work/s$screen-a.png") lit)"
        changed=$(compare -metric AE "$work/s$screen-a.png" "$work/s$screen-b.png" null: 2>&1 >/dev/null)
        [ "${changed%%.*}" -gt 200 ] 2>/dev/null || fail "$path: screen $screen did not move in 60 s ($changed pixels)"
      done
      renders=$(stat_value render_ms | cut -d' ' -f1)
      presents=$(stat_value present_ms | cut -d' ' -f1)
      [ "$renders" = "$presents" ] || fail "$path: $renders frames drawn but $presents presented"
      echo "$path: both screens moved; render $(stat_value render_ms);" \
        "present $(stat_value present_ms); second monitor $(stat_value others_present_ms)"
    done
    ;;
  devices)
    # One run of frames on the Direct3D 9 device and on the memory device
    # (tests/win64/device_check.cpp).
    timeout 120 wine "$helper" >"$work/check.txt" 2>&1; rc=$?
    cat "$work/check.txt"
    [ "$rc" -eq 0 ] || fail "the check ended with status $rc"
    ;;
  present-paths)
    # One frame presented by GDI and by Direct3D (tests/win64/present_check.cpp).
    rm -f "$work/check.txt"
    timeout 120 wine "$helper" "$(winpath "$work/stop")" >"$work/check.txt" 2>&1 &
    helper_pid=$!
    for _ in $(seq 600); do grep -q presented "$work/check.txt" && break; sleep 0.1; done
    grep -q presented "$work/check.txt" ||
      { touch "$work/stop"; cat "$work/check.txt"; fail "the frame was not presented within 60 s"; }
    # The frame reaches the screen some time after the present returns:
    # captures until all four windows show it, for at most 60 s.
    deadline=$((SECONDS + 60))
    while :; do
      import -window root "$work/full.png"
      verdict="" report=""
      for pair in "320x240+0+0 320x240+400+0 drawing-size" "400x300+0+260 400x300+400+260 scaled"; do
        read -r d3d gdi what <<<"$pair"
        convert "$work/full.png" -crop "$d3d" +repage "$work/d3d.png"
        convert "$work/full.png" -crop "$gdi" +repage "$work/gdi.png"
        if ! is_lit "$work/d3d.png"; then
          verdict="$what: the Direct3D window is black"
          break
        fi
        mae=$(compare -metric MAE "$work/d3d.png" "$work/gdi.png" null: 2>&1 >/dev/null)
        mean=$(awk -v m="$mae" 'BEGIN { gsub(/.*\(|\).*/, "", m); printf "%.2f", m * 255 }')
        awk -v d="$mean" 'BEGIN { exit !(d <= 2) }' || { verdict="$what: GDI and Direct3D differ by $mean on average"; break; }
        report+="$what: GDI and Direct3D presents differ by $mean per channel on average"$'\n'
      done
      [ -z "$verdict" ] || [ "$SECONDS" -ge "$deadline" ] && break
      sleep 0.5
    done
    touch "$work/stop"
    wait "$helper_pid"; rc=$?
    cat "$work/check.txt"
    grep -q "target bytes identical" "$work/check.txt" || fail "the paths presented different target bytes"
    [ "$rc" -eq 0 ] || fail "the check ended with status $rc"
    [ -z "$verdict" ] || fail "$verdict (for 60 s)"
    printf '%s' "$report"
    ;;
  display-change)
    # A monitor coming or going ends /s: its windows no longer match.
    start_saver /s
    wait_frames
    timeout 30 wine "$helper" display-change || fail "the display change was not sent"
    wait_end 30 || fail "did not end within 30 s of a display change"
    [ "$(stat_value end)" = "display change" ] || fail "ended by '$(stat_value end)', not the display change"
    echo "a display change ended /s"
    ;;
  hostile)
    # Files and folders nobody checked: no crash, and it still ends at once.
    h="$work/hostile"
    mkdir -p "$h/x.jpg" "$h/deep/er/still"
    head -c 3000 "$fixtures/one/checker.jpg" >"$h/cut.jpg"        # ends early
    head -c 20000 /dev/urandom >"$h/noise.png"
    printf '\x89PNG\r\n\x1a\n' >"$h/header-only.png"
    : >"$h/empty.bmp"
    printf 'BM\xff\xff\xff\x7f\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\0\0\xff\xff\0\0' >"$h/huge.bmp"
    head -c 18 /dev/zero >"$h/zero.tga"
    cp "$fixtures/one/checker.jpg" "$h/deep/er/still/fine.jpg"
    ln -s "$h" "$h/deep/loop"
    timeout 30 wine "$helper" save "$(winpath "$h")" 1000 100 7 100 || fail "settings not saved"
    start_saver /s
    wait_frames
    sleep 4  # a few picks through the bad files
    end_with_key
    [ "$(stat_value fallback)" = no ] || fail "fell back although one picture decodes ($(stat_value note))"
    echo "hostile folder: $(stat_value entries) entries, $(stat_value shown) shown; ended, unload $(stat_value unload_ms) ms"
    ;;
  commands)
    # /a returns at once; /c opens the dialog, which Escape closes.
    start=$SECONDS
    timeout 40 wine "$scr" /a >/dev/null 2>&1 || fail "/a failed or did not return"
    [ $((SECONDS - start)) -le 20 ] || fail "/a did not return at once"
    timeout 120 wine "$scr" /c >/dev/null 2>&1 &
    saver_pid=$!
    # The window exists before it is mapped, and only a mapped one takes the focus.
    found=""
    for _ in $(seq 300); do
      found=$(xdotool search --onlyvisible --name "Tidepool settings" 2>/dev/null | head -1)
      [ -n "$found" ] && break
      sleep 0.2
    done
    [ -n "$found" ] || fail "no settings dialog within 60 s"
    timeout 20 xdotool windowfocus --sync "$found" || fail "the dialog did not take the focus"
    xdotool key Escape
    wait_end 30 || fail "the dialog did not close on Escape"
    echo "/a returned at once; /c showed the settings dialog, which Escape closed"
    ;;
  walk)
    # The Windows folder reader: hidden and system files left out, a folder
    # reached again through a link walked once, any name; placeholders
    # (which Wine cannot make) by their attributes.
    w="$work/walk"
    mkdir -p "$w/sub"
    for f in shown.jpg hidden.jpg system.jpg "sub/été 東京.jpg"; do cp "$fixtures/one/checker.jpg" "$w/$f"; done
    ln -s "$w/sub" "$w/again"
    timeout 30 wine cmd /c "attrib +h $(winpath "$w/hidden.jpg")" >/dev/null 2>&1
    timeout 30 wine cmd /c "attrib +s $(winpath "$w/system.jpg")" >/dev/null 2>&1
    timeout 30 wine "$helper" walk "$(winpath "$w")" >"$work/walk.txt" 2>&1 || { cat "$work/walk.txt"; fail "the reader would open a placeholder"; }
    # The subfolder comes once, under whichever name the walk met first.
    tr -d '\r' <"$work/walk.txt" | sed 's/^again\\/sub\\/' | LC_ALL=C sort >"$work/walk-sorted.txt"
    printf '%s\n' 'shown.jpg' 'sub\été 東京.jpg' | LC_ALL=C sort >"$work/walk-want.txt"
    diff "$work/walk-want.txt" "$work/walk-sorted.txt" || fail "the walk listed other entries"
    echo "walk: $(tr '\n' ';' <"$work/walk-sorted.txt") (hidden, system and the second way in left out)"
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
exit 0
