#!/usr/bin/env bash
# Installs the build into a throw-away root, and packs it as a .deb, and checks that
# both hold exactly what a Linux desktop needs to list and start the program: the
# executable, a valid menu entry that names it and its icon, and that icon in the
# hicolor theme at the size of its folder.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected="./usr/bin/orvane
./usr/share/applications/com.tallow.desktop.desktop
./usr/share/icons/hicolor/256x256/apps/com.tallow.desktop.png"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
installed="$(cd "$work/root" && find . -type f | sort)"
[ "$installed" = "$expected" ] || fail "cmake --install put in place:
$installed
expected:
$expected"

root="$work/root/usr"
[ -x "$root/bin/orvane" ] || fail "the executable is not executable"
entry="$root/share/applications/com.tallow.desktop.desktop"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing (Debian package desktop-file-utils)"
desktop-file-validate "$entry" || fail "the menu entry does not validate"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec | cut -d' ' -f1)" = orvane ] || fail "Exec= does not start the installed executable: $(key Exec)"
[ "$(key Icon)" = com.tallow.desktop ] || fail "Icon= is not the installed icon's name: $(key Icon)"

# PNG header: width and height are the big-endian words at bytes 16 and 20.
icon="$root/share/icons/hicolor/256x256/apps/com.tallow.desktop.png"
size="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
[ "$size" = 256x256 ] || fail "the icon is $size, not the 256x256 of its folder"

# The package carries the same files under the same paths. Its dependency list is
# dpkg-shlibdeps' work and takes long: left out here.
(cd "$work" && cpack -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb="$(find "$work/pkg" -maxdepth 1 -name '*.deb' | head -n1)"
[ -n "$deb" ] || fail "cpack made no .deb"
packed="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)"
[ "$packed" = "$expected" ] || fail "the .deb holds:
$packed
expected:
$expected"
echo "install layout and package: ok"
