#!/usr/bin/env bash
# Installs the build into a fresh prefix as the README says, checks what a
# user then has, and removes it again the README's way: nothing of it is left,
# not even an empty folder.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for f in bin/tolvane share/man/man1/tolvane.1 share/applications/tolvane-settings.desktop \
         share/tolvane/control.hlp share/xscreensaver/config/tolvane.xml; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done

# Stripped: no symbol table left.
if readelf -S "$prefix/bin/tolvane" | grep -q '\.symtab'; then fail "the installed binary is not stripped"; fi
version="tolvane $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$("$prefix/bin/tolvane" --version)" = "$version" ] ||
  fail "--version of the installed binary: $("$prefix/bin/tolvane" --version), not $version"
desktop="$prefix/share/applications/tolvane-settings.desktop"
grep -qx "Exec=$prefix/bin/tolvane /c" "$desktop" ||
  fail "the desktop entry does not name the installed binary: $(grep ^Exec "$desktop")"

manual="$prefix/share/man/man1/tolvane.1"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual renders with warnings: $warnings"
MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q "EXIT STATUS" || fail "the manual does not render"
xml="$prefix/share/xscreensaver/config/tolvane.xml"
xmllint --noout "$xml" || fail "tolvane.xml is not well-formed XML"
# XScreenSaver's settings refuse a switch that does not begin with a hyphen.
if grep -o '<command arg="[^"]*"' "$xml" | grep -qv 'arg="-'; then
  fail "tolvane.xml has a switch without a hyphen: $(grep '<command' "$xml")"
fi

# Uninstalled, nothing of it is left but the prefix itself, which was there
# before; a file of the user's own stays, and the folders that hold it.
uninstall="$(dirname "$0")/../scripts/uninstall"
"$uninstall" "$build" >/dev/null
[ -d "$prefix" ] || fail "uninstalling removed the prefix itself"
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "uninstalling left: $left"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
touch "$prefix/share/applications/mine.desktop"
"$uninstall" "$build" >/dev/null
left=$(find "$prefix" -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "$prefix/share $prefix/share/applications $prefix/share/applications/mine.desktop " ] ||
  fail "uninstalling beside a file of the user's left: $left"
echo "install: all in place, and all gone again"
