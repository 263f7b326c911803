#!/usr/bin/env python3
"""Checks of the built binaries.

  check_binaries.py exports CORE_LIBRARY OPERATIONS_TABLE
      The core exports exactly the table's wire_* functions, and the support symbols.
  check_binaries.py needed APP_LIBRARY
      The App library does not link the core (readelf -d names no core library).
"""

import subprocess
import sys

SUPPORT = ["new_uint_8_list_0", "new_StringList_0", "new_int_32_list_0", "free_WireSyncReturn",
           "store_quillmar_post_fn", "session_get_rgba", "qm_native_ui_invoke"]


def table_symbols(path):
    names = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            names.add("wire_" + line.split("\t")[0])
    return names


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    return {parts[-1] for parts in (line.split() for line in out.splitlines()) if len(parts) >= 3}


def check_exports(library, table):
    symbols = exported(library)
    wires = {s for s in symbols if s.startswith("wire_")}
    expected = table_symbols(table)
    ok = True
    if len(expected) != 285:
        print(f"the table holds {len(expected)} operations, not 285")
        ok = False
    for name in sorted(expected - wires):
        print(f"missing export: {name}")
        ok = False
    for name in sorted(wires - expected):
        print(f"export not in the table: {name}")
        ok = False
    for name in SUPPORT:
        if name not in symbols:
            print(f"missing support symbol: {name}")
            ok = False
    return ok


def check_needed(library):
    out = subprocess.run(["readelf", "-d", library], check=True, capture_output=True, text=True).stdout
    needed = [line for line in out.splitlines() if "(NEEDED)" in line]
    if not needed:
        print("readelf shows no NEEDED entries at all")
        return False
    bad = [line for line in needed if "quillmar_core" in line]
    for line in bad:
        print(f"the App links the core: {line.strip()}")
    return not bad


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "exports":
        ok = check_exports(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "needed":
        ok = check_needed(sys.argv[2])
    else:
        raise SystemExit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
