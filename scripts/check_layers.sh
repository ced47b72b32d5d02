#!/usr/bin/env bash
# Layers point one way (docs/architecture.md): a file under src/<dir>/ may
# include the headers of its own folder and of folders in lower layers only.
# Fails on any include that points up or sideways.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python3 - "$root" <<'PY'
import os, re, sys

root = sys.argv[1]
# Higher numbers sit above lower ones; folders of one number do not include each other.
rank = {"text": 0, "platform": 1, "log": 2, "simconnect": 2, "resources": 2,
        "controller": 3, "ui": 3, "devices": 4, "registration": 4, "sim": 5, "app": 6}
# Known exceptions, each with why it is there (none today).
allowed = set()
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')
bad = []
for folder in sorted(os.listdir(os.path.join(root, "src"))):
    top = os.path.join(root, "src", folder)
    if not os.path.isdir(top):
        continue
    if folder not in rank:
        bad.append(f"src/{folder}: a folder without a layer (add it to scripts/check_layers.sh and docs/architecture.md)")
        continue
    for base, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(base, name)
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = include.match(line)
                    if not match or match.group(1) not in rank or match.group(1) == folder:
                        continue
                    target = match.group(1)
                    if rank[target] < rank[folder]:
                        continue
                    if (relative, f"{target}/{match.group(2)}") in allowed:
                        continue
                    bad.append(f"{relative}:{number}: {folder} includes {target}/{match.group(2)}, a layer at or above its own")
if bad:
    print("\n".join(bad))
    print("layers: includes against the layer order above", file=sys.stderr)
    sys.exit(1)
print("layers: every include points down")
PY
