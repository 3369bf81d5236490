#!/usr/bin/env python3
"""Writes a file list of ROWS rows in the program's CSV export format, for the benchmarks.

    bench/make_file_list.py ROWS OUT.csv

A tree like a user's disk: one folder row per 11 rows, folders 1..7 levels deep, names of
varying length and extension, sizes from empty to a few MB. Streams the rows, so ten
million of them need no memory to speak of. The same ROWS always gives the same file.
"""
import random
import sys

rows, out_path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(20261214)
extensions = ["txt", "jpg", "dll", "h", "mp3", "dat", "pdf", "cpp", "png", "log"]
root = "/srv/data"

with open(out_path, "w", encoding="utf-8", newline="\n") as out:
    out.write("\ufeffFile Name,Size,Allocated,Modified,Attributes,Files,Folders\n")
    write = out.write
    write('"%s/",0,0,2026/01/01 00:00:00,16,0,0\n' % root)
    written = 1
    folders = [root]
    while written < rows:
        parent = rng.choice(folders[-300:] if rng.random() < 0.9 else folders)
        if parent.count("/") >= 9:
            parent = root
        folder = "%s/dir%d-%s" % (parent, len(folders), "q" * rng.randint(0, 10))
        folders.append(folder)
        write('"%s/",0,0,2026/03/%02d 12:00:00,16,0,0\n' % (folder, rng.randint(1, 28)))
        written += 1
        for _ in range(min(10, rows - written)):
            size = int(rng.expovariate(1 / 40000))
            write(
                '"%s/%s%d.%s",%d,%d,2026/%02d/%02d %02d:%02d:%02d,32\n'
                % (
                    folder,
                    rng.choice(["report", "img_", "x", "build-output-", "track"]),
                    written,
                    rng.choice(extensions),
                    size,
                    (size + 4095) // 4096 * 4096,
                    rng.randint(1, 12),
                    rng.randint(1, 28),
                    rng.randint(0, 23),
                    rng.randint(0, 59),
                    rng.randint(0, 59),
                )
            )
            written += 1
