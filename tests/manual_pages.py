"""The manual pages as man shows them at MANWIDTH=80: no warning from man or groff, no line
wider than 80 columns (a Chinese character takes two), and in the Chinese page no space where
two source lines of Chinese text join.

    python3 tests/manual_pages.py          (LOCPATH names the tests' locales, for zh_CN.UTF-8)
"""

import os
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = [(os.path.join(HERE, "../man/matmul.1"), "C.UTF-8"),
         (os.path.join(HERE, "../man/zh_CN/matmul.1"), "zh_CN.UTF-8")]


def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def is_cjk(character):
    return unicodedata.east_asian_width(character) in "WF"


def main():
    failures = []
    for page, locale in PAGES:
        env = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MAN_KEEP_FORMATTING="")
        shown = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True,
                               text=True)
        name = os.path.relpath(page, os.path.join(HERE, ".."))
        if shown.returncode != 0 or shown.stderr.strip():
            failures.append("%s: man says: %s" % (name, shown.stderr.strip()))
        text = subprocess.run(["col", "-b"], input=shown.stdout, capture_output=True,
                              text=True).stdout
        for number, line in enumerate(text.splitlines(), 1):
            if columns(line) > 80:
                failures.append("%s: shown line %d is %d columns: %s" % (name, number, columns(line), line))
            if "zh_CN" in page:
                for at in range(1, len(line) - 1):
                    if line[at] == " " and is_cjk(line[at - 1]) and is_cjk(line[at + 1]):
                        failures.append("%s: shown line %d has a space between Chinese: %s" %
                                        (name, number, line.strip()))
                        break
    for failure in failures:
        print(failure)
    print("manual_pages: %d passed, %d failed" % (len(PAGES) if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
