#!/usr/bin/env bash
# The Windows setup under Wine, in a fresh prefix of its own with fixture
# simulators: a silent install puts the files, the Start-menu entries and the
# uninstall key in place and enters the program into every launch list; a
# silent uninstall while an instance runs ends that instance through its quit
# event, takes the program out of the lists and removes what the setup made,
# keeping the user's settings file and log.
# Usage: setup_under_wine.sh SETUP-EXE VERSION
set -euo pipefail
setup="$(realpath "$1")"
version="$2"

fail() {
  echo "setup under Wine: $*" >&2
  exit 1
}

# Waits up to 60 s for a command to succeed.
wait_for() {
  local what="$1"
  shift
  local deadline=$((SECONDS + 60))
  until "$@" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/zelnora-setup.XXXXXX")"
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wine wineboot --init >/dev/null 2>&1
wineserver -w

# Fixture simulators: Flight Simulator X by the registry value its installer
# leaves, Microsoft Flight Simulator 2020 from Steam by its data folder.
wine reg add 'HKLM\Software\Microsoft\Microsoft Games\Flight Simulator\10.0' /v SetupPath /d 'C:\FSX' /reg:32 /f \
  >/dev/null
appdata="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")"
mkdir -p "$appdata/Microsoft Flight Simulator"
lists=("$appdata/Microsoft/FSX/EXE.XML" "$appdata/Microsoft Flight Simulator/EXE.xml")

wine "$setup" /S || fail "the silent setup ended with status $?"

app='Zelnora Ethernet Radios'
folder="$WINEPREFIX/drive_c/Program Files/$app"
windows_folder="C:\\Program Files\\$app"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$app"
for file in ZelnoraEthernetSimConnect.exe README.md SimConnect.cfg Uninstall.exe; do
  [ -f "$folder/$file" ] || fail "no $file in $folder"
done
for link in "$app Settings.lnk" Uninstall.lnk; do
  [ -f "$menu/$link" ] || fail "no Start-menu entry $link in $menu"
done
# The Settings entry runs the installed program with -Settings (the link's
# strings are UTF-16, read here without their zero bytes).
settings_link="$(tr -d '\0' <"$menu/$app Settings.lnk")"
grep -aqF "$windows_folder\ZelnoraEthernetSimConnect.exe" <<<"$settings_link" &&
  grep -aqF -- '-Settings' <<<"$settings_link" || fail "the Settings entry does not run the program with -Settings"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelnoraEthernetRadios'
values="$(wine reg query "$key" /reg:64 | tr -d '\r')" || fail "no uninstall key $key"
for value in "DisplayName    REG_SZ    $app" "DisplayVersion    REG_SZ    $version" \
  "Publisher    REG_SZ    Halvardi Limited" "UninstallString    REG_SZ    \"$windows_folder\\Uninstall.exe\"" \
  "QuietUninstallString    REG_SZ    \"$windows_folder\\Uninstall.exe\" /S"; do
  grep -qFx "    $value" <<<"$values" || fail "the uninstall key lacks '$value':"$'\n'"$values"
done

entry="<Path>$windows_folder\\ZelnoraEthernetSimConnect.exe</Path>"
for list in "${lists[@]}"; do
  [ -f "$list" ] || fail "no launch list $list"
  grep -qF "<Name>$app</Name>" "$list" && grep -qF "$entry" "$list" || fail "$list has no entry $entry:
$(cat "$list")"
done

# An instance that runs until its quit event is set: no simulator answers.
data="$appdata/Halvardi Limited/SimConnect Modules"
ini="$data/$app.ini"
log="$data/$app.log"
[ -f "$ini" ] || fail "the setup's registration run left no settings file $ini"
sed -i 's/^Debug=.*/Debug=1/' "$ini"
# Started as from the Start menu: the dialog alone, which without a display
# says so (in the log too) and ends.
wine start /unix "$menu/$app Settings.lnk"
wait_for "the Settings entry's dialog run" grep -q "SettingsAlone\] The settings dialog cannot be shown here" "$log"
wine "$windows_folder\\ZelnoraEthernetSimConnect.exe" >/dev/null 2>&1 &
instance=$!
wait_for "the instance to take its lock" grep -q "Mutex created" "$log"
tr -d '\r' <"$log" | grep -qE "\] \* File Version: ${version//./\\.}\$" ||
  fail "the installed program's version is not $version"
kill -0 "$instance" 2>/dev/null || fail "the instance ended before the uninstall"

wine "$windows_folder\\Uninstall.exe" /S || fail "the silent uninstaller ended with status $?"
# It goes on from a copy of itself; the prefix is idle once that copy and the
# instance have ended.
timeout 60 wineserver -w || fail "the uninstall or the instance is still running after 60 s"
status=0
wait "$instance" || status=$?
[ "$status" -eq 0 ] || fail "the instance ended with status $status"
grep -q "Closing thread and exiting" "$log" || fail "the instance did not end in order"

[ ! -e "$folder" ] || fail "$folder is left: $(ls -A "$folder")"
[ ! -e "$menu" ] || fail "the Start-menu folder is left: $(ls -A "$menu")"
if wine reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstall key is left"; fi
for list in "${lists[@]}"; do
  [ -f "$list" ] || fail "launch list $list is gone"
  if grep -qF "<Name>$app</Name>" "$list"; then fail "$list still holds the entry"; fi
done
[ -f "$ini" ] && [ -f "$log" ] || fail "the settings file or the log is gone"
echo "setup under Wine: installed, registered, ended the instance, unregistered and uninstalled ${setup##*/}"
