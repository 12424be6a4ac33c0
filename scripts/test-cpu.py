#!/usr/bin/env python3
"""CPU time of each test of a build, as CTest would run it.

    scripts/test-cpu.py BUILD_DIR [-j N] [-R REGEX] [--top N] [--tsv FILE]

Runs the tests CTest lists for BUILD_DIR (their commands, environments and working folders), N at a time,
and reads the user and system CPU time of each from wait4(): the test process and every process it waited
for (peers, children, shells). Prints the executables (the shards of one added up) by CPU time, then the
totals. Under Wine the server (wineserver) is no child of a test: its time is not counted here.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def tests_of(build_dir, regex):
    out = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
    for test in json.loads(out)["tests"]:
        if regex and not re.search(regex, test["name"]):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(os.environ)
        for item in props.get("ENVIRONMENT", []):
            key, _, value = item.partition("=")
            env[key] = value
        yield test["name"], test["command"], env, props.get("WORKING_DIRECTORY", build_dir)


def run(test):
    name, command, env, cwd = test
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(command, env=env, cwd=cwd, stdout=null, stderr=null, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    return name, usage.ru_utime, usage.ru_stime, time.monotonic() - start, proc.returncode


def executable_of(name):
    # test_dbf.3 -> test_dbf; fuzz targets keep their names
    return re.sub(r"\.\d+$", "", name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("-j", type=int, default=3)
    parser.add_argument("-R", dest="regex")
    parser.add_argument("--top", type=int, default=20)
    parser.add_argument("--tsv", help="writes every test's figures to this file")
    args = parser.parse_args()

    tests = list(tests_of(args.build_dir, args.regex))
    with ThreadPoolExecutor(max_workers=args.j) as pool:
        results = list(pool.map(run, tests))
    if args.tsv:
        with open(args.tsv, "w") as out:
            out.write("test\tuser_s\tsystem_s\twall_s\texit\n")
            for name, user, system, wall, code in results:
                out.write(f"{name}\t{user:.2f}\t{system:.2f}\t{wall:.2f}\t{code}\n")
    by_exe = {}
    for name, user, system, wall, code in results:
        entry = by_exe.setdefault(executable_of(name), [0.0, 0.0, 0.0, 0])
        entry[0] += user
        entry[1] += system
        entry[2] = max(entry[2], wall)
        entry[3] += code != 0
    rows = sorted(by_exe.items(), key=lambda kv: -(kv[1][0] + kv[1][1]))
    print(f"{'executable':40} {'user s':>9} {'system s':>9} {'total s':>9} {'longest wall s':>15} failed")
    for exe, (user, system, wall, failed) in rows[:args.top]:
        print(f"{exe:40} {user:9.1f} {system:9.1f} {user + system:9.1f} {wall:15.1f} {failed}")
    user = sum(r[1] for r in results)
    system = sum(r[2] for r in results)
    print(f"{'all ' + str(len(results)) + ' tests':40} {user:9.1f} {system:9.1f} {user + system:9.1f}")
    return 1 if any(r[4] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
