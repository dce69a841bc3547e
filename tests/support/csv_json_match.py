#!/usr/bin/env python3
"""Reads a CSV list back with Python's csv module and matches it, row by row, with the JSON
list of the same run: the same files in the same groups and order, each column equal to the
JSON's value (host bytes exact). Prints the number of rows.

Usage: csv_json_match.py LIST.csv LIST.json
Exit 0 when they match, 1 with the differences on standard error otherwise."""
import base64
import csv
import json
import sys

COLUMNS = ["group", "size", "host_path", "dos_path", "archive", "member", "device", "inode",
           "links", "keep"]


def exact(node, key):
    """The exact bytes of a host string of the JSON list."""
    if key + "_base64" in node:
        return base64.b64decode(node[key + "_base64"])
    return node[key].encode("utf-8")


def expected_rows(doc):
    for number, group in enumerate(doc["groups"], 1):
        for f in group["files"]:
            arc = f["archive"]
            yield [
                str(number).encode(), str(f["size"]).encode(),
                b"" if arc else exact(f, "host_path"),
                f["dos_path"].encode("utf-8"),
                exact(arc, "host_path") if arc else b"",
                exact(arc, "member") if arc else b"",
                str(f["device"]).encode() if "device" in f else b"",
                str(f["inode"]).encode() if "inode" in f else b"",
                str(f["links"]).encode() if "links" in f else b"",
                b"true" if f.get("keep") else b"false",
            ]


def main():
    # Bytes that are no UTF-8 come back as they were written.
    with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as handle:
        rows = [[field.encode("utf-8", "surrogateescape") for field in row]
                for row in csv.reader(handle, strict=True)]
    with open(sys.argv[2], encoding="utf-8") as handle:
        doc = json.load(handle)
    errors = []
    if not rows or rows[0] != [c.encode() for c in COLUMNS]:
        errors.append("header: %r" % (rows[0] if rows else None))
    want = list(expected_rows(doc))
    got = rows[1:]
    if len(got) != len(want):
        errors.append("%d rows, the JSON lists %d files" % (len(got), len(want)))
    for at, (g, w) in enumerate(zip(got, want)):
        if g != w:
            errors.append("row %d: %r, the JSON says %r" % (at + 1, g, w))
    if errors:
        sys.stderr.write("\n".join(errors[:20]) + "\n")
        return 1
    print(len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
