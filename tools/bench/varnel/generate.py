#!/usr/bin/env python3
"""Writes a synthetic home folder for the file index benchmarks, the same for one seed and size.

generate.py <dest> [--files 100000] [--seed 1]

The tree mixes what a home folder holds: documents, pictures and music in nested and wide folders;
git work trees with src, build, node_modules and .git; hidden folders (.config, .cache, .npm);
deep chains; names with accents, kana and emoji. Folders average about 40 files, so even a million
files stays well inside the default inotify watch limit.
"""
import argparse
import os
import random
import time

WORDS = ("report budget invoice notes draft final summary plan meeting project design review photo "
         "holiday resume letter contract slides paper thesis chapter data export backup archive "
         "statement receipt manual guide todo ideas lecture recipe travel family").split()
ODD = ["r\u00e9sum\u00e9", "caf\u00e9", "\u30ac\u30a4\u30c9", "na\u00efve", "\U0001F600smile", "\u00fcber", "se\u00f1or", "\ufb01le"]
DOC_EXT = ["pdf", "docx", "txt", "md", "xlsx", "pptx", "csv", "rtf"]
MEDIA_EXT = ["jpg", "png", "heic", "mp3", "mov", "mp4"]
CODE_EXT = ["c", "h", "rs", "py", "js", "ts", "json", "toml", "yaml", "go"]


def name(rng, exts):
    parts = [rng.choice(WORDS) for _ in range(rng.randint(1, 3))]
    if rng.random() < 0.03:
        parts.insert(0, rng.choice(ODD))
    sep = rng.choice(["-", "_", " ", ""])
    stem = sep.join(parts if rng.random() < 0.5 else [p.capitalize() for p in parts])
    if rng.random() < 0.4:
        stem += f"{sep}{rng.randint(1, 2030)}"
    return f"{stem}.{rng.choice(exts)}"


NOW = int(time.time())  # ages, not dates, are what a seed fixes


def write(path, count, rng, exts):
    os.makedirs(path, exist_ok=True)
    made = 0
    for _ in range(count):
        p = os.path.join(path, name(rng, exts))
        if not os.path.exists(p):
            with open(p, "w") as f:
                f.write("x")
            # Modification times spread over five years, a few files from the last days.
            age = rng.randint(0, 3 * 86400) if rng.random() < 0.01 else rng.randint(0, 5 * 365 * 86400)
            os.utime(p, (NOW - age, NOW - age))
            made += 1
    return made


def work_tree(root, budget, rng):
    made = 0
    os.makedirs(os.path.join(root, ".git", "objects", "ab"), exist_ok=True)
    with open(os.path.join(root, ".git", "HEAD"), "w") as f:
        f.write("ref: refs/heads/main\n")
    with open(os.path.join(root, ".gitignore"), "w") as f:
        f.write("*.log\n/dist/\n")
    for i in range(20):
        with open(os.path.join(root, ".git", "objects", "ab", f"obj{i}"), "w") as f:
            f.write("x")
    sub = ["src", "src/core", "src/ui", "tests", "docs", "build", "dist"]
    per = max(1, budget // (len(sub) + 2))
    for s in sub:
        made += write(os.path.join(root, s), per, rng, CODE_EXT)
    made += write(os.path.join(root, "node_modules", "pkg", "lib"), per, rng, ["js"])
    return made


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    dest = args.dest
    total = 0
    target = args.files
    n = 0
    while total < target:
        n += 1
        kind = rng.random()
        left = target - total
        if kind < 0.35:
            base = os.path.join(dest, "Documents", rng.choice(WORDS), f"{rng.choice(WORDS)}{n}")
            total += write(base, min(left, rng.randint(10, 60)), rng, DOC_EXT)
        elif kind < 0.55:
            base = os.path.join(dest, rng.choice(["Pictures", "Music", "Movies"]), str(2000 + n % 25), f"set{n}")
            total += write(base, min(left, rng.randint(20, 80)), rng, MEDIA_EXT)
        elif kind < 0.75:
            total += work_tree(os.path.join(dest, "code", f"{rng.choice(WORDS)}-{n}"), min(left, 200), rng)
        elif kind < 0.85:
            hidden = rng.choice([".config", ".cache", ".npm", ".local/share"])
            total += write(os.path.join(dest, hidden, f"app{n}"), min(left, 40), rng, DOC_EXT)
        elif kind < 0.93:
            deep = os.path.join(dest, "Archive", *[rng.choice(WORDS) for _ in range(rng.randint(5, 12))])
            total += write(deep, min(left, 15), rng, DOC_EXT)
        else:
            total += write(os.path.join(dest, "Downloads", f"batch{n}"), min(left, 150), rng, DOC_EXT + MEDIA_EXT)
    print(f"{total} files under {dest}")


if __name__ == "__main__":
    main()
