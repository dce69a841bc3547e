#!/usr/bin/env python3
"""Fails when a module's reset is not reached from its layer's reset, or the test fixture
does not call every layer's reset, top layer first.

Every folder F of src/ has F/F_layer.cpp defining F_layer_reset(). A reset is a function
`void NAME_reset()` or `void NAME_reset_MORE()` (no arguments) defined in a .cpp of F; it
must be called by F_layer_reset() or by another reset of F that is. The fixture
(engine_reset_modules in tests/support/engine_fixture.cpp) calls the layer resets from
startup down to base; the folders of one layer (listout, fileops, viewer) in any order.

argv[1]: the source root; argv[2]: the fixture file.
"""
import pathlib
import re
import sys

RANK = {"base": 0, "dos": 1, "winlib": 2, "vm": 3, "archive": 4, "scan": 5, "dupes": 6,
        "listout": 7, "fileops": 7, "viewer": 7, "shell": 8, "startup": 9}
# Named like resets, but they restart one operation rather than a module's state; the
# module's own reset covers what they do.
NOT_MODULE_RESETS = {
    "drive_iter_reset",       # the scan's drive iterator (drives_reset clears it too)
    "elapsed_ticks_reset",    # the progress clock's start (sound_reset sets it too)
    "dup_reset_wide_offset",  # the duplicate window's sideways scroll (dupwin_reset too)
}
# A definition's body: on its own line ("{ ... }") or up to the first "}" that starts a line.
DEFINITION = re.compile(
    r"^(?:void|int)\s+(\w+_reset(?:_\w+)?)\(\)\s*(?:\{([^\n]*)\}[ \t]*$|\{(.*?)^\})",
    re.M | re.S)
CALL = re.compile(r"\b(\w+_reset(?:_\w+)?)\(\)")


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    fixture = pathlib.Path(sys.argv[2]).read_text()
    problems = []
    for folder in sorted(p.name for p in root.iterdir() if p.is_dir()):
        if folder not in RANK:
            problems.append(f"src/{folder}/: folder has no place in the layer order")
            continue
        bodies = {}
        for source in sorted((root / folder).glob("*.cpp")):
            for name, one_line, body in DEFINITION.findall(source.read_text()):
                bodies[name] = one_line or body
        layer = f"{folder}_layer_reset"
        if layer not in bodies:
            problems.append(f"src/{folder}/: no {layer}() in {folder}_layer.cpp")
            continue
        reached, todo = set(), [layer]
        while todo:
            for called in CALL.findall(bodies[todo.pop()]):
                if called in bodies and called not in reached:
                    reached.add(called)
                    todo.append(called)
        for name in sorted(set(bodies) - reached - {layer} - NOT_MODULE_RESETS):
            problems.append(f"src/{folder}/: {name}() is not reached from {layer}()")

    match = re.search(r"void engine_reset_modules\(\)\s*\{(.*?)^\}", fixture, re.M | re.S)
    calls = re.findall(r"\b(\w+)_layer_reset\(\)", match.group(1)) if match else []
    for folder in sorted(set(RANK) - set(calls)):
        problems.append(f"fixture: engine_reset_modules does not call {folder}_layer_reset()")
    ranks = [RANK.get(folder, -1) for folder in calls]
    if ranks != sorted(ranks, reverse=True):
        problems.append("fixture: the layer resets are not called top layer first: "
                        + ", ".join(calls))

    for problem in problems:
        print(f"check_resets: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
