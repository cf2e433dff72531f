#!/usr/bin/env python3
"""Writes data/KeyTable2.ini, the key table Kivrel ships, from the layout below.

  tools/keytable/make_keytable.py [OUT.ini]     (default: data/KeyTable2.ini)
  tools/keytable/make_keytable.py --depths CORPUS...

The file is code page 932 with CR LF line ends. --depths prints, for the
characters of the corpora by frequency, how many commits each takes from the
root that types it: the figure the layout was arranged by.

Directions: 0 up, 1 up-right, 2 right, 3 down-right, 4 down, 5 down-left,
6 left, 7 up-left. A slot that types a character returns to the root of its
tree unless it names another root.

Roots:
  root0 かな    kana. Eight rows; in each row's menu the five kana of the
                row stand at 0..4 (あいうえお order, clockwise from up), the
                voiced row (a menu of its own) at 5, and slots 5..7 hold
                what the corpora need at two commits: ー 、 。 Enter, Space
                (変換), BackSpace, っ, ん, を, わ, やゆよ, the small ゃゅょ and
                the ways to 英字 and 数字記号. The rare small ぁぃぅぇぉ
                and 「」・ are three deep.
  root1 英字    lower case: space, e and t one commit deep, the other
                letters in three alphabetical menus of eight, punctuation
                and the ways out in two more menus.
  root2 大文字  the same places in upper case, for one letter: every slot
                goes back to root1 (a one-shot Shift).
  root3 数字記号 digits and all printable ASCII punctuation; stays put, so
                numbers type without going back and forth.
  root4 編集    the arrows at their compass places, BackSpace, Enter and
                the rest of the editing keys; stays put.
"""

import collections
import os
import sys

KANA, LATIN, UPPER, SYMBOLS, EDIT = range(5)

# Romaji spellings for the input method's romaji mode. Single letters and
# the punctuation keys go through the layout (one-byte key specifications).
ROMAJI = {
    "あ": "a", "い": "i", "う": "u", "え": "e", "お": "o",
    "か": "ka", "き": "ki", "く": "ku", "け": "ke", "こ": "ko",
    "さ": "sa", "し": "si", "す": "su", "せ": "se", "そ": "so",
    "た": "ta", "ち": "ti", "つ": "tu", "て": "te", "と": "to",
    "な": "na", "に": "ni", "ぬ": "nu", "ね": "ne", "の": "no",
    "は": "ha", "ひ": "hi", "ふ": "hu", "へ": "he", "ほ": "ho",
    "ま": "ma", "み": "mi", "む": "mu", "め": "me", "も": "mo",
    "や": "ya", "ゆ": "yu", "よ": "yo",
    "ら": "ra", "り": "ri", "る": "ru", "れ": "re", "ろ": "ro",
    "わ": "wa", "を": "wo", "ん": "nn",
    "が": "ga", "ぎ": "gi", "ぐ": "gu", "げ": "ge", "ご": "go",
    "ざ": "za", "じ": "zi", "ず": "zu", "ぜ": "ze", "ぞ": "zo",
    "だ": "da", "ぢ": "di", "づ": "du", "で": "de", "ど": "do",
    "ば": "ba", "び": "bi", "ぶ": "bu", "べ": "be", "ぼ": "bo",
    "ぱ": "pa", "ぴ": "pi", "ぷ": "pu", "ぺ": "pe", "ぽ": "po",
    "ぁ": "xa", "ぃ": "xi", "ぅ": "xu", "ぇ": "xe", "ぉ": "xo",
    "ゃ": "xya", "ゅ": "xyu", "ょ": "xyo", "っ": "xtu",
    "ー": "-", "、": ",", "。": ".", "「": "[", "」": "]", "・": "/",
}

VK_ENTER, VK_BACK, VK_DELETE, VK_TAB, VK_ESC = "013", "008", "046", "009", "027"
VK_SPACE, VK_HOME, VK_END = "032", "036", "035"
VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = "037", "038", "039", "040"


class Slot:
    def __init__(self, caption, keys=(), sub=None, link=None):
        self.caption, self.keys, self.sub, self.link = caption, list(keys), sub, link


def kana(ch, link=None):
    return Slot(ch, list(ROMAJI[ch]), link=link)


def char(ch, link=None):
    """A slot that types one ASCII character through the layout."""
    return Slot(ch, [VK_SPACE] if ch == " " else [ch], link=link)


def key(caption, *specs, link=None):
    return Slot(caption, specs, link=link)


def menu(caption, *slots):
    """A sub-menu: the slot's caption, then up to eight slots from up clockwise."""
    assert len(slots) <= 8, caption
    return Slot(caption, sub=list(slots) + [None] * (8 - len(slots)))


def go(caption, root):
    return Slot(caption, link=root)


def row(caption, chars, *extra):
    return menu(caption, *[kana(c) for c in chars], *extra)


def voiced(caption, chars):
    return row(caption, chars)


# --- root0: kana -----------------------------------------------------------
KANA_ROOT = [
    row("あ行", "あいうえお",
        menu("小書", *[kana(c) for c in "ぁぃぅぇぉ「」・"]),
        kana("ー"), kana("、")),
    row("か行", "かきくけこ", voiced("が行", "がぎぐげご"), kana("。"), key("改行", VK_ENTER)),
    row("さ行", "さしすせそ", voiced("ざ行", "ざじずぜぞ"), key("変換", VK_SPACE), key("後退", VK_BACK)),
    row("た行", "たちつてと", voiced("だ行", "だぢづでど"), kana("っ"), go("英字", LATIN)),
    row("な・わ", "なにぬねの", kana("ん"), kana("を"), kana("わ")),
    row("は行", "はひふへほ", voiced("ば行", "ばびぶべぼ"), voiced("ぱ行", "ぱぴぷぺぽ"),
        go("数字記号", SYMBOLS)),
    row("ま・や", "まみむめも", kana("や"), kana("ゆ"), kana("よ")),
    row("ら行", "らりるれろ", kana("ゃ"), kana("ゅ"), kana("ょ")),
]
# From the kana root the editing root is three commits away, in a free slot
# of が行: what a kana text needs most sits at two, and 英字 and 数字記号
# reach 編集 in two as well.
KANA_ROOT[1].sub[5].sub[5] = go("編集", EDIT)


# --- root1 and root2: Latin ------------------------------------------------
LETTER_GROUPS = ["abcdfghi", "jklmnopq", "rsuvwxyz"]


def latin_root(upper):
    back = LATIN if upper else None  # upper case is for one letter only

    def letter(c):
        return char(c.upper() if upper else c, link=back)

    groups = [menu(g[0].upper() + "-" + g[-1].upper() if upper else g[0] + "-" + g[-1],
                   *[letter(c) for c in g]) for g in LETTER_GROUPS]
    return [
        key("空白", VK_SPACE, link=back),
        letter("e"),
        letter("t"),
        *groups,
        menu("記号", *[char(c, link=back) for c in ",.'\"-()?"]),
        menu("機能",
             go("小文字", LATIN) if upper else go("大文字", UPPER),
             key("改行", VK_ENTER, link=back),
             key("後退", VK_BACK, link=back),
             go("かな", KANA),
             go("数字記号", SYMBOLS),
             go("編集", EDIT),
             char("!", link=back),
             char(":", link=back)),
    ]


# --- root3: digits and symbols ----------------------------------------------
SYMBOL_ROOT = [
    menu("0-7", *[char(c) for c in "01234567"]),
    menu("8 9 演算", *[char(c) for c in "89+-*/=%"]),
    menu("句読点", *[char(c) for c in ",.:;!?'\""]),
    menu("括弧", *[char(c) for c in "()[]{}<>"]),
    menu("他の記号", *[char(c) for c in "#$&@_\\|~"]),
    menu("^ ` 空白", char("^"), char("`"), key("空白", VK_SPACE), key("改行", VK_ENTER),
         key("後退", VK_BACK), key("タブ", VK_TAB), go("編集", EDIT)),
    go("かな", KANA),
    go("英字", LATIN),
]

# --- root4: editing ----------------------------------------------------------
EDIT_ROOT = [
    key("上へ", VK_UP),
    key("後退", VK_BACK),
    key("右へ", VK_RIGHT),
    key("改行", VK_ENTER),
    key("下へ", VK_DOWN),
    go("かな", KANA),
    key("左へ", VK_LEFT),
    menu("その他",
         key("削除", VK_DELETE), key("タブ", VK_TAB), key("取消", VK_ESC), key("行頭", VK_HOME),
         key("行末", VK_END), key("空白", VK_SPACE), go("英字", LATIN), go("数字記号", SYMBOLS)),
]

ROOTS = [KANA_ROOT, latin_root(False), latin_root(True), SYMBOL_ROOT, EDIT_ROOT]
ROOT_NAMES = ["かな", "英字", "大文字", "数字記号", "編集"]


# --- writing -----------------------------------------------------------------
def write_slot(out, index, slot, depth):
    pad = "  " * depth
    parts = [f"<識別子>{slot.caption}</識別子>"]
    if slot.link is not None and slot.sub is None:
        parts.append(f"<link>root{slot.link}</link>")
    if slot.keys:
        parts.append("<send_key>" + "".join(
            f"<key_{k}>{spec}</key_{k}>" for k, spec in enumerate(slot.keys, 1)) + "</send_key>")
    if slot.sub is None:
        out.append(f"{pad}<入力{index}>" + "".join(parts) + f"</入力{index}>")
        return
    out.append(f"{pad}<入力{index}>" + "".join(parts))
    write_menu(out, slot.sub, depth + 1)
    out.append(f"{pad}</入力{index}>")


def write_menu(out, slots, depth):
    pad = "  " * depth
    out.append(f"{pad}<入力>")
    for i, slot in enumerate(slots):
        if slot is not None:
            write_slot(out, i, slot, depth + 1)
    out.append(f"{pad}</入力>")


def render():
    out = [
        "Kivrel key table. Written by tools/keytable/make_keytable.py: change the layout",
        "there and run it again. Code page 932, CR LF. Kana go out as romaji for the",
        "input method's romaji mode; button 3 switches the input method on and off.",
        "",
    ]
    for n, slots in enumerate(ROOTS):
        out.append(f"{ROOT_NAMES[n]}")
        out.append(f"<root{n}>")
        write_menu(out, slots, 1)
        out.append(f"</root{n}>")
        out.append("")
    text = "\r\n".join(out) + "\r\n"
    return text.encode("cp932")


# --- design aid ----------------------------------------------------------------
def depths():
    """Commits from each root to every character it types."""
    found = {}

    def walk(root, slots, depth):
        for slot in slots:
            if slot is None:
                continue
            if slot.sub is not None:
                walk(root, slot.sub, depth + 1)
            if slot.keys and len(slot.caption) == 1:
                found.setdefault(slot.caption, (depth, ROOT_NAMES[root]))
            if slot.keys == [VK_ENTER]:
                found.setdefault("\n", (depth, ROOT_NAMES[root]))
            if slot.keys == [VK_SPACE]:
                found.setdefault(" ", (depth, ROOT_NAMES[root]))

    for n in (KANA, LATIN, SYMBOLS, UPPER, EDIT):
        walk(n, ROOTS[n], 1)
    return found


def print_depths(paths):
    where = depths()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            counts = collections.Counter(f.read())
        total = sum(counts.values())
        print(f"{path}: {total} characters")
        for ch, n in counts.most_common():
            depth, root = where.get(ch, (None, "-"))
            print(f"  {ch!r:6} {n:6} {100.0 * n / total:5.1f}%  {depth} in {root}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--depths":
        print_depths(sys.argv[2:])
        return
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data", "KeyTable2.ini")
    with open(path, "wb") as f:
        f.write(render())


if __name__ == "__main__":
    main()
