#!/usr/bin/env bash
# Starts the installer for the media that this script lies on.
# It needs bash: sh drops variables with "." or "@" in their names, which presets may have.

media=$(CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P) || exit 1

# A media without an installer of its own borrows the one that -installerPath names.
home=$media
previous=
for argument in "$@"; do
  [[ $previous == -installerPath ]] && home=$argument
  previous=$argument
done

launcher=$home/installer/bin/conlaunch
if [[ ! -x $launcher ]]; then
  echo "conlaunch: Cannot find the installer: $launcher is missing or not executable." >&2
  exit 1
fi
exec "$launcher" -CDpath "$media" "$@"
