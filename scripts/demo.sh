#!/usr/bin/env bash
# The demo: writes a small base directory under build/demo and starts the engine on its main
# menu: on a display for the player to click into the level, else scripted on a virtual one.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVEX_BUILD:-$root/build}"
demo="$build/demo"
program="$build/halvex"

if [ ! -x "$program" ]; then
  echo "demo: $program is missing; build it first (make demo does)" >&2
  exit 1
fi

generator="$build/tests/halvex_demo_base"
module="$build/gamemodules/full/vdgameppc.so"
for f in "$generator" "$module"; do
  if [ ! -e "$f" ]; then
    echo "demo: $f is missing; build it first (make demo does)" >&2
    exit 1
  fi
done

# The base: the demo level and configuration from the fixture builders, and the test game
# module in the game's own directory, the loader's first place, so no failed tries are printed.
# The base is made anew each time; the home, with the player's settings, binds and saves, stays.
rm -rf "$demo/base"
mkdir -p "$demo/home"
"$generator" "$demo/base"
cp "$module" "$demo/base/"

# On a display of its own the engine opens with the demo's film, since the command line only
# sets variables (a key skips it), and waits on the main menu for the player, whose click on
# "Start" runs "map demo" and enters the level; the window's close box or "quit" at the console
# ends it. The console is quiet ("developer 0"); the script's own
# arguments go to the engine after its own, so "+set developer 1" brings the developer's
# messages back.
common=(+set fs_basepath "$demo" +set fs_homepath "$demo/home" +set developer 0 "$@")
if [ -n "${DISPLAY:-}" ]; then
  echo "demo: a key skips the opening film; click Start on the main menu to enter the demo level;" \
    "Shift+Escape opens the console"
  exec "$program" "${common[@]}"
fi

# Without a display it runs on a virtual one, scripted, and with no sound card it mixes into
# SDL's dummy audio device: after about 50 frames ("wait 100": the buffer runs twice a frame) it
# runs the menu button's command, "map demo", which spawns the level with the game module, and
# the local client connects to it; "music demo" starts the level's dynamic music (explore, then
# action on request), "play" sounds the demo's chime, "clientinfo" shows the client in the level
# ("state: 7"), "snd_restart" restarts the sound system and reloads the ambient sets, and after
# the chime has played "quit" ends the program with status 0.
exec xvfb-run -a -s "-screen 0 1024x768x24" env LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
  "$program" "${common[@]}" \
  +wait 100 +echo "demo: the main menu is up, its button runs map demo" \
  +map demo +wait 100 +music demo +play sound/demo/chime +clientinfo +wait 100 +s_dynamic action \
  +wait 100 +soundinfo +snd_restart +wait 20 +soundinfo \
  +echo "demo: frames ran, quitting" +quit
