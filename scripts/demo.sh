#!/usr/bin/env bash
# The demo: writes a small base directory under build/demo, starts the engine on it,
# lets it run for some frames and quits.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVEX_BUILD:-$root/build}"
demo="$build/demo"
program="$build/halvex"

if [ ! -x "$program" ]; then
  echo "demo: $program is missing; build it first (make demo does)" >&2
  exit 1
fi

mkdir -p "$demo/base" "$demo/home"
cat > "$demo/base/default.cfg" <<'CFG'
// Defaults of the demo base.
seta com_maxfps 125
set demo_loaded 1
CFG
cat > "$demo/base/autoexec_sp.cfg" <<'CFG'
// Run after the user's configuration.
echo "demo: autoexec_sp.cfg ran"
CFG

# "wait 100" holds the rest of the command buffer for about 50 frames (the buffer runs
# twice a frame), then "quit" ends the program with status 0.
exec "$program" +set fs_basepath "$demo" +set fs_homepath "$demo/home" +set developer 1 \
  +set com_bootlogo 0 +wait 100 +echo "demo: frames ran, quitting" +quit
