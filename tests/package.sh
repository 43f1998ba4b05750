#!/usr/bin/env bash
# The Debian package: its fields (Package, Version, a Depends line from the
# libraries the program uses), its files, and, unpacked into a folder of its
# own, a program that says its version and a manual page that man reads.
# Nothing is installed on the machine. Usage: package.sh BUILD-DIR [DEB]
# (without DEB, one is made from BUILD-DIR with cpack in a temporary folder).
set -u
build=$1
deb=${2:-}
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing"; exit 77; }
work=$(mktemp -d /tmp/kel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -z "$deb" ]; then
  command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps is missing"; exit 77; }
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null || { echo "FAIL cpack"; exit 1; }
  deb=$(ls "$work"/out/*.deb)
fi
# The version is the project's, as CMake's project() gives it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" == kel ] && ok "Package: kel" || fail "Package: $(field Package)"
[ "$(field Version)" == "$version" ] && ok "Version: $version" || fail "Version: $(field Version), not $version"
depends=$(field Depends)
# The formats' libraries, loaded as the program runs, are named by the build;
# ncursesw where the program loads it (it may be linked in from its archive).
libraries="libc6 zlib1g libbz2-1.0 liblzma5 libzstd1"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/kel >"$work/kel" 2>/dev/null
if readelf -d "$work/kel" 2>/dev/null | grep -q 'NEEDED.*libncursesw'; then libraries="$libraries libncursesw6"; fi
for library in $libraries; do
  grep -q "\b$library\b" <<<"$depends" && ok "Depends on $library" || fail "Depends: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/kel ./usr/share/man/man1/kel.1.gz ./usr/share/doc/kel/README.md; do
  grep -qx -- "$file" <<<"$contents" && ok "holds $file" || fail "does not hold $file"
done

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
said=$("$work/root/usr/bin/kel" --version)
[ "$said" == "kel version $version" ] && ok "--version: $said" || fail "--version: $said"
if command -v man >/dev/null; then
  page=$(MANPAGER=cat MANWIDTH=80 man -l "$work/root/usr/share/man/man1/kel.1.gz" 2>&1)
  grep -q "kel - " <<<"$page" && grep -q "no-remember" <<<"$page" && ok "man -l reads the manual page" ||
    fail "man -l: $(head -3 <<<"$page")"
else
  echo "     (man is missing: the manual page is not read)"
fi
exit $((failures > 0))
