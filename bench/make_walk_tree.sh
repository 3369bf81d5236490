#!/usr/bin/env bash
# Makes the benchmarks' folder tree once: 1,000,000 files in 101,010 folders. Most files are
# sparse (a size but no blocks), every 16th holds 100 real bytes, every 1000th is a hard
# link, so the tree costs little disk space. Does nothing when the tree exists.
#
#   bench/make_walk_tree.sh DIR
set -euo pipefail
tree=$1
[ -d "$tree" ] && exit 0
echo "creating $tree (once; takes a minute or two)" >&2
rm -rf "$tree" "$tree.tmp"
python3 - "$tree.tmp" <<'EOF'
import os, sys
root = sys.argv[1]
os.makedirs(root)
content = b"x" * 100
for top in range(10):
    for mid in range(100):
        for leaf in range(100):
            folder = f"{root}/t{top}/m{mid}/l{leaf}"
            os.makedirs(folder)
            for f in range(10):
                n = ((top * 100 + mid) * 100 + leaf) * 10 + f
                path = f"{folder}/file{f}.dat"
                if n % 1000 == 999:
                    os.link(f"{folder}/file0.dat", path)
                    continue
                with open(path, "wb") as out:
                    if n % 16 == 0:
                        out.write(content)
                    else:
                        out.truncate(1000 + n % 50000)
EOF
mv "$tree.tmp" "$tree"
