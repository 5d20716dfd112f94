#!/usr/bin/env python3
"""Checks what the plug-ins export: 32-bit x86 ELF objects, the unmangled entry names, every
wrapper of the list under its own name, and the same host interface in every plug-in."""
import re
import subprocess
import sys


def wrapper_names(def_path):
    counts = {}
    with open(def_path) as f:
        for line in f:
            m = (re.match(r"VORN_(?:WRAPPER|DEPARTURE)\(\s*\w+\s*,[^,]+,\s*(\w+)\s*,", line)
                 or re.match(r"VORN_REGISTRATION\(\s*(\w+)\s*,", line))
            if m:
                counts[m.group(1)] = counts.get(m.group(1), 0) + 1
    return counts


def exported(path, demangle):
    args = ["nm", "-D", "--defined-only"] + (["-C"] if demangle else []) + [path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    syms = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            syms.append((parts[1], parts[2]))
    return syms


def main():
    def_path, objects = sys.argv[1], sys.argv[2:]
    failures = []
    if len(objects) < 2:
        failures.append("expected both plug-ins, got %r" % objects)
    expected = wrapper_names(def_path)
    if sum(expected.values()) != 162:
        failures.append("wrapper list has %d rows, not 162" % sum(expected.values()))
    host_sets = {}
    for obj in objects:
        header = subprocess.run(["readelf", "-h", obj], check=True, capture_output=True, text=True).stdout
        if "ELF32" not in header or "Intel 80386" not in header:
            failures.append("%s: not a 32-bit x86 ELF object" % obj)
        raw = dict((name, kind) for kind, name in exported(obj, False))
        for name, kinds in (("VORNPluginMain", "T"), ("PluginEntry", "T"), ("gResolver", "BDG")):
            if raw.get(name, "?") not in kinds:
                failures.append("%s: %s not exported unmangled (%s)" % (obj, name, raw.get(name)))
        demangled = [name for kind, name in exported(obj, True)]
        for name, count in expected.items():
            found = [s for s in demangled if re.match(re.escape(name) + r"\(", s)]
            if len(found) != count:
                failures.append("%s: %s exported %d times, expected %d" % (obj, name, len(found), count))
        if "HCallResolver(char const*)" not in demangled:
            failures.append("%s: HCallResolver(char const*) missing" % obj)
        interface = set(s for s in raw if re.match(r"_Z\d+(VORN|HCall|Graphics|SetClass)", s)
                        or re.match(r"_ZNK16VORNstringStruct", s))
        host_sets[obj] = interface
    sets = list(host_sets.values())
    for obj, s in host_sets.items():
        if sets and s != sets[0]:
            failures.append("%s exports a different host interface: %s" % (obj, sorted(s ^ sets[0])[:10]))
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
