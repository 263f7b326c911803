#!/usr/bin/env python3
"""Every translation key that the user interface's code passes as a literal has English text in
the core's built-in table, so no view shows a bare key.

  check_translation_keys.py UI_SOURCE_DIR TABLE_SOURCE

The keys are the literals given to translate(...), to the dialog buttons, the counting-down
buttons and the message-box content; keys that reach the views at run time (the core's answers,
the callers' titles) are the callers' concern.
"""

import os
import re
import sys

LITERAL = r'(?:QStringLiteral\()?"((?:[^"\\]|\\.)+)"'
FORMS = [
    re.compile(r"\btranslate\(\s*" + LITERAL),
    re.compile(r"\btranslate\(\s*\w+\.value_or\(\s*" + LITERAL),
    re.compile(r"\bdialogButton\(\s*[^,()]+,\s*" + LITERAL),
    re.compile(r"\bCountDownButton\(\s*[^,()]+,\s*" + LITERAL),
    re.compile(r"\bmsgboxContent\(\s*[^,()]+,\s*[^,()]+,\s*" + LITERAL + r"\)?,\s*" + LITERAL),
]


def english_keys(table_source):
    text = open(table_source, encoding="utf-8").read()
    match = re.search(r'kEnglish = R"TABLE\((.*?)\)TABLE"', text, re.S)
    if not match:
        raise SystemExit(f"{table_source}: no English table found")
    return {line.split("\t", 1)[0] for line in match.group(1).splitlines() if "\t" in line}


def ui_keys(source_dir):
    keys = {}
    for root, _, files in os.walk(source_dir):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            text = open(path, encoding="utf-8").read()
            for form in FORMS:
                for match in form.finditer(text):
                    for key in match.groups():
                        if key:
                            keys.setdefault(key, f"{path}:{text.count(chr(10), 0, match.start()) + 1}")
    return keys


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    known = english_keys(sys.argv[2])
    found = ui_keys(sys.argv[1])
    if not found:
        print("no translation keys found in the user interface's code")
        sys.exit(1)
    missing = sorted(key for key in found if key not in known)
    for key in missing:
        print(f"{found[key]}: translation key without English text: {key!r}")
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
