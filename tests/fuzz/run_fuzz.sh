#!/usr/bin/env bash
# Runs one of the plug-in's fuzz targets for a bounded time, from seeds of
# what hosts really send, and fails on the first fault it finds:
#   run_fuzz.sh TARGET FUZZER WORK_DIR SECONDS
# TARGET is state, parse, process or message; FUZZER the built target. Inputs found
# along the way are kept in WORK_DIR/TARGET/corpus for the next run; a fault
# leaves its input in WORK_DIR/TARGET and prints its bytes.
set -euo pipefail
target=$1 fuzzer=$2 work=$3 seconds=$4

if [ ! -x "$fuzzer" ]; then
  echo "FAIL: $fuzzer was not built: the fuzz targets need clang++ with" \
       "libFuzzer (apt-get install clang libclang-rt-14-dev), found when" \
       "configuring" >&2
  exit 1
fi
fuzzer=$(realpath "$fuzzer")
dir=$work/$target
mkdir -p "$dir/corpus" "$dir/seeds"
python3 - "$target" "$dir/seeds" <<'PY'
import struct, sys
target, seeds = sys.argv[1], sys.argv[2]
def state(version, *values):
    return b"QRVL" + struct.pack("<II", version, 8 * len(values)) + struct.pack(
        "<%dd" % len(values), *values)
steps = [100.0, 0.0] * 8
if target == "state":
    found = {"first": state(1, 4.0, 50.0, 0.0),
             "second": state(2, 7.5, 25.0, 1.0, 1.0, 12.0),
             "third": state(3, 7.5, 25.0, 1.0, 1.0, 12.0, 3.0, 35.0, 90.0,
                            270.0, 0.0),
             "current": state(4, 7.5, 25.0, 1.0, 1.0, 12.0, 3.0, 35.0, 90.0,
                              270.0, 50.0, *steps, 0.0),
             "current-ends": state(4, 20.0, 100.0, 0.0, 0.0, 0.0, 6.0, 100.0,
                                   180.0, 360.0, 90.0, *([0.0] * 16), 20.0),
             "swing-gate": state(4, 0.5, 100.0, 0.0, 1.0, 0.0, 6.0, 5.0, 0.0,
                                 0.0, 66.7, *steps, 18.0),
             "no-such-preset": state(4, 4.0, 50.0, 0.0, 0.0, 8.0, 0.0, 0.0,
                                     0.0, 0.0, 10.0, *([100.0] * 16), 21.0)}
elif target == "parse":
    texts = [(0, "4.25 Hz"), (1, "12.75 %"), (2, "On"), (4, "1/8 dotted"),
             (4, "1/16t"), (5, "-6.0 dB"), (6, "Ramp Up"), (6, "random"),
             (7, "35 %"), (7, "35%"), (8, "90\u00b0"), (8, "90"),
             (9, "270 deg"), (10, "Auto-Pan"), (10, "chopper 1/16"),
             (11, "45\u00b0"), (6, "Pattern"), (12, "66.7 %"), (12, "35"),
             (13, "100 %"), (28, "0")]
    found = {str(i): bytes([p]) + t.encode("utf-16-le")
             for i, (p, t) in enumerate(texts)}
elif target == "message":
    # Id (0: values, 1: state loaded), attribute, audio and preset flags,
    # the preset, then the values as the plug-in sends them.
    values = struct.pack("<26d", 6.99, 80.0, 0.0, 1.0, 13.0, 3.0, 35.0, 90.0,
                         270.0, 62.5, *steps)
    found = {"values": bytes([0, 32, 0]) + values,
             "loaded": bytes([1, 32, 9]) + values,
             "while audio runs": bytes([0, 40, 3]) + values,
             "no preset": bytes([0, 0, 0]) + values,
             "no such preset": bytes([1, 32, 21]) + values,
             "short": bytes([1, 32, 0]) + values[:64]}
else:
    found = {"zeros": bytes(256), "ones": bytes([0xFF]) * 256,
             "ramp": bytes(range(256)) * 2}
for name, data in found.items():
    with open(f"{seeds}/{name}", "wb") as f:
        f.write(data)
PY
cd "$dir"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 corpus seeds 2>fuzz.log && status=0 || status=$?
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added)' fuzz.log || true
if [ "$status" -ne 0 ]; then
  tail -n 60 fuzz.log >&2
  for crash in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-*; do
    [ -e "$crash" ] && { echo "input: $crash" >&2; od -A d -t x1 "$crash" | head -20 >&2; }
  done
  echo "FAIL: the $target fuzz target found a fault" >&2
  exit 1
fi
echo "ok: $target, ${seconds} s"
