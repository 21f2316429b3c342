#!/usr/bin/env python3
"""Checks that the source folders include one another only downwards, in the order
shell -> install -> {work, payload, player} -> layout -> disk -> platform, with ui used by shell
only and tool on its own; that inside shell the window and the console use the texts and never each
other, and the texts neither; and that the graph of folders those includes make has no cycle."""
import pathlib
import re
import sys

ORDER = ["shell", "install", "work", "payload", "player", "layout", "disk", "platform"]
# The folders of one rank may include each other, as long as no cycle comes of it.
RANK = {"shell": 0, "install": 1, "work": 2, "payload": 2, "player": 2, "layout": 3, "disk": 4,
        "platform": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def folder_graph(top):
    graph = {}
    for folder in ORDER + ["ui", "tool"]:
        edges = graph.setdefault(folder, {})
        for path in (top / folder).rglob("*"):
            if path.suffix not in {".h", ".cpp", ".c", ".S"}:
                continue
            for used in INCLUDE.findall(path.read_text(errors="replace")):
                if used != folder and (top / used).is_dir():
                    edges.setdefault(used, []).append(str(path.relative_to(top)))
    return graph


def faults(graph):
    found = []
    for folder, edges in graph.items():
        for used, files in edges.items():
            if folder == "tool" or used == "tool":
                allowed = False
            elif used == "ui":
                allowed = folder == "shell"
            elif folder == "ui":
                allowed = False
            else:
                allowed = RANK.get(used, -1) >= RANK.get(folder, 99)
            if not allowed:
                found.append(f"{folder} includes {used}: {files[0]}")
    # A cycle among folders of one rank (or anywhere) shows as a folder that cannot be ordered.
    remaining = {folder: set(edges) for folder, edges in graph.items()}
    while remaining:
        leaves = [f for f, uses in remaining.items() if not uses & remaining.keys()]
        if not leaves:
            found.append("cycle among: " + ", ".join(sorted(remaining)))
            break
        for leaf in leaves:
            del remaining[leaf]
    return found


# shell's rooms: each may include those named here (and the shared files at shell's top).
SHELL_ROOMS = {"window": {"texts"}, "console": {"texts"}, "texts": set()}
SHELL_INCLUDE = re.compile(r'^\s*#\s*include\s+"shell/([a-z_]+)/', re.M)


def shell_room_faults(top):
    found = []
    for room, allowed in SHELL_ROOMS.items():
        for path in sorted((top / "shell" / room).rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            for used in SHELL_INCLUDE.findall(path.read_text(errors="replace")):
                if used != room and used not in allowed:
                    found.append(f"shell/{room} includes shell/{used}: {path.relative_to(top)}")
    return found


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    graph = folder_graph(top)
    for folder in ORDER + ["ui", "tool"]:
        print(f"{folder} -> {', '.join(sorted(graph[folder])) or '(nothing)'}")
    problems = faults(graph) + shell_room_faults(top)
    for problem in problems:
        print("FAULT:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
