"""The manual pages as man shows them at MANWIDTH=80, in each locale a reader may have: the
English page in C (which man formats for ascii), C.UTF-8 and zh_CN.UTF-8, the Chinese page in
the two UTF-8 locales. Each must show without a warning from man or groff, with no line wider
than 80 columns (a Chinese character takes two) and no line inside a paragraph shorter than
40, half of them (groff breaks Chinese text only where the source gives it a break point, \:);
in C with no byte beyond ASCII, in a UTF-8 locale with the dialogue's Chinese texts, and in the
Chinese page with no space where two source lines of Chinese text join. Each page's example is run, and matmul must write what the
page says it writes.

    python3 tests/manual_pages.py   (LOCPATH names the tests' locales, for zh_CN.UTF-8;
                                     MATMUL_PROGRAM names matmul, by default ../matmul from
                                     the folder it runs in, as ctest runs it in build/*/tests)
"""

import os
import re
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ENGLISH = os.path.join(HERE, "../man/matmul.1")
CHINESE = os.path.join(HERE, "../man/zh_CN/matmul.1")
SHOWN = [(ENGLISH, "C"), (ENGLISH, "C.UTF-8"), (ENGLISH, "zh_CN.UTF-8"),
         (CHINESE, "C.UTF-8"), (CHINESE, "zh_CN.UTF-8")]
FIRST_QUESTION = "请输入矩阵A行数："
MATMUL = os.environ.get("MATMUL_PROGRAM", os.path.join(os.getcwd(), "../matmul"))


def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def is_cjk(character):
    return unicodedata.east_asian_width(character) in "WF"


def name_of(page):
    return os.path.relpath(page, os.path.join(HERE, ".."))


def example_lines(page):
    """The lines of the page's examples (.EX to .EE) as man shows them, which stand as written."""
    lines, inside = set(), False
    for line in open(page, encoding="utf-8").read().splitlines():
        if line.startswith(".EX"):
            inside = True
        elif line.startswith(".EE"):
            inside = False
        elif inside:
            shown = re.sub(r"\\f[BIPR]", "", line).replace("\\-", "-").replace("\\(aq", "'")
            lines.add(shown.replace("\\e", "\\").strip())
    return lines


def indent(line):
    return len(line) - len(line.lstrip(" "))


def short_lines(page, lines):
    """The lines inside a paragraph, followed by one more of it at the same indent, whose text
    is shorter than half the 80 columns: groff found no break point further on."""
    examples = example_lines(page)
    return [(number, line) for number, (line, after) in enumerate(zip(lines, lines[1:]), 1)
            if line.strip() and after.strip() and indent(after) == indent(line) and
            columns(line.strip()) < 40 and line.strip() not in examples]


def shown_failures(page, locale):
    """What is wrong with the page as man shows it in the locale."""
    failures = []
    where = "%s in %s" % (name_of(page), locale)
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="80", MAN_KEEP_FORMATTING="")
    shown = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True)
    if shown.returncode != 0 or shown.stderr.strip():
        failures.append("%s: man says: %s" % (where, shown.stderr.decode(errors="replace").strip()))
    if locale == "C" and any(byte >= 0x80 for byte in shown.stdout):
        failures.append("%s: bytes beyond ASCII" % where)
    text = subprocess.run(["col", "-b"], input=shown.stdout, capture_output=True,
                          env=env).stdout.decode("utf-8", errors="replace")
    if locale != "C" and FIRST_QUESTION not in text:
        failures.append("%s: the first question is not shown" % where)
    for number, line in short_lines(page, text.expandtabs().splitlines()):
        failures.append("%s: shown line %d is %d columns inside a paragraph: %s" %
                        (where, number, columns(line.strip()), line.strip()))
    for number, line in enumerate(text.splitlines(), 1):
        if columns(line) > 80:
            failures.append("%s: shown line %d is %d columns: %s" % (where, number, columns(line), line))
        if page == CHINESE:
            for at in range(1, len(line) - 1):
                if line[at] == " " and is_cjk(line[at - 1]) and is_cjk(line[at + 1]):
                    failures.append("%s: shown line %d has a space between Chinese: %s" %
                                    (where, number, line.strip()))
                    break
    return failures


def example_failures(page):
    """The page's example: the input its printf line makes, and what matmul writes of it, which
    stands in the page from the first question to the end of that example."""
    source = open(page, encoding="utf-8").read()
    examples = re.split(r"^\.SH (?:EXAMPLES|示例)$", source, flags=re.M)[1]
    printf = re.search(r"^\$ printf \\\(aq(.*)\\\(aq > in\.txt$", examples, flags=re.M)
    written = re.search(r"^(%s\n.*?)^\.EE$" % FIRST_QUESTION, examples, flags=re.M | re.S)
    if not printf or not written:
        return ["%s: the example's input or output is not found" % name_of(page)]
    given = printf.group(1).replace("\\en", "\n").encode()
    if not os.access(MATMUL, os.X_OK):
        return ["%s: matmul is not at %s (MATMUL_PROGRAM names it)" % (name_of(page), MATMUL)]
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    env.update({name: os.environ[name] for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
                if name in os.environ})
    run = subprocess.run([MATMUL, "--encoding=utf-8"], input=given, capture_output=True, env=env)
    if run.returncode != 0 or run.stdout != written.group(1).encode():
        return ["%s: the example says matmul writes\n%s\nbut it wrote (status %d)\n%s" %
                (name_of(page), written.group(1), run.returncode, run.stdout.decode(errors="replace"))]
    return []


def main():
    checks = [lambda page=page, locale=locale: shown_failures(page, locale) for page, locale in SHOWN]
    checks += [lambda page=page: example_failures(page) for page in (ENGLISH, CHINESE)]
    failed = 0
    for check in checks:
        failures = check()
        for failure in failures:
            print(failure)
        failed += 1 if failures else 0
    print("manual_pages: %d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
