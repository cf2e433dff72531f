#!/usr/bin/env python3
"""Writes the two text corpora that the key table's cost report is measured on.

  tools/keytable/make_corpora.py [OUTDIR]      (default: tests/corpora)

ja-kana.txt   Japanese manual pages (Debian's manpages-ja) turned into
              hiragana with kakasi, kept to kana, ー and 、。「」・, one
              paragraph a line.
en-prose.txt  The GNU GPL version 3 as Debian ships it
              (/usr/share/common-licenses/GPL-3), one paragraph a line,
              printable ASCII only.

Both are UTF-8 with LF line ends. The output is deterministic for a given
set of installed packages; the committed copies are what the tests read.
"""

import gzip
import os
import re
import subprocess
import sys

JA_PAGES = [
    "man1/ls.1.gz", "man1/cp.1.gz", "man1/mv.1.gz", "man1/rm.1.gz",
    "man1/mkdir.1.gz", "man1/cat.1.gz", "man1/grep.1.gz", "man1/find.1.gz",
    "man1/tar.1.gz", "man1/chmod.1.gz", "man1/sort.1.gz", "man1/date.1.gz",
    "man7/hier.7.gz", "man7/intro.7.gz", "man7/environ.7.gz", "man7/glob.7.gz",
]
JA_LIMIT = 12000   # characters, about a tenth of the pages: enough for stable frequencies
EN_SOURCE = "/usr/share/common-licenses/GPL-3"
EN_LIMIT = 12000

KANA_PUNCT = "ー、。「」・"


def roff_paragraphs(text):
    """Joins the text lines of a roff page into paragraphs; drops requests,
    font escapes and comments."""
    paragraphs, current = [], []
    for line in text.splitlines():
        if line.startswith((".", "'")):
            # A request ends the paragraph; the text of .B/.I and the like is
            # mostly option names, which are not prose.
            if current:
                paragraphs.append(" ".join(current))
                current = []
            continue
        line = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", line)
        line = re.sub(r"\\[&\-e|^]", "", line)
        line = re.sub(r"\\\(..", "", line)
        line = line.replace('\\"', "")
        if line.strip():
            current.append(line.strip())
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    if current:
        paragraphs.append(" ".join(current))
    return paragraphs


def to_hiragana(lines):
    text = "\n".join(lines) + "\n"
    out = subprocess.run(["kakasi", "-JH", "-KH", "-i", "utf8", "-o", "utf8"],
                         input=text.encode("utf-8"), capture_output=True, check=True)
    return out.stdout.decode("utf-8", errors="replace").splitlines()


def kana_only(line):
    line = line.replace("，", "、").replace("．", "。").replace("『", "「").replace("』", "」")
    kept = "".join(ch for ch in line if "\u3041" <= ch <= "\u3093" or ch in KANA_PUNCT)
    # The voiced う and the small わ are not on the keys; spell them plainly.
    return kept.replace("ゎ", "わ")


def make_japanese(root):
    lines = []
    for page in JA_PAGES:
        path = os.path.join(root, page)
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            lines.extend(roff_paragraphs(f.read()))
    result, size = [], 0
    for line in to_hiragana(lines):
        kana = kana_only(line)
        # Paragraphs that are mostly Latin (option lists) leave a few kana only.
        if len(kana) < 12:
            continue
        result.append(kana)
        size += len(kana) + 1
        if size >= JA_LIMIT:
            break
    return "\n".join(result) + "\n"


def make_english(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    result, size = [], 0
    for block in re.split(r"\n\s*\n", text):
        para = " ".join(block.split())
        para = "".join(ch for ch in para if " " <= ch <= "~")
        if len(para) < 40:
            continue
        result.append(para)
        size += len(para) + 1
        if size >= EN_LIMIT:
            break
    return "\n".join(result) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "tests", "corpora")
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "ja-kana.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(make_japanese("/usr/share/man/ja"))
    with open(os.path.join(outdir, "en-prose.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(make_english(EN_SOURCE))


if __name__ == "__main__":
    main()
