#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's set-up section holds two commands, the app's and the tests'; each is a script of
# the repository that runs with bash alone (no make), and CI (.ci/run) runs exactly the second.
#   check-setup-commands.sh <source-dir>
set -euo pipefail
cd "$1"
fail() { echo "check-setup-commands.sh: $*" >&2; exit 1; }

mapfile -t commands < <(awk '/^## Set up/ { inside = 1; next } /^## / { inside = 0 }
                             inside && /^    [^ ]/ { sub(/^    /, ""); print }' README.md)
[ ${#commands[@]} -eq 2 ] || fail "the set-up section has ${#commands[@]} commands, not 2: ${commands[*]}"
for command in "${commands[@]}"; do
  case $command in
    ./scripts/*) ;;
    *) fail "\"$command\" is not a script of the repository" ;;
  esac
  [ -x "${command%% *}" ] || fail "${command%% *} is not an executable file"
  head -1 "${command%% *}" | grep -qxF '#!/usr/bin/env bash' || fail "${command%% *} is not a bash script"
  ! grep -qE '(^|[;&|] *)make( |$)' "${command%% *}" || fail "${command%% *} runs make"
done
ci=$(grep -vE '^(#|set |cd |$)' .ci/run)
[ "$ci" = "exec ${commands[1]}" ] || fail ".ci/run runs \"$ci\", not the README's \"${commands[1]}\""
echo "set-up commands: ${commands[*]}"
