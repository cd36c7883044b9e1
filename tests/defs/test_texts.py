"""The text table is in this project's own words and keeps what the game needs.

former_text_hashes.txt holds, for every text of the former table, a hash of
its words and its printf fields, plus a hash of each of its longer lines.
No text and no line of the table may hash to one of them; ids, their order
and the printf fields stay as they were, and the menu's texts still fit the
screen and end with their prompt.

replaced_story_hashes.txt holds the same kind of hashes of the map titles,
episode and cast names and stories that a later table replaced: no map
title, episode or cast name may be one of those names, under any id, and no
story nor any longer line of one may be one of those stories or lines.
"""
import hashlib
import os
import re
import sys
import unittest

TOOLS = os.environ.get("KV_DEFS_TOOLS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "defs")
sys.path.insert(0, TOOLS)

import gen_defs  # noqa: E402

HASHES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "former_text_hashes.txt")
REPLACED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replaced_story_hashes.txt")
MAP_TITLE = re.compile(r"HUSTR_E\dM\d|[PT]?HUSTR_\d+")
NAME = re.compile(r"EPISODE\d|CC_\w+")
STORY = re.compile(r"[ECPT]\dTEXT")
FIELD = re.compile(r"%[-0-9.]*[a-z0-9]")


def words(text):
    return re.sub(r"[^a-z0-9%]", "", text.lower())


def digest(text):
    return hashlib.sha256(words(text).encode()).hexdigest()[:16]


def read_former():
    texts, lines = [], set()
    with open(HASHES, encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("#") or not raw.strip():
                continue
            cols = raw.split()
            if cols[0] == "line":
                lines.add(cols[1])
            else:
                texts.append((cols[0], cols[1], [] if cols[2] == "-" else cols[2].split(",")))
    return texts, lines


def matches(table, text_hashes, line_hashes):
    """(id, what) of every text or line of the table that hashes to a former one."""
    found = []
    for tid, text in table:
        if digest(text) in text_hashes:
            found.append((tid, text))
        for line in text.split("\n"):
            if len(words(line)) >= 8 and digest(line) in line_hashes:
                found.append((tid, line))
    return found


def read_replaced():
    names, stories, lines = set(), set(), set()
    with open(REPLACED, encoding="utf-8") as f:
        for raw in f:
            cols = raw.split()
            if not cols or cols[0].startswith("#"):
                continue
            {"name": names, "story": stories, "line": lines}[cols[0]].add(cols[-1])
    return names, stories, lines


def replaced_left(table, names, stories, lines):
    """(id, what) of every map title (its map's part left out), episode or
    cast name, story or story line of the table that hashes to a replaced
    one."""
    found = []
    for tid, text in table:
        if MAP_TITLE.fullmatch(tid) or NAME.fullmatch(tid):
            name = text.split(": ", 1)[1] if MAP_TITLE.fullmatch(tid) else text
            if digest(name) in names:
                found.append((tid, name))
        elif STORY.fullmatch(tid):
            if digest(text) in stories:
                found.append((tid, text))
            for line in text.split("\n"):
                if len(words(line)) >= 8 and digest(line) in lines:
                    found.append((tid, line))
    return found


# The menu's questions (they end with the y/n prompt) and notices (a key
# prompt), by id.
QUESTIONS = ["QSPROMPT", "QLPROMPT", "NIGHTMARE", "ENDGAME"]
NOTICES = ["LOADNET", "QLOADNET", "QSAVESPOT", "SAVEDEAD", "NEWGAME", "SWSTRING", "NETEND",
           "SAVEOUTMAP", "SAVECLIENT"]
QUIT_TEXTS = ["QUITMSG"] + ["QUITMSG%d" % n for n in range(1, 23)]
# The widest line of the menu's small font that fits its 320-unit screen with
# a margin, in characters; finale pages hold a little more.
MENU_LINE = 36
FINALE_LINE = 40


class OwnWords(unittest.TestCase):
    def setUp(self):
        self.table = gen_defs.read_texts()
        self.by_id = dict(self.table)
        self.former, self.former_lines = read_former()

    def test_no_text_or_line_of_the_former_table_is_left(self):
        hashes = {h for _, h, _ in self.former if h != "-"}
        self.assertEqual(matches(self.table, hashes, self.former_lines), [])

    def test_the_check_finds_a_former_text_or_line(self):
        # A former text is not kept here; a made-up table whose hashes are
        # taken as "former" stands in for it: the same words in other case
        # and punctuation are found, and so is one line reused in a new text.
        old = [("A", "Hello there, Warden!"), ("B", "first line here\nsecond line here")]
        hashes = {digest(t) for _, t in old}
        lines = {digest(l) for _, t in old for l in t.split("\n")}
        new = [("A", "HELLO THERE... warden"), ("B", "a new start\nSecond Line Here!"),
               ("C", "nothing alike at all")]
        self.assertEqual(sorted({tid for tid, _ in matches(new, hashes, lines)}), ["A", "B"])

    def test_no_replaced_title_name_story_or_line_is_left(self):
        self.assertEqual(replaced_left(self.table, *read_replaced()), [])

    def test_the_check_finds_a_replaced_title_under_another_map(self):
        # An old title comes back under another map and edition, an old cast
        # name in other case, an old story line inside a new story; texts of
        # other ids are not names and are let be.
        names = {digest("Landing Yard"), digest("Lost Trooper")}
        lines = {digest("the outer works fall silent")}
        table = [("THUSTR_7", "MAP07: Landing Yard"), ("HUSTR_E1M1", "E1M1: Landing Yard Two"),
                 ("CC_ZOMBIE", "LOST TROOPER!"), ("E1TEXT", "A new start.\nThe Outer Works fall silent."),
                 ("MSGOFF", "Landing Yard")]
        self.assertEqual([tid for tid, _ in replaced_left(table, names, set(), lines)],
                         ["THUSTR_7", "CC_ZOMBIE", "E1TEXT"])
        # Every replaced text was written down: all 132 titles, 4 episode
        # names, 17 cast names and 22 stories.
        names, stories, _ = read_replaced()
        self.assertEqual((len(names), len(stories)), (153, 22))

    def test_ids_order_and_fields_are_kept(self):
        self.assertEqual([tid for tid, _ in self.table], [tid for tid, _, _ in self.former])
        for tid, _, fields in self.former:
            with self.subTest(id=tid):
                self.assertEqual(FIELD.findall(self.by_id[tid]), fields)

    def test_menu_texts_fit_and_end_with_their_prompt(self):
        for tid in QUESTIONS + NOTICES + QUIT_TEXTS + ["DOSY"]:
            with self.subTest(id=tid):
                lines = self.by_id[tid].split("\n")
                self.assertLessEqual(max(len(l) for l in lines), MENU_LINE)
                self.assertLessEqual(len(lines), 6)
                if tid in QUESTIONS:
                    self.assertEqual(lines[-1], self.by_id["PRESSYN"])
                elif tid in NOTICES:
                    self.assertEqual(lines[-1], self.by_id["PRESSKEY"])
                    self.assertEqual(lines[-2], "")
        for tid in ("PRESSYN", "DOSY"):
            self.assertRegex(self.by_id[tid], r"\by\b")
        self.assertRegex(self.by_id["PRESSYN"], r"\bn\b")

    def test_stories_fit_their_page(self):
        for tid, text in self.table:
            if re.fullmatch(r"[ECPT]\dTEXT", tid):
                with self.subTest(id=tid):
                    lines = text.split("\n")
                    self.assertLessEqual(max(len(l) for l in lines), FINALE_LINE)
                    self.assertLessEqual(len(lines), 16)

    def test_map_names_carry_their_map(self):
        for tid, text in self.table:
            m = re.fullmatch(r"HUSTR_(E\dM\d)|[PT]?HUSTR_(\d+)", tid)
            if not m:
                continue
            with self.subTest(id=tid):
                want = m.group(1) or "MAP%02d" % int(m.group(2))
                self.assertRegex(text, r"^%s: \S" % want)
                self.assertLessEqual(len(text), 31)


if __name__ == "__main__":
    unittest.main()
