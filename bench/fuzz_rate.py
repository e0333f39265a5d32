#!/usr/bin/python3
"""Executions per second of a libFuzzer harness, timed from outside:

    bench/fuzz_rate.py [--runs N] [--seconds S] [--name fuzz_clipdata]

Each run starts the harness (built by scripts/fuzz.sh into build-fuzz/, or
$PAVLON_FUZZ_DIR) on a fresh corpus folder seeded from fuzz/corpus/NAME,
for S seconds; the rate is the executions the harness reports at its end
divided by the wall time of the process. Medians (and min/max) of N runs.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def one_run(binary, seeds, seconds):
    corpus = tempfile.mkdtemp(prefix="pavlon-fuzz-rate-")
    try:
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=1",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        start = time.monotonic()
        r = subprocess.run([binary, "-max_total_time=%d" % seconds, "-max_len=65536", "-timeout=20",
                            "-rss_limit_mb=2048", "-print_final_stats=1", corpus, seeds],
                           cwd=corpus, env=env, capture_output=True, timeout=seconds + 120)
        wall = time.monotonic() - start
        if r.returncode != 0:
            raise SystemExit("the harness failed (%d):\n%s" % (r.returncode, r.stderr.decode(errors="replace")[-3000:]))
        executed = int(re.search(rb"stat::number_of_executed_units:\s*(\d+)", r.stderr).group(1))
        return executed, wall
    finally:
        shutil.rmtree(corpus, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--name", default="fuzz_clipdata")
    args = parser.parse_args()
    build = os.environ.get("PAVLON_FUZZ_DIR", os.path.join(ROOT, "build-fuzz"))
    binary = os.path.join(build, "fuzz", args.name)
    if not os.path.exists(binary):
        raise SystemExit("%s is missing: run scripts/fuzz.sh 1 %s first" % (binary, args.name))
    seeds = os.path.join(ROOT, "fuzz", "corpus", args.name)
    rates = []
    for _ in range(args.runs):
        executed, wall = one_run(binary, seeds, args.seconds)
        rates.append(executed / wall)
        print("run: %d executions in %.1f s = %.0f/s" % (executed, wall, rates[-1]), flush=True)
    print("%s: median %.0f executions/s (min %.0f, max %.0f) over %d runs of %d s" %
          (args.name, statistics.median(rates), min(rates), max(rates), args.runs, args.seconds))


if __name__ == "__main__":
    main()
