#!/usr/bin/env bash
# The screenshot smoke: runs KEMU and KEMUMa on a demonstration database in
# a virtual X server with a window manager and takes pictures of their real
# windows, then prints a
# task sheet and the task list report to PDF through the headless driver and
# turns their first pages into pictures. Usage: scripts/smoke.sh BUILD_DIR OUT_DIR
# (BUILD_DIR holds user/KEMU, manager/KEMUMa and tools/; OUT_DIR is made anew).
set -euo pipefail
bin=$(realpath "$1")
out=$2
rm -rf "$out" && mkdir -p "$out"
out=$(realpath "$out")
db="$out/KEMU.qxl"
"$bin/tools/kemu_newdb" "$db" --demo --force
# The programs' settings and log stay inside the smoke's folder.
export XDG_CONFIG_HOME="$out/config" KEMU_LOG_DIR="$out/log"

xvfb-run -a -s "-screen 0 1280x860x24" bash -s "$bin" "$out" "$db" <<'INNER'
set -euo pipefail
bin=$1 out=$2 db=$3
shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }
# A window manager on the display, as on a desktop: it gives a window the
# focus back whenever one of its boxes closes. It runs its start-up command
# once it manages the display.
openbox --startup "touch $out/openbox-ready" > "$out/openbox.log" 2>&1 & wm=$!
timeout 30 sh -c "until [ -e '$out/openbox-ready' ]; do sleep 0.1; done"
# Waits until a window of that title is shown, then gives it time to paint.
await() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" > /dev/null; sleep 2; }

"$bin/user/KEMU" "$db" & kemu=$!
await Login
shot kemu-login
# The first user of the demonstration database, "chief", has a password.
xdotool type --delay 50 kemu
xdotool key Return
await KEMU
shot kemu-own-tasks
kill "$kemu"; wait "$kemu" || true

"$bin/manager/KEMUMa" "$db" & manager=$!
await " KEMU Manager V1.10.09 "
shot kemuma-about
# The other six tabs, clicked in turn: seven tabs share the bar's width.
# Placed inside the window: the window manager's frame moves it on the screen.
eval "$(xdotool search --onlyvisible --name '^ KEMU Manager V1.10.09 $' getwindowgeometry --shell | grep -E '^(WINDOW|WIDTH)=')"
for tab in 1:clients 2:users 3:categories 4:priorities 5:states 6:labels; do
  xdotool mousemove --window "$WINDOW" $((9 + (WIDTH - 18) * (2 * ${tab%%:*} + 1) / 14)) 22 click 1
  sleep 1
  shot "kemuma-${tab#*:}"
done
kill "$manager"; wait "$manager" || true
kill "$wm"; wait "$wm" || true
INNER

# The sheet of the first task and the report of all tasks, as printed.
printf 'login\nview all\nload 1\nprint %s\nreport %s\nclose\n' "$out/task-sheet.pdf" "$out/task-report.pdf" |
  QT_QPA_PLATFORM=offscreen "$bin/tools/kemu_driver" "$db" chief kemu > "$out/driver.txt"
for pdf in task-sheet task-report; do
  pdftoppm -png -r 60 -f 1 -l 1 "$out/$pdf.pdf" "$out/$pdf"
  echo "printed $out/$pdf.pdf"
done
# Each picture and page is there, and none is blank: a window that did not
# paint, or a page printed empty, shows a handful of colours at most.
# (pdftoppm numbers a page with as many digits as the last page needs.)
pages=("$out"/task-sheet-*1.png "$out"/task-report-*1.png)
for f in kemu-login kemu-own-tasks kemuma-about kemuma-clients kemuma-users kemuma-categories \
         kemuma-priorities kemuma-states kemuma-labels; do
  pages+=("$out/$f.png")
done
for png in "${pages[@]}"; do
  [ -s "$png" ] || { echo "smoke: $png is missing or empty" >&2; exit 1; }
  colours=$(convert "$png" -format %k info:)
  ((colours > 16)) || { echo "smoke: $png shows $colours colours: nothing was drawn" >&2; exit 1; }
done
for pdf in task-sheet task-report; do
  [ -s "$out/$pdf.pdf" ] || { echo "smoke: $out/$pdf.pdf is missing or empty" >&2; exit 1; }
done
