#!/usr/bin/env python3
"""Fails when a source file of a unity build does not compile on its own.

A unity batch compiles its files one after another in one translation unit,
so a file that forgets an include still compiles there whenever an earlier
file of its batch brought the header; the main job's build and a packager's
plain build compile each file alone, and stop at it. This check compiles
every file of the given build's unity batches alone, with its batch's own
command, as far as the compiler's front end (-fsyntax-only).

Done for every file, that is some 30 minutes on two cores: more than the
whole test command may take. So a file's result is kept, in
scripts/self-contained.sums, under a digest of what decides it: the
compiler's version, the batch command's preprocessor and warning options,
the file's bytes and the bytes of every header of the source tree that it
includes, directly or through other headers (every quoted include is
followed, whatever #if stands around it). A file whose digest is kept
compiled alone with those very bytes, so only the others are compiled; the
sums are written anew when every file passed, for the developer to commit
with the change. What the digest leaves out: system headers other than the
compiler's own (a new Qt or GoogleTest with the same compiler is not a new
digest); QXL_SELF_CONTAINED=all in the environment compiles every file.

Usage: check-self-contained.py BUILD_DIR
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUMS = os.path.join(ROOT, "scripts", "self-contained.sums")
INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.M)
# The options that decide what a file's text means to the compiler, and
# which of its diagnostics stop it; optimisation, debug information and
# code generation do not.
KEPT = re.compile(r"^-(D|U|I|isystem|iquote|include|std=|W|pedantic|f(no-)?(exceptions|rtti|char8_t|signed-char))")


def batch_members(batch):
    with open(batch, "rb") as f:
        return [m.decode() for m in INCLUDE.findall(f.read())]


def alone_command(command, batch, member):
    """The batch's command made to compile member alone, checking only."""
    args = shlex.split(command)
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD"):
            pass
        elif a == batch:
            out.append(member)
        else:
            out.append(a)
    return out + ["-fsyntax-only"]


class Closure:
    """The headers of the source tree a file includes, to any depth."""

    def __init__(self):
        self.memo = {}

    def resolve(self, includer, name):
        for base in (os.path.dirname(includer), ROOT):
            path = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(path) and path.startswith(ROOT + os.sep):
                return path
        return None  # a generated or system header

    def of(self, path):
        if path in self.memo:
            return self.memo[path]
        self.memo[path] = set()  # a cycle ends here
        found = set()
        with open(path, "rb") as f:
            for name in INCLUDE.findall(f.read()):
                header = self.resolve(path, name.decode())
                if header:
                    found.add(header)
                    found |= self.of(header)
        self.memo[path] = found
        return found


def compiler_identity(compiler):
    run = subprocess.run([compiler, "--version"], capture_output=True, text=True, check=True)
    return run.stdout.splitlines()[0]


def digest(identity, args, member, closure, build):
    h = hashlib.sha256(identity.encode())
    for a in args[1:]:
        if KEPT.match(a):
            h.update(a.replace(build, "@build").replace(ROOT, "@root").encode() + b"\0")
    for path in [member] + sorted(closure.of(member)):
        h.update(os.path.relpath(path, ROOT).encode() + b"\0")
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def read_sums():
    sums = {}
    if os.path.exists(SUMS):
        with open(SUMS) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    key, path = line.split(maxsplit=1)
                    sums[path.strip()] = key
    return sums


def write_sums(sums):
    lines = ["# Written by scripts/check-self-contained.py: each file of a unity batch\n",
             "# that compiled alone, under the digest of what decided it.\n"]
    lines += [f"{sums[p]} {p}\n" for p in sorted(sums)]
    text = "".join(lines)
    old = open(SUMS).read() if os.path.exists(SUMS) else ""
    if text != old:
        with open(SUMS, "w") as f:
            f.write(text)
        print(f"{os.path.relpath(SUMS, ROOT)} written anew: commit it with the change.")


def main():
    build = os.path.abspath(sys.argv[1])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    closure = Closure()
    identities = {}
    work = []  # (relative path, digest, command, directory)
    for e in entries:
        batch = e["file"]
        if "/Unity/unity_" not in batch:
            continue  # compiled alone by the build itself
        for member in batch_members(batch):
            args = alone_command(e["command"], batch, member)
            if args[0] not in identities:
                identities[args[0]] = compiler_identity(args[0])
            key = digest(identities[args[0]], args, member, closure, build)
            work.append((os.path.relpath(member, ROOT), key, args, e["directory"]))
    if not work:
        sys.exit(f"{build} has no unity batch: nothing was checked")
    kept = read_sums()
    every = os.environ.get("QXL_SELF_CONTAINED") == "all"
    todo = [w for w in work if every or kept.get(w[0]) != w[1]]
    print(f"Files of unity batches: {len(work)}; compiled alone now: {len(todo)}", flush=True)

    def check(w):
        run = subprocess.run(w[2], cwd=w[3], capture_output=True, text=True)
        return w, run.returncode, run.stderr

    jobs = int(os.environ.get("QXL_JOBS", os.cpu_count() or 2))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for w, rc, err in pool.map(check, todo):
            if rc != 0:
                failed.append(w[0])
                print(f"{w[0]} does not compile on its own:\n" + "\n".join(err.splitlines()[:30]), flush=True)
    if failed:
        print("Files that do not compile on their own (a unity batch hid it):")
        print("\n".join("  " + f for f in sorted(failed)))
        sys.exit(1)
    write_sums({w[0]: w[1] for w in work})


if __name__ == "__main__":
    main()
