"""The definition checker finds the faults it is there for.

Each case copies the real definition files, breaks one thing and expects the
checker to name it; the unbroken set must pass.  Cases that need the IWADs
are skipped without the game data (and fail under CI=true).
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

TOOLS = os.environ.get("KV_DEFS_TOOLS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "defs")
DEFS = os.environ.get("KV_DEFS_DIR") or os.path.join(TOOLS, "..", "..", "data", "Defs")
sys.path.insert(0, TOOLS)

import check_defs  # noqa: E402
import qedparse  # noqa: E402


def run_checker(defs, with_data):
    out = io.StringIO()
    args = ["check_defs", "--defs", defs] + ([] if with_data else ["--no-data"])
    with redirect_stdout(out):
        rc = check_defs.main(args)
    return rc, out.getvalue()


def need_data(test):
    if check_defs.data_dir() is None:
        if os.environ.get("CI") == "true":
            test.fail("game data not found: set KV_GAME_DATA")
        test.skipTest("game data not found; set KV_GAME_DATA to the data folder")


class DefsCopy(unittest.TestCase):
    """A copy of the real definition files that a case may break."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kvdefs-")
        self.defs = os.path.join(self.tmp, "Defs")
        shutil.copytree(DEFS, self.defs)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def edit(self, rel, old, new, count=1):
        path = os.path.join(self.defs, rel)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(old in text, "fixture text not found in %s: %r" % (rel, old))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, count))


class BrokenSet(DefsCopy):
    # (file, text to replace, replacement, words the report must hold)
    DEFINITION_FAULTS = [
        # A state inserted before the player's: everything after it moves.
        ("Ostyl/KVSprites.qed", 'State\n{\n  ID = "PLAY";',
         'State\n{\n  ID = "EXTRA";\n  Sprite = "PLAY";\n  Frame = 0;\n  Tics = -1;\n'
         '  Next state = "NULL";\n}\nState\n{\n  ID = "PLAY";',
         "state 149 (the player's standing state) must be PLAY"),
        ("Ostyl/KVSprites.qed", 'ID = "GIBS";', 'ID = "GIBZ";',
         "state 895 (the crushed-corpse state) must be GIBS"),
        ("Ostyl/KVSprites.qed", '  ID = "POSS_RUN1";\n  Sprite = "POSS";\n  Frame = 0;\n'
         '  Tics = 4;\n  Action = "A_Chase";\n  Next state = "POSS_RUN2";',
         '  ID = "POSS_RUN1";\n  Sprite = "POSS";\n  Frame = 0;\n'
         '  Tics = 4;\n  Action = "A_Chase";\n  Next state = "POSS_RUNX";',
         "next state POSS_RUNX does not exist"),
        ("Ostyl/KVSprites.qed", '  Tics = 4;\n  Action = "A_Pain";', '  Tics = 4;\n  Action = "A_Hurt";',
         "action A_Hurt is not one of the game's"),
        ("Ostyl/KVSprites.qed", 'ID = "PISTOLUP";\n  Sprite = "PISG";\n  Frame = 0;\n  Tics = 1;\n'
         '  Action = "A_Raise";',
         'ID = "PISTOLUP";\n  Sprite = "PISG";\n  Frame = 0;\n  Tics = 1;\n  Action = "A_Lower";',
         "state 12 (the pistol's up state) must have the action A_Raise"),
        # Two zero-tic states that lead to each other.
        ("Ostyl/KVSprites.qed", 'ID = "CHAIN3";\n  Sprite = "CHGG";\n  Frame = 1;\n  Tics = 0;\n'
         '  Action = "A_ReFire";\n  Next state = "CHAIN";',
         'ID = "CHAIN3";\n  Sprite = "CHGG";\n  Frame = 1;\n  Tics = 0;\n'
         '  Action = "A_ReFire";\n  Next state = "CHAIN3";',
         "form a loop of zero-tic states"),
        ("Ostyl/KVObjects.qed", 'ID = "INV";', 'ID = "INVUL";',
         "thing 56 (a special item never queued for respawn (invulnerability)) must be INV"),
        ("Ostyl/KVObjects.qed", 'Pain sound = "plpain";', 'Pain sound = "plpayne";',
         "pain sound plpayne does not exist"),
        ("Ostyl/KVObjects.qed", '"mf_solid mf_shootable mf_dropoff', '"mf_solidd mf_shootable mf_dropoff',
         "flag mf_solidd is not defined"),
        ("Ostyl/KVSprites.qed", 'Sprite { ID = "ARM1"; }\nSprite { ID = "ARM2"; }',
         'Sprite { ID = "ARM2"; }\nSprite { ID = "ARM1"; }',
         "sprite 55 (the green armor pickup) must be ARM1"),
        ("Corva/Sounds.qed", 'ID = "itemup";', 'ID = "itemUp";',
         "sound 32 (item pickup) must be itemup"),
        ("Corva/Music.qed", 'ID = "vn2ttl";', 'ID = "title";',
         "music 66 (brevane title) must be vn2ttl"),
        ("Corva/Texts.qed", 'ID = "GLOWFLATS";', 'ID = "GLOWFLAT";',
         "text 307 (list of glowing flats) must be GLOWFLATS"),
        ("Corva/Values.qed", 'Ready = "SGUN";', 'Ready = "SGUN1";',
         "Weapon Info|2|ready names state SGUN1 (21), the shotgun's ready state is 18"),
        ("Corva/Finales.qed", "textdef msg 10 10 E2TEXT", "textdef msg 10 10 E2TEXTS",
         "names the undefined text E2TEXTS"),
        ("Ostyl/KVObjects.qed", 'VornEd number = 3001;', 'VornEd number = 3004;',
         "thing 11 (TROOP): editor number 3004 is already thing 1's"),
        ("Ostyl/KVSprites.qed", 'ID = "SGUN9";', 'ID = "SGUN8";',
         "state 29: id SGUN8 is already state 28"),
        ("Ostyl/KVObjects.qed", 'Name = "Player";', 'Name = "%s";' % ("x" * 40),
         "name is 40 characters, at most 31 fit"),
    ]

    def test_full_set_passes_without_data(self):
        rc, out = run_checker(self.defs, False)
        self.assertEqual(rc, 0, out)
        self.assertIn("968 states", out)

    def test_faults_in_the_definitions_are_named(self):
        for rel, old, new, words in self.DEFINITION_FAULTS:
            with self.subTest(words=words):
                shutil.rmtree(self.defs)
                shutil.copytree(DEFS, self.defs)
                self.edit(rel, old, new)
                rc, out = run_checker(self.defs, False)
                self.assertEqual(rc, 1, out)
                self.assertIn(words, out)

    # Faults that only the IWADs show.
    DATA_FAULTS = [
        ("Ostyl/KVSprites.qed", 'ID = "TROO_XDIE8";\n  Sprite = "TROO";\n  Frame = 20;',
         'ID = "TROO_XDIE8";\n  Sprite = "TROO";\n  Frame = 25;',
         "no lump of sprite TROO frame Z"),
        ("Corva/Sounds.qed", 'Lump = "DSBAREXP";', 'Lump = "DSBAREXQ";',
         "lump DSBAREXQ is not in the IWADs"),
        ("Corva/Music.qed", 'Lump = "D_RUNNIN";', 'Lump = "D_RUNNIX";',
         "lump D_RUNNIX is not in the IWADs"),
        ("Corva/Maps.qed", 'ID = "MAP17";', 'ID = "MAP99";',
         "map MAP17 of the IWADs has no map information"),
        ("Corva/Maps.qed", 'Texture = "SKY3";', 'Texture = "SKY9";',
         "sky texture SKY9 is not in the IWADs"),
        ("Corva/Finales.qed", "patch back 0 0 VICTORY2", "patch back 0 0 VICTORY9",
         "names lump VICTORY9, not in the IWADs"),
        # Names that are not what the IWADs' own name pictures show: a word
        # too many, too many letters, words swapped, in both tables of the
        # 32-map edition and on the episode page.
        ("Corva/Texts.qed", '"E1M1: Outer Prison"', '"E1M1: Outer Prison Yard"',
         'text HUSTR_E1M1 "Outer Prison Yard" does not read as picture WILV00 of Vorn.wad: 3 words'),
        ("Corva/Texts.qed", '"MAP01: Hydroelectric Plant"', '"MAP01: Plant Hydroelectric"',
         'text HUSTR_1 "Plant Hydroelectric" does not read as picture CWILV00 of Vorn2.wad'),
        ("Corva/Texts.qed", 'ID = "THUSTR_6";\n  Text = "MAP06: Gamma Labs";',
         'ID = "THUSTR_6";\n  Text = "MAP06: Gamma Laboratories";',
         'text THUSTR_6 "Gamma Laboratories" does not read as picture CWILV05 of Vorn2.wad'),
        ("Corva/Texts.qed", '"E3M3: Derelict Temple"', '"E3M3: Dereliction Templeyard"',
         'text HUSTR_E3M3 "Dereliction Templeyard" does not read as picture WILV22 of Vorn.wad: '
         "the picture's words are 0.9"),
        ("Corva/Texts.qed", '"Military Labs"', '"Labs Military"',
         'text EPISODE2 "Labs Military" does not read as picture M_EPI2 of Vorn.wad'),
    ]

    def test_full_set_passes_on_the_iwads(self):
        need_data(self)
        rc, out = run_checker(self.defs, True)
        self.assertEqual(rc, 0, out)
        self.assertIn("checked against", out)

    def test_faults_against_the_iwads_are_named(self):
        need_data(self)
        for rel, old, new, words in self.DATA_FAULTS:
            with self.subTest(words=words):
                shutil.rmtree(self.defs)
                shutil.copytree(DEFS, self.defs)
                self.edit(rel, old, new)
                rc, out = run_checker(self.defs, True)
                self.assertEqual(rc, 1, out)
                self.assertIn(words, out)

class EngineTables(DefsCopy):
    """The checks on the tables the engine's own reader builds (kvdefdump)."""

    def setUp(self):
        self.tool = os.environ.get("KV_DEFDUMP")
        if not self.tool:
            if os.environ.get("CI") == "true":
                self.fail("KV_DEFDUMP does not name the kvdefdump program")
            self.skipTest("KV_DEFDUMP does not name the kvdefdump program; run through CTest")
        super().setUp()

    def run_on_engine_tables(self):
        dump = os.path.join(self.tmp, "tables.txt")
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "detect_leaks=0"))
        run = subprocess.run([self.tool, self.defs, dump], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=env, check=False)
        self.assertEqual(run.returncode, 0, run.stdout.decode("latin-1"))
        out = io.StringIO()
        with redirect_stdout(out):
            rc = check_defs.main(["check_defs", "--engine-dump", dump])
        return rc, out.getvalue()

    def fault(words):
        f = next(f for f in BrokenSet.DEFINITION_FAULTS if f[3] == words)
        return [f[:3]], words

    # (edits, words the report must hold)
    ENGINE_FAULTS = [
        # The player's standing and first running states change places.
        ([("Ostyl/KVSprites.qed", 'State\n{\n  ID = "PLAY";', 'State\n{\n  ID = "PLAY_SWAP";'),
          ("Ostyl/KVSprites.qed", 'ID = "PLAY_RUN1";', 'ID = "PLAY";'),
          ("Ostyl/KVSprites.qed", 'ID = "PLAY_SWAP";', 'ID = "PLAY_RUN1";')],
         "state 149 (the player's standing state) must be PLAY, found PLAY_RUN1"),
        fault("state 149 (the player's standing state) must be PLAY"),
        fault("state 12 (the pistol's up state) must have the action A_Raise"),
        # (A loop of zero-tic states is mended by the reader, which logs it:
        # the defs_engine_dump test fails on that log.)
        fault("thing 56 (a special item never queued for respawn (invulnerability)) must be INV"),
        fault("sprite 55 (the green armor pickup) must be ARM1"),
        fault("sound 32 (item pickup) must be itemup"),
        fault("music 66 (brevane title) must be vn2ttl"),
        fault("text 307 (list of glowing flats) must be GLOWFLATS"),
        ([("Ostyl/KVSprites.qed", 'Next state = "POSS_RUN2";', 'Next state = "POSS_RUNX";')],
         "state 176 (POSS_RUN1): next state #-1 does not exist"),
        # An action the game does not have leaves a code pointer state without one.
        ([("Ostyl/KVSprites.qed", 'Action = "A_Pain";', 'Action = "A_Hurt";')],
         "(a patch code pointer) has no action"),
    ]
    del fault

    def test_full_set_passes(self):
        rc, out = self.run_on_engine_tables()
        self.assertEqual(rc, 0, out)
        self.assertIn("968 states", out)

    def test_faults_in_the_engine_tables_are_named(self):
        for edits, words in self.ENGINE_FAULTS:
            with self.subTest(words=words):
                shutil.rmtree(self.defs)
                shutil.copytree(DEFS, self.defs)
                for rel, old, new in edits:
                    self.edit(rel, old, new)
                rc, out = self.run_on_engine_tables()
                self.assertEqual(rc, 1, out)
                self.assertIn(words, out)


class Reader(unittest.TestCase):
    """The checker's own reader reads the language as the engine does."""

    def read(self, text):
        tmp = tempfile.mkdtemp(prefix="kvqed-")
        try:
            path = os.path.join(tmp, "a.qed")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return qedparse.read_set([path])
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_values_and_comments(self):
        cases = [
            # A string continued on the next line joins without the blanks.
            ('Text { ID = "A"; Text = "one\n      two"; }', "text", "text", "onetwo"),
            # Escaped quote and backslash; other escapes are kept.
            (r'Text { ID = "A"; Text = "a\"b\\c\n"; }', "text", "text", 'a"b\\c\\n'),
            # A multi-line comment hides a block; a line comment ends at the line.
            ('#> State { ID = "X"; } <#\nState { ID = "Y"; # no\n}', "state", "id", "Y"),
            # Labels of several words, compared without case.
            ('Thing { ID = "T"; Spawn   STATE = "S"; }', "thing", "spawn state", "S"),
        ]
        for text, kind, label, want in cases:
            with self.subTest(text=text):
                db = self.read(text)
                self.assertEqual(len(db[kind]), 1)
                self.assertEqual(db[kind][0][label], want)

    def test_values_block_keys(self):
        db = self.read('Values { Player { Max ammo { Clip = "200"; }; Health = "100"; }; }')
        self.assertEqual(db["values"], [("Player|Max ammo|Clip", "200"), ("Player|Health", "100")])

    def test_errors(self):
        for text in ('State { ID = "X" }', 'State { ID = "X;', 'State { ID'):
            with self.subTest(text=text):
                with self.assertRaises(qedparse.QedError):
                    self.read(text)


if __name__ == "__main__":
    unittest.main()
