"""Prints a Text initializer for texts.cpp: the GBK bytes of a UTF-8 text as C++ literals
beside the text itself, split wherever a \\x escape would swallow the character after it.

    python3 tools/gbk_literal.py NAME < text.txt
"""

import sys

HEX = set("0123456789abcdefABCDEF")


def literal_lines(data, width=88):
    lines, current, last_was_escape = [], '"', False
    for byte in data:
        char = chr(byte)
        if byte >= 0x80:
            piece, escape = "\\x%02x" % byte, True
        elif char == "\n":
            piece, escape = "\\n", False
        elif char in '"\\':
            piece, escape = "\\" + char, False
        else:
            piece, escape = char, False
            if last_was_escape and char in HEX:
                piece = '" "' + char
        if len(current) + len(piece) > width:
            if piece.startswith('" "'):
                piece = piece[3:]
            lines.append(current + '"')
            current = '"'
        current += piece
        last_was_escape = escape
    lines.append(current + '"')
    return lines


def main():
    name = sys.argv[1]
    text = sys.stdin.read()
    gbk = text.encode("gbk")
    readable = ['"%s"' % line.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
                for line in text.splitlines(keepends=True)]
    print("constexpr Text %s = {" % name)
    for lines in (literal_lines(gbk), readable):
        for line in lines[:-1]:
            print("    " + line)
        print("    " + lines[-1] + ",")
    print("};")


if __name__ == "__main__":
    main()
