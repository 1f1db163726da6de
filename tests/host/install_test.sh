#!/usr/bin/env bash
# `cmake --install` (what `make install` runs) into a temporary prefix: both programs, a
# valid desktop entry for each identifier whose Exec starts the installed program, and the
# icon set in every hicolor size.
set -euo pipefail
BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
SETTINGS=$BUILD/generated/settings.json
WORK=$(mktemp -d /tmp/vaelo-install.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
setting() { node -e "console.log(require(process.argv[1])[process.argv[2]])" "$SETTINGS" "$1"; }

PREFIX="$WORK/prefix with space"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || fail "install failed: $(tail -5 "$WORK/install.log")"

for pair in "vaelo:$(setting appIdentifier):vaelo" "vaelo-calendar:$(setting calendarIdentifier):vaelo calendar"; do
  IFS=: read -r program identifier name <<<"$pair"
  entry="$PREFIX/share/applications/$identifier.desktop"
  [ -x "$PREFIX/bin/$program" ] || fail "$program is not installed"
  [ -f "$entry" ] || fail "no desktop entry $identifier.desktop"
  desktop-file-validate "$entry" || fail "$identifier.desktop is not a valid desktop entry"
  grep -qx "Name=$name" "$entry" || fail "$identifier.desktop: Name is not \"$name\""
  grep -qx "Icon=$identifier" "$entry" || fail "$identifier.desktop: Icon is not $identifier"
  # Exec names the installed program (quoted: the prefix has a space); it runs.
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec_line" = "\"$PREFIX/bin/$program\"" ] || fail "$identifier.desktop: Exec=$exec_line"
  "$PREFIX/bin/$program" --version | grep -q "0.8.0" || fail "the installed $program does not run"
  for size in 16 22 24 32 48 64 128 256 512; do
    icon="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$identifier.png"
    [ -f "$icon" ] || fail "no ${size}px icon for $identifier"
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}px PNG"
  done
  [ -f "$PREFIX/share/icons/hicolor/scalable/apps/$identifier.svg" ] || fail "no scalable icon for $identifier"
done
echo ok
