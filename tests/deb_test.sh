#!/usr/bin/env bash
# Builds the Debian package as the README says, installs it into a fresh
# Debian 12 root with apt, runs what it installed there, and purges it again,
# after which the root must hold no file it did not hold before. Without
# root (no chroot) it checks the unpacked package instead.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
fail() { echo "deb: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-deb-test.XXXXXX")
root="$work/root"
cleanup() {
  for m in "$root/dev" "$root/proc"; do mountpoint -q "$m" 2>/dev/null && umount -l "$m"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# A few jobs: the other tests run beside this one.
TOLVANE_JOBS=4 "$top/scripts/deb" "$work/out"
deb=$(ls "$work"/out/tolvane_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)

# What the package holds, and where.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/tolvane /usr/share/man/man1/tolvane.1.gz /usr/share/tolvane/control.hlp \
         /usr/share/applications/tolvane-settings.desktop /usr/share/xscreensaver/config/tolvane.xml; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libpng16-16 libx11-6 libxrandr2 libwayland-client0 libxkbcommon0; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends does not name $lib: $depends"
done

# The pile the build's own binary draws, to hold the installed one against.
mkdir "$work/expected"
cp "$top/demo/pile.script" "$work/expected/"
(cd "$work/expected" && env -i TOLVANE_WINDIR=. TOLVANE_SCRIPT=pile.script "$build/tolvane" /s) ||
  fail "the build's own binary did not draw a pile"

# What a user sees of the installed binary. run_in runs a command in the
# place's /tmp with an empty environment, /usr/bin/tolvane being the
# installed binary; PLACE/tmp is that folder from here.
check_installed() {
  local v status=0 err
  v=$(run_in /usr/bin/tolvane --version) || fail "tolvane --version failed"
  [ "$v" = "tolvane $version" ] || fail "--version says '$v', the package is $version"
  err=$(run_in /usr/bin/tolvane /s 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "tolvane /s without a display exited $status, not 2: $err"
  [[ "$err" == "tolvane: no display found"* ]] || fail "tolvane /s without a display said: $err"
  grep -qx "Exec=/usr/bin/tolvane /c" "$place/usr/share/applications/tolvane-settings.desktop" ||
    fail "the desktop entry does not run /usr/bin/tolvane"

  cp "$top/demo/pile.script" "$place/tmp/"
  run_in env TOLVANE_WINDIR=. TOLVANE_SCRIPT=pile.script /usr/bin/tolvane /s ||
    fail "the installed binary did not draw a pile"
  # Pixel for pixel the pile the build draws.
  local diff
  diff=$(compare -metric AE "$work/expected/pile.png" "$place/tmp/pile.png" null: 2>&1) || true
  [ "$diff" = "0" ] || fail "the installed binary's pile differs from the build's in $diff pixels"

  # The settings' help comes from the installed data: F1 in the password
  # dialog opens the help window.
  printf 'key Alt+P\nkey Alt+S\nkey F1\ndump help.txt\n' >"$place/tmp/help.script"
  run_in env TOLVANE_WINDIR=. TOLVANE_SCRIPT=help.script /usr/bin/tolvane /c 2>/dev/null || true
  grep -q "TolvaneHelp" "$place/tmp/help.txt" ||
    fail "F1 opened no help from /usr/share/tolvane: $(cat "$place/tmp/help.txt")"
  rm -rf "${place:?}"/tmp/*
}

if [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null; then
  # A fresh root for every run, unpacked from one made by debootstrap and
  # kept outside the checkout.
  cache=/var/cache/tolvane
  mkdir -p "$cache"
  tarball="$cache/debian-12-minbase.tar"
  mirror=$(sed -n 's/^URIs: *\([^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  mirror=${mirror:-http://deb.debian.org/debian}
  (
    flock 9
    if [ ! -s "$tarball" ]; then
      echo "deb: making a Debian 12 root with debootstrap from $mirror, kept in $tarball" >&2
      fresh="$work/fresh"
      timeout 900 debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap failed or took over 15 minutes"; }
      tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
      rm -rf --one-file-system "$fresh"
    fi
  ) 9>"$cache/debian-12-minbase.lock"
  mkdir "$root"
  tar -C "$root" -xf "$tarball"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount --bind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  place=$root
  run_in() { env -i PATH=/usr/bin:/bin /usr/sbin/chroot "$root" /bin/sh -c 'cd /tmp && exec "$@"' sh "$@"; }
  apt_in() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      timeout 300 /usr/sbin/chroot "$root" apt-get -q -o APT::Sandbox::User=root "$@" >>"$work/apt.log" 2>&1 ||
      { tail "$work/apt.log" >&2; fail "apt-get $* failed in the root, or took over 5 minutes"; }
  }
  # Every path of the root but apt's, dpkg's and the logs' own records.
  paths() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run \
       -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/cache -o -path ./var/log \) -prune \
       -o -print) | sort
  }
  apt_in update
  paths >"$work/before"
  cp "$deb" "$root/tmp/"
  apt_in install -y "/tmp/$(basename "$deb")"
  rm "$root/tmp/$(basename "$deb")"
  check_installed
  apt_in purge -y --autoremove tolvane
  if chroot "$root" dpkg-query -W tolvane >/dev/null 2>&1; then fail "dpkg still knows tolvane after the purge"; fi
  paths >"$work/after"
  left=$(comm -3 "$work/before" "$work/after")
  [ -z "$left" ] || fail "the root after apt purge differs from before the install:
$left"
  where="installed into a fresh Debian 12 root with apt, ran there and was purged to nothing"
else
  place="$work/tree"
  dpkg-deb -x "$deb" "$place"
  mkdir "$place/tmp"
  run_in() { (cd "$place/tmp" && env -i PATH=/usr/bin:/bin "${@/#\/usr\/bin\/tolvane/$place/usr/bin/tolvane}"); }
  check_installed
  where="unpacked (not root, so no fresh root) and ran from the unpacked tree"
fi

echo "deb: $(basename "$deb") $where"
