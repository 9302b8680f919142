#!/usr/bin/env bash
# GIMP with its windows, on a virtual display, used through the keyboard as a
# person would: each example is opened, then exported through the plug-in's
# dialog with the choices it proposes for that sprite (Alt+E is the Export
# button); the file must come out byte for byte as it went in. Escape on the
# dialog must write nothing. The sprites are those whose files the writer
# itself would write again as they are (types 7 and 8 may cut their runs
# elsewhere; the batch export tests hold every type to the tool's bytes).
#   interactive-export.sh PLUGIN EXAMPLES_DIR WORK_DIR
set -euo pipefail
plugin=$1 examples=$2 work=$3
title="Export Image as RLE sprite"
sprites=(gem banner coin-16bit-palette coin)

rm -rf "$work"
mkdir -p "$work/profile/plug-ins/file-vantrel" "$work/out"
cp "$plugin" "$work/profile/plug-ins/file-vantrel/"
for data in brushes dynamics gradients palettes patterns tool-presets; do mkdir -p "$work/profile/$data"; done

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"

# One GIMP for all: each interactive export waits for its dialog to be
# answered; the cancelled one fails its call, which is caught.
batch=""
for sprite in "${sprites[@]}" cancelled; do
  source=$examples/${sprite/cancelled/gem}.rle
  batch+="(let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE \"$source\" \"$sprite.rle\")))
                 (layer (aref (cadr (gimp-image-get-layers image)) 0)))
            (catch #f (file-vantrel-save RUN-INTERACTIVE image layer \"$work/out/$sprite.rle\" \"$sprite.rle\"
                                         9 32 3 0)))"
done
GIMP2_DIRECTORY=$work/profile timeout 300 gimp --no-data --no-fonts --no-splash \
  --batch-interpreter plug-in-script-fu-eval -b "(begin $batch (gimp-quit 0))" >"$work/gimp.log" 2>&1 &
gimp=$!
pids+=($gimp)

# Answers the next dialog with the key, once it is there and has the focus.
answer() {
  local window=""
  for _ in $(seq 120); do
    window=$(xdotool search --name "$title" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    echo "the export dialog did not appear; GIMP said:" >&2
    cat "$work/gimp.log" >&2
    exit 1
  fi
  sleep 1  # the dialog builds its widgets after mapping its window
  xdotool windowfocus --sync "$window" key "$1"
  while xdotool search --name "$title" >/dev/null 2>&1; do sleep 0.2; done
}

for sprite in "${sprites[@]}"; do answer alt+e; done
answer Escape
wait "$gimp" || { echo "GIMP failed:" >&2; cat "$work/gimp.log" >&2; exit 1; }

status=0
for sprite in "${sprites[@]}"; do
  if cmp -s "$examples/$sprite.rle" "$work/out/$sprite.rle"; then
    echo "ok: $sprite.rle exported as it was opened"
  else
    echo "FAILED: $sprite.rle exported through the dialog differs from the file opened" >&2
    status=1
  fi
done
if [ -e "$work/out/cancelled.rle" ]; then
  echo "FAILED: the cancelled export wrote a file" >&2
  status=1
else
  echo "ok: a cancelled export writes nothing"
fi
exit $status
