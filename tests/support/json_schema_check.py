#!/usr/bin/env python3
"""Checks a JSON document against a JSON Schema (the subset the ZEP schemas use), then
prints the exact host path of every listed file, hex-encoded, one per line.

Usage: json_schema_check.py SCHEMA DOCUMENT
Exit 0 when the document is valid, 1 with the reasons on standard error otherwise."""
import base64
import json
import re
import sys

TYPES = {
    "object": dict, "array": list, "string": str, "boolean": bool, "null": type(None),
}


def type_ok(value, name):
    if name == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if name == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    return isinstance(value, TYPES[name])


def check(value, schema, root, where, errors):
    if "$ref" in schema:
        node = root
        for part in schema["$ref"].lstrip("#/").split("/"):
            node = node[part]
        return check(value, node, root, where, errors)
    if "type" in schema:
        names = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(type_ok(value, n) for n in names):
            errors.append(f"{where}: {value!r} is not of type {names}")
            return
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{where}: {value!r} not in {schema['enum']}")
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        errors.append(f"{where}: {value!r} does not match {schema['pattern']}")
    if "minimum" in schema and type_ok(value, "number") and value < schema["minimum"]:
        errors.append(f"{where}: {value} below {schema['minimum']}")
    if "maximum" in schema and type_ok(value, "number") and value > schema["maximum"]:
        errors.append(f"{where}: {value} above {schema['maximum']}")
    if "if" in schema:
        sub = []
        check(value, schema["if"], root, where, sub)
        branch = "then" if not sub else "else"
        if branch in schema:
            check(value, schema[branch], root, where, errors)
    if "not" in schema:
        sub = []
        check(value, schema["not"], root, where, sub)
        if not sub:
            errors.append(f"{where}: matches a schema it must not match")
    if "anyOf" in schema:
        results = []
        for option in schema["anyOf"]:
            sub = []
            check(value, option, root, where, sub)
            results.append(not sub)
        if not any(results):
            errors.append(f"{where}: matches none of the anyOf choices")
    if "oneOf" in schema:
        passing = 0
        for option in schema["oneOf"]:
            sub = []
            check(value, option, root, where, sub)
            passing += not sub
        if passing != 1:
            errors.append(f"{where}: matches {passing} of the oneOf choices")
    if isinstance(value, dict):
        for key in schema.get("required", []):
            if key not in value:
                errors.append(f"{where}: missing {key}")
        props = schema.get("properties", {})
        for key, item in value.items():
            if key in props:
                check(item, props[key], root, f"{where}.{key}", errors)
            elif schema.get("additionalProperties", True) is False:
                errors.append(f"{where}: unexpected {key}")
    if isinstance(value, list):
        if len(value) < schema.get("minItems", 0):
            errors.append(f"{where}: fewer than {schema['minItems']} items")
        if "items" in schema:
            for i, item in enumerate(value):
                check(item, schema["items"], root, f"{where}[{i}]", errors)


def exact_path(node):
    if "host_path_base64" in node:
        return base64.b64decode(node["host_path_base64"])
    return node["host_path"].encode("utf-8")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], "rb") as f:
        raw = f.read()
    document = json.loads(raw.decode("utf-8"))  # strict UTF-8: a bad byte is an error
    errors = []
    check(document, schema, schema, "$", errors)
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
        return 1
    for group in document["groups"]:
        for file in group["files"]:
            if "host_path" in file:
                print(exact_path(file).hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
