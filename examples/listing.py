#!/usr/bin/env python3
"""Builds a binary from an assembly listing: each line an address in hexadecimal, the
instruction's bytes in hexadecimal, then a comment after ";". Lines that start with ";"
are comments. The bytes must follow one another from the first address on.

    python3 examples/listing.py SOURCE.lst OUT.bin
"""
import sys


def build(source):
    code, start = bytearray(), None
    for number, line in enumerate(source.splitlines(), 1):
        words = line.split(";", 1)[0].split()
        if not words:
            continue
        address = int(words[0], 16)
        start = address if start is None else start
        if address != start + len(code):
            raise ValueError("line %d: address %04X, expected %04X" % (number, address, start + len(code)))
        code += bytes(int(word, 16) for word in words[1:])
    return bytes(code)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        binary = build(source.read())
    with open(sys.argv[2], "wb") as out:
        out.write(binary)
