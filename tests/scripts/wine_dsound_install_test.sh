#!/usr/bin/env bash
# scripts/wine-dsound-install on made-up prefixes, with a stand-in for Wine's reg.exe: which file
# goes where, what is kept and given back, and that a refused install touches nothing.
set -euo pipefail

root_dir="$(cd "$(dirname "$0")/../.." && pwd)"
install="$root_dir/scripts/wine-dsound-install"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_file() {  # path, content
  [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$1 holds '$(cat "$1" 2>/dev/null)', not '$2'"
}

# The dlls `make wine-dsound` would have built: ELF files.
mkdir -p "$work/built/x86_64" "$work/built/i686"
printf '\177ELF64' >"$work/built/x86_64/dsound.dll"
printf '\177ELF32' >"$work/built/i686/dsound.dll"
export ZAU_WINE_DSOUND_DIR="$work/built"

# Wine's loader as far as the script uses it: reg.exe on a one-value registry (the dsound
# override, in a file), every call logged.
mkdir -p "$work/wine"
cat >"$work/wine/wine" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/reg.log"
case "\$2:\$3" in
  'add:HKCU\Software\zau3d\dsound') printf '%s' "\$7" >"$work/setting-\$5" ;;
  'delete:HKCU\Software\zau3d\dsound') rm -f "$work"/setting-* ;;
  add:*) printf '%s' "\$7" >"$work/override" ;;
  delete:*) rm -f "$work/override" ;;
  query:*)
    [ -f "$work/override" ] || exit 1
    printf 'HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides\n    dsound    REG_SZ    %s\n\n' \
      "\$(cat "$work/override")" ;;
esac
STUB
chmod +x "$work/wine/wine"
export WINE="$work/wine/wine"

make_prefix() {  # folder, arch (win64 or win32)
  mkdir -p "$1/drive_c/windows/system32"
  printf 'wine64' >"$1/drive_c/windows/system32/dsound.dll"
  if [ "$2" = win64 ]; then
    mkdir -p "$1/drive_c/windows/syswow64"
    printf 'wine32' >"$1/drive_c/windows/syswow64/dsound.dll"
    echo 'WINE REGISTRY Version 2' >"$1/system.reg"
  else
    printf 'WINE REGISTRY Version 2\n#arch=win32\n' >"$1/system.reg"
  fi
}

# A 64-bit prefix: each architecture's file where its programs look, Wine's kept once.
p="$work/p64"
make_prefix "$p" win64
: >"$work/reg.log"
bash "$install" "$p" >/dev/null || fail "install into a 64-bit prefix"
bash "$install" "$p" >/dev/null || fail "second install"
expect_file "$p/drive_c/windows/system32/dsound.dll" $'\177ELF64'
expect_file "$p/drive_c/windows/syswow64/dsound.dll" $'\177ELF32'
expect_file "$p/zau-dsound-backup/system32/dsound.dll" wine64
expect_file "$p/zau-dsound-backup/syswow64/dsound.dll" wine32
grep -qx 'reg add HKCU\\Software\\Wine\\DllOverrides /v dsound /d native /f' "$work/reg.log" ||
  fail "no override set: $(cat "$work/reg.log")"

: >"$work/reg.log"
bash "$install" --uninstall "$p" >/dev/null || fail "uninstall"
expect_file "$p/drive_c/windows/system32/dsound.dll" wine64
expect_file "$p/drive_c/windows/syswow64/dsound.dll" wine32
[ ! -e "$p/zau-dsound-backup" ] || fail "backup left after uninstall"
grep -qx 'reg delete HKCU\\Software\\Wine\\DllOverrides /v dsound /f' "$work/reg.log" ||
  fail "override not removed: $(cat "$work/reg.log")"
[ ! -e "$work/override" ] || fail "an override left where there was none"

# An override the prefix had before is given back, not removed.
printf 'native,builtin' >"$work/override"
bash "$install" "$p" >/dev/null || fail "install over an override"
expect_file "$work/override" native
bash "$install" "$p" >/dev/null || fail "second install over an override"
bash "$install" --uninstall "$p" >/dev/null || fail "uninstall over an override"
expect_file "$work/override" 'native,builtin'
rm -f "$work/override"

# Uninstalling where nothing was installed (never, or a second time) leaves the prefix's own
# override and dll alone: one of its own, say a native dll the player put there.
for case in never second; do
  p="$work/own-$case"
  make_prefix "$p" win64
  if [ $case = second ]; then
    bash "$install" "$p" >/dev/null || fail "$case: install"
    bash "$install" --uninstall "$p" >/dev/null || fail "$case: first uninstall"
  fi
  printf 'MZnative' >"$p/drive_c/windows/system32/dsound.dll"
  printf 'native,builtin' >"$work/override"
  : >"$work/reg.log"
  bash "$install" --uninstall "$p" >/dev/null || fail "$case: uninstall with no backup"
  expect_file "$work/override" 'native,builtin'
  expect_file "$p/drive_c/windows/system32/dsound.dll" MZnative
  expect_file "$p/drive_c/windows/syswow64/dsound.dll" wine32
  ! grep -q 'reg \(add\|delete\)' "$work/reg.log" || fail "$case: registry changed: $(cat "$work/reg.log")"
  [ ! -e "$p/zau-dsound-backup" ] || fail "$case: uninstall made a backup"
done
rm -f "$work/override"

# An install cut short before it recorded the override (the dlls copied, the override not yet
# set): the prefix's own stays, the files come back.
p="$work/cut"
make_prefix "$p" win64
bash "$install" "$p" >/dev/null || fail "cut: install"
rm "$p/zau-dsound-backup/override"
printf 'builtin' >"$work/override"
bash "$install" --uninstall "$p" >/dev/null || fail "cut: uninstall"
expect_file "$work/override" builtin
expect_file "$p/drive_c/windows/system32/dsound.dll" wine64
rm -f "$work/override"

# The player's settings: written at install, each only when given, refused before anything is
# touched when not known, removed at uninstall.
p="$work/settings"
make_prefix "$p" win64
bash "$install" --hrtf off --speakers 5.1 "$p" >/dev/null || fail "install with settings"
expect_file "$work/setting-HRTF" off
expect_file "$work/setting-Speakers" 5.1
bash "$install" --speakers headphones "$p" >/dev/null || fail "settings changed"
expect_file "$work/setting-HRTF" off
expect_file "$work/setting-Speakers" headphones
for bad in "--hrtf yes" "--speakers 5.2" "--speakers" "--uninstall --hrtf on"; do
  # shellcheck disable=SC2086
  if out=$(bash "$install" $bad "$p" 2>&1); then fail "accepted $bad"; fi
  [[ "$out" == *"--"* ]] || fail "$bad: said '$out'"
done
expect_file "$work/setting-Speakers" headphones
bash "$install" --uninstall "$p" >/dev/null || fail "uninstall with settings"
[ ! -e "$work/setting-HRTF" ] && [ ! -e "$work/setting-Speakers" ] || fail "settings left"
rm -f "$work/override"

# A 32-bit prefix has only system32, for 32-bit programs.
p="$work/p32"
make_prefix "$p" win32
bash "$install" "$p" >/dev/null || fail "install into a 32-bit prefix"
expect_file "$p/drive_c/windows/system32/dsound.dll" $'\177ELF32'
expect_file "$p/zau-dsound-backup/system32/dsound.dll" wine64

# Refusals say why and leave the prefix as it was.
if out=$(bash "$install" "$work/built" 2>&1); then fail "a folder that is no prefix accepted"; fi
[[ "$out" == *"is not a Wine prefix"* ]] || fail "no prefix: said '$out'"
p="$work/p64b"
make_prefix "$p" win64
rm "$work/built/i686/dsound.dll"
if out=$(bash "$install" "$p" 2>&1); then fail "installed without the 32-bit dll"; fi
[[ "$out" == *"i686/dsound.dll (make wine-dsound)"* ]] || fail "missing dll: said '$out'"
expect_file "$p/drive_c/windows/system32/dsound.dll" wine64
[ ! -e "$p/zau-dsound-backup" ] || fail "a refused install left a backup"

# A dll whose Linux library is not installed: a shared object needing one that is gone.
mkdir -p "$work/lib"
echo 'int gone(void) { return 1; }' >"$work/lib/gone.c"
echo 'int gone(void); int uses(void) { return gone(); }' >"$work/lib/uses.c"
cc -shared -fPIC -o "$work/lib/libzaugone.so" "$work/lib/gone.c"
cc -shared -fPIC -o "$work/lib/uses.so" "$work/lib/uses.c" -L"$work/lib" -lzaugone
rm "$work/lib/libzaugone.so"
cp "$work/lib/uses.so" "$work/built/x86_64/dsound.dll"
printf '\177ELF32' >"$work/built/i686/dsound.dll"
if out=$(bash "$install" "$p" 2>&1); then fail "installed a dll whose library is missing"; fi
[[ "$out" == *"needs libzaugone.so (not installed"* ]] || fail "missing library: said '$out'"
expect_file "$p/drive_c/windows/system32/dsound.dll" wine64

[ $failures -eq 0 ] && echo "wine-dsound-install: all cases pass"
exit $((failures > 0))
