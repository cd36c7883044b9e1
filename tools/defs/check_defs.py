#!/usr/bin/env python3
"""Check the game's definition files.

    check_defs.py [--defs DIR] [--data DIR] [--no-data]
    check_defs.py --engine-dump FILE

Reads the definition files in the order the engine reads them (the main file
Corva/Corva.qed and its includes, then Ostyl/KVObjects.qed and
Ostyl/KVSprites.qed) and checks:
  - every number the game code relies on holds the definition it means;
  - references between definitions (states, sounds, sprites, songs, texts,
    flags) name definitions that exist, and actions are the game's;
  - no chain of zero-tic states loops;
  - every sprite frame and rotation, sound lump, song lump, picture and sky
    texture the definitions use exists in the real IWADs of the data folder,
    and every map of those IWADs has its map information;
  - the level and episode names agree with the IWADs' own name pictures:
    each has as many words as its picture, and each word takes as large a
    share of the name's width (measured with the IWAD's small font) as it
    takes of the picture's.
The IWAD checks need the game's data: the folder KV_GAME_DATA names, else
../shared/data beside the project.  Without it they are skipped with a
message (exit code 77), unless CI=true, when that is a failure.
With --engine-dump it runs the numbering and reference checks on the
run-time tables the engine's own reader built, as tools/defs/kvdefdump wrote
them, instead of reading the files itself.
Exit code 0: all checks pass; 1: a check failed.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qedparse  # noqa: E402
import wadlumps  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77

DEF_FILES = ["Corva/Corva.qed", "Ostyl/KVObjects.qed", "Ostyl/KVSprites.qed"]

# The IWADs of the data set that show level and episode names in pictures:
# (text id, picture lump) pairs, by the IWAD's file name in lower case.  The
# 32-map edition's pictures name its maps in both tables it is played with.
NAME_PICTURES = {
    "vorn.wad": [("HUSTR_E%dM%d" % (e, m), "WILV%d%d" % (e - 1, m - 1))
                 for e in range(1, 5) for m in range(1, 10)]
    + [("EPISODE%d" % e, "M_EPI%d" % e) for e in range(1, 5)],
    "vorn2.wad": [("%sHUSTR_%d" % (t, n), "CWILV%02d" % (n - 1))
                  for t in ("", "T") for n in range(1, 33)],
}
# Columns without ink between the words of a name picture, at least; the
# largest share of a name's width by which a word may differ from its
# picture; how many times as wide as the name's letters in the small font
# the picture's words are (their letters are larger, the blanks between the
# words left out).
WORD_GAP = 4
WORD_SHARE = 0.08
PICTURE_SCALE = (1.2, 1.5)

# The action names the game module links to state actions; no other name may
# appear in a state.
ACTIONS = """A_BabyMetal A_BFGsound A_BFGSpray A_BossDeath A_BrainAwake A_BrainDie
A_BrainExplode A_BrainPain A_BrainScream A_BrainSpit A_BruisAttack A_BspiAttack
A_Chase A_CheckReload A_CloseShotgun2 A_CPosAttack A_CPosRefire A_CyberAttack
A_Explode A_FaceTarget A_Fall A_FatAttack1 A_FatAttack2 A_FatAttack3 A_FatRaise
A_Fire A_FireBFG A_FireCGun A_FireCrackle A_FireMissile A_FirePistol A_FirePlasma
A_FireShotgun A_FireShotgun2 A_GunFlash A_HeadAttack A_Hoof A_Light0 A_Light1
A_Light2 A_LoadShotgun2 A_Look A_Lower A_Metal A_OpenShotgun2 A_Pain A_PainAttack
A_PainDie A_PibbDie A_PlayerScream A_PosAttack A_Punch A_Raise A_ReFire
A_SargAttack A_Saw A_Scream A_SkelFist A_SkelMissile A_SkelWhoosh A_SkullAttack
A_SpawnFly A_SpawnSound A_SpidRefire A_SPosAttack A_StartFire A_Tracer
A_TroopAttack A_VileAttack A_VileChase A_VileStart A_VileTarget A_WeaponReady
A_XScream""".split()

# ---------------------------------------------------------------------------
# Numbers the game code relies on: (number, id it must hold, meaning).

THINGS = [
    (0, "PLAYER", "the player's type"),
    (1, "POSSESSED", "shirtless guard: drops a clip when it dies"),
    (2, "SHOTGUY", "black-armored guard: drops a shotgun when it dies"),
    (3, "VILE", "the resurrecting monster (always turns on its attacker)"),
    (4, "FIRE", "the resurrecting monster's fire"),
    (5, "UNDEAD", "the monster with the homing missile (missile range rules)"),
    (6, "TRACER", "the homing missile"),
    (7, "SMOKE", "the homing missile's smoke trail"),
    (8, "FATSO", "boss of brevane map 7 that lowers floors tagged 666"),
    (9, "FATSHOT", "the fat-shot missile"),
    (10, "CHAINGUY", "grey-plated guard: drops a chaingun when it dies"),
    (11, "TROOP", "monster spawned by the boss cubes"),
    (12, "SERGEANT", "monster spawned by the boss cubes"),
    (13, "SHADOWS", "monster always drawn with model skin 1"),
    (14, "HEAD", "monster spawned by the boss cubes"),
    (15, "BRUISER", "boss of episode 1 map 8"),
    (16, "BRUISERSHOT", "the green-clawed brute's missile"),
    (17, "KNIGHT", "monster spawned by the boss cubes"),
    (18, "SKULL", "the flying skull (skull cage, massacre, no-monsters rule)"),
    (19, "SPIDER", "boss of episode 3 map 8 and episode 4 map 8"),
    (20, "BABY", "boss of brevane map 7 that raises floors tagged 667"),
    (21, "CYBORG", "boss of episode 2 map 8 and episode 4 map 6"),
    (22, "PAIN", "monster spawned by the boss cubes"),
    (23, "SOLDIER", "soldier: drops a clip when it dies"),
    (27, "BOSSTARGET", "the boss spawner's target spots"),
    (28, "SPAWNSHOT", "the boss spawner's cube"),
    (29, "SPAWNFIRE", "the fire where a boss cube lands"),
    (31, "TROOPSHOT", "the whiskered larva's missile"),
    (32, "HEADSHOT", "the tentacled drifter's missile"),
    (33, "ROCKET", "the rocket (player and three-legged maw missile, brain explosions)"),
    (34, "PLASMA", "the plasma gun's missile"),
    (35, "BFG", "the BFG9000's missile"),
    (36, "ARACHPLAZ", "the stilt-legged pod's missile"),
    (37, "PUFF", "bullet puff"),
    (38, "BLOOD", "blood"),
    (39, "TFOG", "teleport fog"),
    (40, "IFOG", "item respawn fog"),
    (42, "EXTRABFG", "the BFG spray's hit"),
    (56, "INV", "a special item never queued for respawn (invulnerability)"),
    (58, "INS", "a special item never queued for respawn (invisibility)"),
    (63, "CLIP", "first type withheld by co-op no-weapons; dropped clip"),
    (72, "MISC25", "the BFG9000 pickup (withheld by no-BFG)"),
    (73, "CHAINGUN", "the chaingun pickup (dropped by the grey-plated guard)"),
    (77, "SHOTGUN", "the shotgun pickup (dropped by the black-armored guard)"),
    (78, "SUPERSHOTGUN", "last type withheld by co-op no-weapons"),
    (91, "MISC41", "first of the torches drawn with engine flag 0x40"),
    (96, "MISC46", "last of the torches drawn with engine flag 0x40"),
    (137, "WALLSTATIC", "the wall static placed on lit wall textures"),
    (139, "PUSH", "the point pusher that pushes away"),
    (140, "PULL", "the point pusher that pulls"),
    (141, "LINKLOWER", "the lower sector-link marker"),
    (142, "LINKUPPER", "the upper sector-link marker"),
    (143, "INERT", "the inert marker"),
]

STATES = [
    (0, "NULL", "state 0: the object is removed, the weapon sprite cleared"),
    (1, "LIGHTDONE", "flash end that turns the extra light off"),
    (91, "BLOOD2", "the blood state of damage 9 to 12"),
    (92, "BLOOD3", "the blood state of damage below 9"),
    (95, "PUFF3", "the melee puff state"),
    (149, "PLAY", "the player's standing state"),
    (150, "PLAY_RUN1", "the player's first running state"),
    (151, "PLAY_RUN2", "the player's second running state"),
    (152, "PLAY_RUN3", "the player's third running state"),
    (153, "PLAY_RUN4", "the player's fourth running state"),
    (154, "PLAY_ATK1", "the player's attack pose"),
    (155, "PLAY_ATK2", "the player's firing pose"),
    (266, "VILE_HEAL1", "the resurrecting monster's healing state"),
    (799, "BRAINEXPLODE1", "the brain explosion state"),
    (895, "GIBS", "the crushed-corpse state"),
]

# Weapon states: weapon number -> (up, down, ready, attack, flash).
WEAPON_STATES = {
    0: (4, 3, 2, 5, 0), 1: (12, 11, 10, 13, 17), 2: (20, 19, 18, 21, 30),
    3: (51, 50, 49, 52, 55), 4: (59, 58, 57, 60, 63), 5: (76, 75, 74, 77, 79),
    6: (83, 82, 81, 84, 88), 7: (70, 69, 67, 71, 0), 8: (34, 33, 32, 35, 47),
}
WEAPON_NAMES = ["fist", "pistol", "shotgun", "chaingun", "missile launcher",
                "plasma gun", "BFG", "chainsaw", "double shotgun"]
# The states whose actions the weapon code calls or relies on.
WEAPON_ACTIONS = [
    (67, "A_WeaponReady", "the chainsaw's ready state (plays the idle sound)"),
    (52, "A_FireCGun", "the chaingun's first firing state (flash = flash + state - 52)"),
    (53, "A_FireCGun", "the chaingun's second firing state"),
    (80, None, "the plasma gun's second flash state (flash + random AND 1)"),
    (56, None, "the chaingun's second flash state"),
]

# Sprite numbers of the pickups: sprite -> (name, meaning).
PICKUP_SPRITES = [
    (55, "ARM1", "green armor"), (56, "ARM2", "blue armor"),
    (60, "BON1", "health bonus"), (61, "BON2", "armor bonus"),
    (62, "BKEY", "blue key card"), (63, "RKEY", "red key card"),
    (64, "YKEY", "yellow key card"), (65, "BSKU", "blue skull key"),
    (66, "RSKU", "red skull key"), (67, "YSKU", "yellow skull key"),
    (68, "STIM", "stimpack"), (69, "MEDI", "medikit"), (70, "SOUL", "overdrive orb"),
    (71, "PINV", "invulnerability"), (72, "PSTR", "berserk"),
    (73, "PINS", "invisibility"), (74, "MEGA", "full overdrive orb"),
    (75, "SUIT", "radiation suit"), (76, "PMAP", "computer map"),
    (77, "PVIS", "light visor"), (78, "CLIP", "clip"), (79, "AMMO", "box of bullets"),
    (80, "ROCK", "rocket"), (81, "BROK", "box of rockets"), (82, "CELL", "cell"),
    (83, "CELP", "cell pack"), (84, "SHEL", "shells"), (85, "SBOX", "box of shells"),
    (86, "BPAK", "backpack"), (87, "BFUG", "BFG9000"), (88, "MGUN", "chaingun"),
    (89, "CSAW", "chainsaw"), (90, "LAUN", "rocket launcher"),
    (91, "PLAS", "plasma gun"), (92, "SHOT", "shotgun"), (93, "SGN2", "double shotgun"),
]

# Other sprites the HUD and menus draw by number.
OTHER_SPRITES = [(28, "PLAY", "the player sprite of the player setup preview")]

# Editor numbers of map things that only the brevane edition spawns.
BREVANE_ONLY = [(64, "VILE"), (65, "CHAINGUY"), (66, "UNDEAD"), (67, "FATSO"), (68, "BABY"),
                (69, "KNIGHT"), (71, "PAIN"), (84, "SOLDIER"), (88, "BOSSBRAIN"),
                (89, "BOSSSPIT")]
# Editor numbers the spawner takes itself (player and deathmatch starts,
# water markers): no type may use them.
RESERVED_EDNUMS = [1, 2, 3, 4, 11] + list(range(15500, 15600))

SOUND_NUMBERS = [
    (1, "pistol", "pistol and chaingun shot; menu choice"), (2, "shotgn", "shotgun shot"),
    (4, "dshtgn", "double shotgun shot"), (5, "dbopn", "double shotgun opened"),
    (6, "dbcls", "double shotgun closed"), (7, "dbload", "double shotgun loaded"),
    (9, "bfg", "BFG9000 charge"), (10, "sawup", "chainsaw raised"),
    (11, "sawidl", "chainsaw idle"), (12, "sawful", "chainsaw cutting air"),
    (13, "sawhit", "chainsaw hit"), (19, "pstop", "menu cursor moved"),
    (21, "dorcls", "menu text field confirmed"), (22, "stnmov", "menu slider moved"),
    (23, "swtchn", "menu opened"), (24, "swtchx", "menu closed"),
    (31, "slop", "extreme death; raised corpse"), (32, "itemup", "item pickup"),
    (33, "wpnup", "weapon pickup"), (34, "oof", "player landing; refused action"),
    (35, "telept", "teleport"), (36, "posit1", "first of the three shirtless guard sights"),
    (38, "posit3", "last of the three shirtless guard sights"),
    (39, "bgsit1", "first of the two whiskered larva sights"), (40, "bgsit2", "last of the two whiskered larva sights"),
    (53, "skepch", "point-eared shade punch"), (54, "vilatk", "disc-headed giant attack start"),
    (55, "claw", "claw attack"), (56, "skeswg", "point-eared shade swing"),
    (57, "pldeth", "player death"), (58, "pdiehi", "player extreme death"),
    (59, "podth1", "first of the three shirtless guard deaths"),
    (61, "podth3", "last of the three shirtless guard deaths"),
    (62, "bgdth1", "first of the two whiskered larva deaths"), (63, "bgdth2", "last of the two whiskered larva deaths"),
    (79, "bspwlk", "stilt-legged pod walk"), (82, "barexp", "explosion; disc-headed giant hit"),
    (83, "punch", "punch hit"), (84, "hoof", "three-legged maw hoof"), (85, "metal", "metal step"),
    (88, "bdopn", "blazing door open"), (89, "bdcls", "blazing door close"),
    (90, "itmbk", "item respawn"), (91, "flame", "disc-headed giant flame"),
    (92, "flamst", "disc-headed giant flame start"), (93, "getpow", "power-up pickup"),
    (94, "bospit", "boss spit"), (95, "boscub", "boss cube"), (96, "bossit", "boss sight"),
    (97, "bospn", "boss pain"), (98, "bosdth", "boss death"), (99, "manatk", "gun-podded blob attack"),
    (108, "radio", "chat message"),
]

MUSIC_NUMBERS = [
    (1, "e1m1", "episode 1 map 1 (and the first of the episodic songs)"),
    (27, "e3m9", "episode 3 map 9 (last of the episodic songs)"),
    (5, "e1m5", "episode 4 map 4"), (9, "e1m9", "episode 4 map 9"),
    (13, "e2m4", "episode 4 map 6"), (14, "e2m5", "episode 4 map 8"),
    (15, "e2m6", "episode 4 map 7"), (16, "e2m7", "episode 4 map 5"),
    (20, "e3m2", "episode 4 map 2"), (21, "e3m3", "episode 4 map 3"),
    (22, "e3m4", "episode 4 map 1"),
    (28, "inter", "intermission outside brevane"),
    (33, "runnin", "brevane map 1 (map + 32)"), (64, "ultima", "brevane map 32"),
    (66, "vn2ttl", "brevane title"), (67, "vn2int", "brevane intermission"),
]
MUSIC_IDS = [("intro", "the title song outside brevane, started by id")]

TEXT_NUMBERS = [(4, "QUITMSG", "first quit message")]
TEXT_NUMBERS += [(n, tid, "menu refusal, question or notice") for n, tid in (
    (5, "LOADNET"), (6, "QLOADNET"), (7, "QSAVESPOT"), (8, "SAVEDEAD"), (9, "QSPROMPT"),
    (10, "QLPROMPT"), (11, "NEWGAME"), (12, "NIGHTMARE"), (13, "SWSTRING"),
    (14, "MSGOFF"), (15, "MSGON"), (16, "NETEND"), (17, "ENDGAME"), (18, "DOSY"))]
TEXT_NUMBERS += [(21 + i, "GAMMALVL%d" % i, "gamma level %d" % i) for i in range(5)]
TEXT_NUMBERS += [(26, "EMPTYSTRING", "empty save slot")]
TEXT_NUMBERS += [(n, tid, "pickup message") for n, tid in enumerate(
    "GOTARMOR GOTMEGA GOTHTHBONUS GOTARMBONUS GOTSTIM GOTMEDINEED GOTMEDIKIT GOTSUPER "
    "GOTBLUECARD GOTYELWCARD GOTREDCARD GOTBLUESKUL GOTYELWSKUL GOTREDSKULL GOTINVUL "
    "GOTBERSERK GOTINVIS GOTSUIT GOTMAP GOTVISOR GOTMSPHERE GOTCLIP GOTCLIPBOX GOTROCKET "
    "GOTROCKBOX GOTCELL GOTCELLBOX GOTSHELLS GOTSHELLBOX GOTBACKPACK GOTBFG9000 "
    "GOTCHAINGUN GOTCHAINSAW GOTLAUNCHER GOTPLASMA GOTSHOTGUN GOTSHOTGUN2".split(), 27)]
TEXT_NUMBERS += [(n, tid, "locked door or object message") for n, tid in enumerate(
    "PD_BLUEO PD_REDO PD_YELLOWO PD_BLUEK PD_REDK PD_YELLOWK".split(), 64)]
TEXT_NUMBERS += [(70, "GGSAVED", "game saved")]
TEXT_NUMBERS += [(72 + 9 * (e - 1) + m - 1, "HUSTR_E%dM%d" % (e, m),
                  "name of episode %d map %d" % (e, m)) for e in (1, 2, 3, 4) for m in range(1, 10)]
TEXT_NUMBERS += [(107 + m, "HUSTR_%d" % m, "brevane name of map %d" % m) for m in range(1, 33)]
TEXT_NUMBERS += [(139 + m, "PHUSTR_%d" % m, "Kessarin name of map %d" % m) for m in range(1, 33)]
TEXT_NUMBERS += [(171 + m, "THUSTR_%d" % m, "Qex name of map %d" % m) for m in range(1, 33)]
TEXT_NUMBERS += [(203 + m, "HUSTR_CHATMACRO%d" % m, "chat macro %d" % m) for m in range(1, 10)]
TEXT_NUMBERS += [(213, "HUSTR_CHATMACRO0", "chat macro 0")]
TEXT_NUMBERS += [(n, tid, "automap message") for n, tid in enumerate(
    "AMSTR_FOLLOWON AMSTR_FOLLOWOFF AMSTR_GRIDON AMSTR_GRIDOFF AMSTR_MARKEDSPOT "
    "AMSTR_MARKSCLEARED".split(), 224)]
TEXT_NUMBERS += [(n, tid, "cheat message") for n, tid in enumerate(
    "STSTR_MUS STSTR_NOMUS STSTR_DQDON STSTR_DQDOFF STSTR_KFAADDED STSTR_FAADDED "
    "STSTR_NCON STSTR_NCOFF STSTR_BEHOLD STSTR_BEHOLDX STSTR_CHOPPERS STSTR_CLEV".split(), 230)]
TEXT_NUMBERS += [(281 + i, "QUITMSG%d" % (i + 1), "quit message %d" % (i + 2)) for i in range(22)]
TEXT_NUMBERS += [
    (304, "SAVECLIENT", "save refused on a network client"),
    (305, "CLIENTLOADED", "client save loaded"),
    (306, "NOTLOADED", "player missing from a loaded game"),
    (307, "GLOWFLATS", "list of glowing flats"),
    (308, "GLOWTEXTURES", "list of glowing textures"),
    (319, "EPISODE", "episode question"),
    (320, "EPISODE1", "episode 1 name"), (321, "EPISODE2", "episode 2 name"),
    (322, "EPISODE3", "episode 3 name"), (323, "EPISODE4", "episode 4 name"),
    (324, "KILLMSG_SUICIDE", "kill message of a suicide"),
]
TEXT_NUMBERS += [(325 + w, tid, "kill message of weapon %d (%s)" % (w, WEAPON_NAMES[w]))
                 for w, tid in enumerate(
    "KILLMSG_FIST KILLMSG_PISTOL KILLMSG_SHOTGUN KILLMSG_CHAINGUN KILLMSG_MISSILE "
    "KILLMSG_PLASMA KILLMSG_BFG KILLMSG_CHAINSAW KILLMSG_SUPERSHOTGUN".split())]

# States that a patch's code pointers address: exactly the states with an action.
def _ranges(text):
    out = set()
    for part in text.replace(" ", "").split(","):
        a, _, b = part.partition("-")
        out.update(range(int(a), int(b or a) + 1))
    return out


CODE_POINTER_STATES = _ranges(
    "1-4,6,9-12,14,16-20,22,29-34,36,38-39,41,43-44,47-63,65-89,119,127,157,159-160,"
    "166-167,174-185,188,190-191,195-196,207-218,221,223-224,228-229,241-264,270,272-273,"
    "281-310,316-317,321-342,344,347-348,362-385,387,389-390,397,406-419,421,423-424,"
    "430-431,442-454,456,458,460,463,465,475-487,489,491,493,502-506,508,511,514,527-539,"
    "541,543,545,548,556-568,570,572,574,585-590,594,596,598,601-618,620-622,631-633,"
    "635-648,650,652-654,659,674-690,692,696,700-711,713,715,718,726-741,743,745-746,"
    "750-751,766,774,777,779-780,783-798,801,809,811")

# The states a patch knows by number (those added after them are free).
PATCH_STATE_COUNT = 967

# Heights a patch gives ceiling things that set no height, by type number.
PATCH_HEIGHTS = ([56] * 4 + [16, 56, 8, 16, 64, 8] + [56] * 5 + [64, 8, 64, 56, 100, 64, 110]
                 + [56] * 2 + [72, 16] + [32] * 3 + [16, 42] + [8] * 6 + [16] * 64
                 + [68, 84, 84, 68, 52, 84, 68, 52, 52, 68] + [16] * 17 + [88] * 2
                 + [64] * 4 + [16] * 3)


# Character fields and their sizes (the reader keeps size - 1 characters).
FIELD_SIZES = {
    "thing": {"id": 32, "name": 32, "spawn state": 32, "see state": 32, "pain state": 32,
              "melee state": 32, "missile state": 32, "crash state": 32, "death state": 32,
              "xdeath state": 32, "raise state": 32, "see sound": 32, "attack sound": 32,
              "pain sound": 32, "death sound": 32, "active sound": 32, "flags": 401},
    "state": {"id": 32, "sprite": 5, "flags": 401, "action": 32, "next state": 32},
    "sprite": {"id": 5},
    "light": {"state": 32, "flags": 401},
    "sound": {"id": 32, "lump": 9, "name": 32, "link": 32, "flags": 401},
    "music": {"id": 32, "lump": 9},
    "map": {"id": 32, "name": 64, "author": 32, "flags": 401, "music": 32},
    "text": {"id": 32, "text": 65536},
    "flag": {"id": 32},
    "finale": {"before": 32, "after": 32, "script": 65536},
}


class Checker:
    def __init__(self):
        self.errors = []

    def fail(self, msg):
        self.errors.append(msg)

    # -- definitions alone -------------------------------------------------

    def check_defs(self, db):
        things = db.get("thing", [])
        states = db.get("state", [])
        sprites = [r.get("id", "") for r in db.get("sprite", [])]
        sounds = db.get("sound", [])
        music = db.get("music", [])
        texts = db.get("text", [])
        flags = {r.get("id", "") for r in db.get("flag", [])}
        state_ix = {}
        for i, s in enumerate(states):
            state_ix.setdefault(s.get("id", ""), i)
        thing_ix = {}
        for i, t in enumerate(things):
            thing_ix.setdefault(t.get("id", ""), i)
        sound_ids = {s.get("id", "") for s in sounds}
        music_ids = {m.get("id", "") for m in music}
        text_ids = {t.get("id", "").lower() for t in texts}
        sprite_set = {s.upper() for s in sprites}
        self.state_ix, self.states, self.sprites = state_ix, states, sprites

        # Identifiers are unique: a second definition would silently merge
        # into the first (texts are looked up regardless of case).
        for kind, fold in (("thing", False), ("state", False), ("sound", False),
                           ("music", False), ("text", True), ("sprite", True), ("flag", False)):
            seen = {}
            for i, rec in enumerate(db.get(kind, [])):
                key = rec.get("id", "")
                key = key.lower() if fold else key
                if key in seen:
                    self.fail("%s %d: id %s is already %s %d" % (kind, i, rec.get("id"), kind, seen[key]))
                else:
                    seen[key] = i
        ednums = {}
        for i, t in enumerate(things):
            ed = int(t.get("vorned number", "-1"), 0)
            if ed == -1:
                continue
            if ed in ednums:
                self.fail("thing %d (%s): editor number %d is already thing %d's"
                          % (i, t.get("id"), ed, ednums[ed]))
            else:
                ednums[ed] = i

        for ed, tid in BREVANE_ONLY:
            i = ednums.get(ed)
            got = things[i].get("id") if i is not None else None
            if got != tid:
                self.fail("editor number %d (a thing only the brevane edition spawns) must be %s, "
                          "found %s" % (ed, tid, got))
        for ed in RESERVED_EDNUMS:
            if ed in ednums:
                self.fail("thing %d (%s): editor number %d is taken by the spawner itself"
                          % (ednums[ed], things[ednums[ed]].get("id"), ed))

        for kind, sizes in FIELD_SIZES.items():
            for i, rec in enumerate(db.get(kind, [])):
                for label, size in sizes.items():
                    v = rec.get(label)
                    if isinstance(v, str) and len(v) > size - 1:
                        self.fail("%s %d (%s): %s is %d characters, at most %d fit"
                                  % (kind, i, rec.get("id", ""), label, len(v), size - 1))

        def at(table, n):
            return table[n].get("id", "") if n < len(table) else None

        for n, tid, meaning in THINGS:
            got = at(things, n)
            if got != tid:
                self.fail("thing %d (%s) must be %s, found %s" % (n, meaning, tid, got))
        for n, sid, meaning in STATES:
            got = at(states, n)
            if got != sid:
                self.fail("state %d (%s) must be %s, found %s" % (n, meaning, sid, got))
        for w, nums in WEAPON_STATES.items():
            for role, n, action in zip(("up", "down", "ready", "attack", "flash"), nums,
                                       ("A_Raise", "A_Lower", "A_WeaponReady", None, None)):
                meaning = "the %s's %s state" % (WEAPON_NAMES[w], role)
                if n >= len(states):
                    self.fail("state %d (%s) is missing" % (n, meaning))
                elif action and states[n].get("action") != action:
                    self.fail("state %d (%s) must have the action %s, found %s"
                              % (n, meaning, action, states[n].get("action")))
                elif role == "flash" and n and not states[n].get("sprite", "").upper().endswith("F") \
                        and states[n].get("sprite", "").upper() != "SHT2":
                    self.fail("state %d (%s) shows %s, not a flash sprite"
                              % (n, meaning, states[n].get("sprite")))
        for n, action, meaning in WEAPON_ACTIONS:
            if n >= len(states):
                self.fail("state %d (%s) is missing" % (n, meaning))
            elif action and states[n].get("action") != action:
                self.fail("state %d (%s) must have the action %s, found %s"
                          % (n, meaning, action, states[n].get("action")))
        for n, name, meaning in PICKUP_SPRITES:
            got = sprites[n] if n < len(sprites) else None
            if got is None or got.upper() != name:
                self.fail("sprite %d (the %s pickup) must be %s, found %s" % (n, meaning, name, got))
        for n, name, meaning in OTHER_SPRITES:
            got = sprites[n] if n < len(sprites) else None
            if got is None or got.upper() != name:
                self.fail("sprite %d (%s) must be %s, found %s" % (n, meaning, name, got))
        for n, sid, meaning in SOUND_NUMBERS:
            got = at(sounds, n)
            if got != sid:
                self.fail("sound %d (%s) must be %s, found %s" % (n, meaning, sid, got))
        for n, mid, meaning in MUSIC_NUMBERS:
            got = at(music, n)
            if got != mid:
                self.fail("music %d (%s) must be %s, found %s" % (n, meaning, mid, got))
        for mid, meaning in MUSIC_IDS:
            if mid not in music_ids:
                self.fail("music id %s (%s) is missing" % (mid, meaning))
        for n, tid, meaning in TEXT_NUMBERS:
            got = at(texts, n)
            if got != tid:
                self.fail("text %d (%s) must be %s, found %s" % (n, meaning, tid, got))

        # Pickups: every special thing shows a sprite of the pickup table.
        pickup = {n for n, _, _ in PICKUP_SPRITES}
        sprite_num = {s.upper(): i for i, s in reversed(list(enumerate(sprites)))}
        for i, t in enumerate(things):
            if "mf_special" in t.get("flags", "").split():
                st = state_ix.get(t.get("spawn state", ""))
                spr = states[st].get("sprite", "").upper() if st is not None else ""
                if sprite_num.get(spr) not in pickup:
                    self.fail("thing %d (%s) is special but its sprite %s is no pickup"
                              % (i, t.get("id"), spr))

        # Actions and code pointers.
        for i, s in enumerate(states):
            a = s.get("action", "")
            if a and a not in ACTIONS:
                self.fail("state %d (%s): action %s is not one of the game's" % (i, s.get("id"), a))
        with_action = {i for i, s in enumerate(states) if s.get("action")}
        for n in sorted(CODE_POINTER_STATES - with_action):
            self.fail("state %d (a patch code pointer) has no action" % n)
        for n in sorted(with_action - CODE_POINTER_STATES):
            if n < PATCH_STATE_COUNT:
                self.fail("state %d has an action but no patch code pointer addresses it" % n)

        # References.
        for i, s in enumerate(states):
            nxt = s.get("next state", "")
            if nxt not in state_ix:
                self.fail("state %d (%s): next state %s does not exist" % (i, s.get("id"), nxt))
            if s.get("sprite", "").upper() not in sprite_set:
                self.fail("state %d (%s): sprite %s does not exist" % (i, s.get("id"), s.get("sprite")))
            for f in s.get("flags", "").split():
                if f not in flags:
                    self.fail("state %d: flag %s is not defined" % (i, f))
        for i, t in enumerate(things):
            for field in ("spawn state", "see state", "pain state", "melee state",
                          "missile state", "crash state", "death state", "xdeath state",
                          "raise state"):
                v = t.get(field, "")
                if v and v not in state_ix:
                    self.fail("thing %d (%s): %s %s does not exist" % (i, t.get("id"), field, v))
            for field in ("see sound", "attack sound", "pain sound", "death sound", "active sound"):
                v = t.get(field, "")
                if v and v not in sound_ids:
                    self.fail("thing %d (%s): %s %s does not exist" % (i, t.get("id"), field, v))
            for field in ("flags", "flags2", "flags3"):
                for f in t.get(field, "").split():
                    if f not in flags:
                        self.fail("thing %d (%s): flag %s is not defined" % (i, t.get("id"), f))
            if i < len(PATCH_HEIGHTS) and float(t.get("height", 0)) != PATCH_HEIGHTS[i]:
                self.fail("thing %d (%s): height %s differs from the patch height %d"
                          % (i, t.get("id"), t.get("height"), PATCH_HEIGHTS[i]))
        for i, s in enumerate(sounds):
            link = s.get("link", "")
            if link and link not in sound_ids:
                self.fail("sound %d (%s): link %s does not exist" % (i, s.get("id"), link))
        for r in db.get("light", []):
            if r.get("state", "") not in state_ix:
                self.fail("light: state %s does not exist" % r.get("state"))
        for m in db.get("map", []):
            if m.get("music", "") and m["music"] not in music_ids:
                self.fail("map %s: music %s does not exist" % (m.get("id"), m["music"]))
            for f in m.get("flags", "").split():
                if f not in flags:
                    self.fail("map %s: flag %s is not defined" % (m.get("id"), f))
            for layer in m.get("sky layer 1", []) + m.get("sky layer 2", []):
                for f in layer.get("flags", "").split():
                    if f not in flags:
                        self.fail("map %s: sky flag %s is not defined" % (m.get("id"), f))
        values = dict((k.lower(), v) for k, v in db.get("values", []))
        for w in range(9):
            for role in ("up", "down", "ready", "atk", "flash"):
                v = values.get("weapon info|%d|%s" % (w, role))
                if v is not None and v not in state_ix:
                    self.fail("value Weapon Info|%d|%s: state %s does not exist" % (w, role, v))
                want = WEAPON_STATES[w][("up", "down", "ready", "atk", "flash").index(role)]
                if v is not None and state_ix.get(v) != want:
                    self.fail("value Weapon Info|%d|%s names state %s (%s), the %s's %s state is %d"
                              % (w, role, v, state_ix.get(v), WEAPON_NAMES[w], role, want))

        # Finale scripts name texts, states, sounds, things and songs that exist.
        for fin in db.get("finale", []):
            where = "finale %s %s" % (fin.get("after") or fin.get("before"), fin.get("game"))
            words = split_script(fin.get("script", ""))
            for cmd, arg in script_refs(words):
                kind, ident = arg
                ok = {"text": ident.lower() in text_ids, "state": ident in state_ix,
                      "sound": ident in sound_ids, "thing": ident in thing_ix,
                      "music": ident in music_ids}[kind]
                if not ok:
                    self.fail("%s: %s names the undefined %s %s" % (where, cmd, kind, ident))

        # Zero-tic loops: a chain of states with 0 tics that comes back.
        for i, s in enumerate(states):
            seen = []
            n = i
            while 0 < n < len(states) and int(states[n].get("tics", 0)) == 0:
                if n in seen:
                    self.fail("states %s form a loop of zero-tic states"
                              % ", ".join(str(x) for x in seen[seen.index(n):]))
                    break
                seen.append(n)
                n = state_ix.get(states[n].get("next state", ""), 0)

    # -- against the IWADs ---------------------------------------------------

    def check_data(self, db, wads):
        lumps = set()
        frames = {}
        textures = set()
        maps = set()
        for path in wads:
            directory = wadlumps.read_directory(path)
            lumps.update(name for name, _, _ in directory)
            for spr, letters in wadlumps.sprite_frames(directory).items():
                for letter, rots in letters.items():
                    frames.setdefault(spr, {}).setdefault(letter, set()).update(rots)
            textures.update(texture_names(path, directory))
            for name, _, _ in directory:
                if (len(name) == 4 and name[0] == "E" and name[2] == "M" and name[1].isdigit()
                        and name[3].isdigit()) or (len(name) == 5 and name.startswith("MAP")
                                                   and name[3:].isdigit()):
                    maps.add(name)
        for i, s in enumerate(self.states):
            spr = s.get("sprite", "").upper()
            frame = int(s.get("frame", "0"), 0) & 0x7FFF
            letter = chr(ord("A") + frame)
            rots = frames.get(spr, {}).get(letter)
            if not rots:
                self.fail("state %d (%s): no lump of sprite %s frame %s in the IWADs"
                          % (i, s.get("id"), spr, letter))
            elif 0 not in rots and not set(range(1, 9)) <= rots:
                self.fail("state %d (%s): sprite %s frame %s lacks rotations %s"
                          % (i, s.get("id"), spr, letter,
                             sorted(set(range(1, 9)) - rots)))
        for i, s in enumerate(db.get("sound", [])):
            lump = s.get("lump", "").upper()
            if i and not s.get("link") and lump not in lumps:
                self.fail("sound %d (%s): lump %s is not in the IWADs" % (i, s.get("id"), lump))
        for i, m in enumerate(db.get("music", [])):
            lump = m.get("lump", "").upper()
            if i and lump not in lumps:
                self.fail("music %d (%s): lump %s is not in the IWADs" % (i, m.get("id"), lump))
        infos = {m.get("id", "").upper() for m in db.get("map", [])}
        for name in sorted(maps - infos):
            self.fail("map %s of the IWADs has no map information" % name)
        for m in db.get("map", []):
            for layer in m.get("sky layer 1", []) + m.get("sky layer 2", []):
                tex = layer.get("texture", "").upper()
                if tex and tex not in textures:
                    self.fail("map %s: sky texture %s is not in the IWADs" % (m.get("id"), tex))
        for fin in db.get("finale", []):
            for cmd, lump in script_lumps(split_script(fin.get("script", ""))):
                if lump.upper() not in lumps:
                    self.fail("finale %s: %s names lump %s, not in the IWADs"
                              % (fin.get("after") or fin.get("before"), cmd, lump))

    def check_name_pictures(self, db, wads):
        texts = {}
        for t in db.get("text", []):
            texts.setdefault(t.get("id", ""), t.get("text", "").replace("\\_", " "))
        for path in wads:
            pairs = NAME_PICTURES.get(os.path.basename(path).lower())
            if not pairs:
                continue
            lumps = read_lumps(path)
            font = {}
            for c in range(33, 96):
                glyph = lumps.get("STCFN%03d" % c)
                if glyph and len(glyph) >= 2:
                    font[chr(c)] = struct.unpack_from("<h", glyph)[0]
            for tid, lump in pairs:
                if tid not in texts or lump not in lumps:
                    self.fail("%s: no text %s or picture %s" % (os.path.basename(path), tid, lump))
                    continue
                name = texts[tid].split(": ", 1)[-1] if "HUSTR" in tid else texts[tid]
                fault = name_shape_fault(name, lumps[lump], font)
                if fault:
                    self.fail("text %s \"%s\" does not read as picture %s of %s: %s"
                              % (tid, name, lump, os.path.basename(path), fault))


def read_lumps(path):
    with open(path, "rb") as f:
        data = f.read()
    return {name: data[pos:pos + size] for name, pos, size in wadlumps.read_directory(path)}


def picture_words(raw):
    """The widths of the words of a name picture (patch format): runs of
    columns with ink, split where WORD_GAP or more columns have none."""
    if len(raw) < 8:
        raise ValueError("picture too short")
    width = struct.unpack_from("<h", raw)[0]
    if width <= 0 or len(raw) < 8 + 4 * width:
        raise ValueError("picture of bad width")
    inked = []
    for x in range(width):
        at = struct.unpack_from("<I", raw, 8 + 4 * x)[0]
        if at >= len(raw):
            raise ValueError("column %d out of the picture" % x)
        inked.append(raw[at] != 0xFF)
    words, start, gap = [], None, 0
    for x, ink in enumerate(inked + [False] * WORD_GAP):
        if ink:
            if start is None:
                start = x
            elif gap >= WORD_GAP:
                words.append(end - start)
                start = x
            end, gap = x + 1, 0
        else:
            gap += 1
    if start is not None:
        words.append(end - start)
    return words


def name_shape_fault(name, picture, font):
    """Why the name cannot be what the picture shows, or None."""
    try:
        shown = picture_words(picture)
    except (ValueError, struct.error) as e:
        return str(e)
    widths = [sum(font.get(c, 4) for c in w.upper()) for w in name.split()]
    if len(widths) != len(shown):
        return "%d words, the picture has %d" % (len(widths), len(shown))
    scale = sum(shown) / sum(widths)
    if not PICTURE_SCALE[0] <= scale <= PICTURE_SCALE[1]:
        return "the picture's words are %.2f times as wide as the name's, not %.1f to %.1f" % (
            (scale,) + PICTURE_SCALE)
    for word, w, p in zip(name.split(), widths, shown):
        if abs(w / sum(widths) - p / sum(shown)) > WORD_SHARE:
            return "the word \"%s\" takes %d%% of the name, its place in the picture %d%%" % (
                word, 100 * w / sum(widths), 100 * p / sum(shown))
    return None


def split_script(script):
    words = []
    for w in script.split():
        if w != ";":
            words.append(w.strip('"'))
    return words


# Commands of the finale language: name -> operand kinds.
FINALE_OPERANDS = {
    "end": "", "if": "w", "ifnot": "w", "goto": "w", "marker": "w", "in": "f",
    "pause": "", "tic": "", "wait": "f", "waittext": "n", "waitanim": "n",
    "canskip": "", "noskip": "", "skiphere": "", "color": "fff", "flat": "L",
    "noflat": "", "offx": "f", "offy": "f", "filter": "ffff", "sound": "S",
    "soundat": "Sf", "seesound": "T", "diesound": "T", "music": "M", "musiconce": "M",
    "nomusic": "", "delpic": "n", "image": "nL", "imageat": "nffL", "patch": "nffL",
    "set": "nL", "x": "nf", "y": "nf", "sx": "nf", "sy": "nf", "scale": "nff",
    "rgb": "nfff", "alpha": "nf", "clranim": "n", "anim": "nLf", "imageanim": "nLf",
    "picsound": "nS", "repeat": "n", "states": "nZi", "deltext": "n", "text": "nffw",
    "textdef": "nffX", "textlump": "nffL", "settext": "nw", "settextdef": "nX",
    "precolor": "ifff", "textrgb": "nfff", "textalpha": "nf", "tx": "nf", "ty": "nf",
    "tsx": "nf", "tsy": "nf", "textscale": "nff", "center": "n", "nocenter": "n",
    "scroll": "ni", "pos": "ni", "rate": "ni", "fonta": "n", "fontb": "n", "linehgt": "ni",
}
REF_KINDS = {"S": "sound", "T": "thing", "M": "music", "Z": "state", "X": "text"}


def walk_script(words):
    i = 0
    while i < len(words):
        cmd = words[i].lower()
        ops = FINALE_OPERANDS.get(cmd)
        if ops is None:
            raise qedparse.QedError("finale script: unknown command %s" % words[i])
        args = words[i + 1:i + 1 + len(ops)]
        if len(args) < len(ops):
            raise qedparse.QedError("finale script: %s has too few operands" % cmd)
        yield cmd, list(zip(ops, args))
        i += 1 + len(ops)


def script_refs(words):
    for cmd, args in walk_script(words):
        for kind, arg in args:
            if kind in REF_KINDS:
                yield cmd, (REF_KINDS[kind], arg)


def script_lumps(words):
    for cmd, args in walk_script(words):
        for kind, arg in args:
            if kind == "L":
                yield cmd, arg


def texture_names(path, directory):
    import struct
    names = set()
    with open(path, "rb") as f:
        for name, pos, size in directory:
            if name not in ("TEXTURE1", "TEXTURE2") or size < 4:
                continue
            f.seek(pos)
            data = f.read(size)
            count = struct.unpack_from("<i", data, 0)[0]
            for k in range(max(0, min(count, (size - 4) // 4))):
                off = struct.unpack_from("<i", data, 4 + 4 * k)[0]
                if 0 <= off <= size - 8:
                    names.add(data[off:off + 8].split(b"\0", 1)[0].decode("latin-1").upper())
    return names


# -- the engine's run-time tables -------------------------------------------

DUMP_FIELDS = {
    "thing": ["id", "vorned number", "spawn state", "see state", "pain state", "melee state",
              "missile state", "crash state", "death state", "xdeath state", "raise state",
              "see sound", "attack sound", "pain sound", "death sound", "active sound",
              "flags", "flags2", "flags3", "height"],
    "state": ["id", "sprite", "frame", "tics", "action", "next state"],
    "sprite": ["id"],
    "sound": ["id", "lump", "link"],
    "music": ["id", "lump"],
    "text": ["id"],
}
STATE_REFS = ("spawn state", "see state", "pain state", "melee state", "missile state",
              "crash state", "death state", "xdeath state", "raise state")
SOUND_REFS = ("see sound", "attack sound", "pain sound", "death sound", "active sound")


def read_engine_dump(path):
    """The tables kvdefdump wrote, as records like those of the files: numbered
    references become the ids of the records they number ("#N" for a number
    that numbers none), the flag numbers are dropped and heights are units."""
    db = {kind: [] for kind in DUMP_FIELDS}
    with open(path, encoding="latin-1") as f:
        for ln, line in enumerate(f, 1):
            cols = line.rstrip("\n").split("\t")
            kind = cols[0]
            fields = DUMP_FIELDS.get(kind)
            if fields is None or len(cols) != len(fields) + 2 or cols[1] != str(len(db[kind])):
                raise qedparse.QedError("%s:%d: not a line of the engine's tables" % (path, ln))
            db[kind].append(dict(zip(fields, cols[2:])))

    def ident(table, n, none):
        n = int(n)
        if n == -1 and none is not None:
            return none
        return table[n]["id"] if 0 <= n < len(table) else "#%d" % n

    states, sounds = db["state"], db["sound"]
    for t in db["thing"]:
        for field in STATE_REFS:
            t[field] = ident(states, t[field], "")
        for field in SOUND_REFS:
            t[field] = ident(sounds, t[field], "")
        for field in ("flags", "flags2", "flags3"):
            del t[field]
        t["height"] = str(int(t["height"]) / 65536.0)
    for s in states:
        s["next state"] = ident(states, s["next state"], None)
    for s in sounds:
        s["link"] = ident(sounds, s["link"], "")
    return db


def data_dir():
    d = os.environ.get("KV_GAME_DATA") or os.path.join(ROOT, "..", "shared", "data")
    return d if os.path.isdir(os.path.join(d, "iwad")) else None


def main(argv):
    defs = os.path.join(ROOT, "data", "Defs")
    data = None
    use_data = True
    engine_dump = None
    args = argv[1:]
    while args:
        a = args.pop(0)
        if a == "--defs":
            defs = args.pop(0)
        elif a == "--data":
            data = args.pop(0)
        elif a == "--no-data":
            use_data = False
        elif a == "--engine-dump":
            engine_dump = args.pop(0)
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    checker = Checker()
    if engine_dump:
        use_data = False
    try:
        if engine_dump:
            db = read_engine_dump(engine_dump)
        else:
            db = qedparse.read_set([os.path.join(defs, f) for f in DEF_FILES])
        counts = ", ".join("%d %s" % (len(db.get(k, [])), w) for k, w in (
            ("thing", "things"), ("state", "states"), ("sprite", "sprite names"),
            ("sound", "sound effects"), ("music", "songs"), ("text", "text strings"),
            ("map", "map infos"), ("finale", "finales"), ("light", "lights")))
        print("check_defs: read %s" % counts)
        checker.check_defs(db)
    except (qedparse.QedError, OSError, ValueError) as e:
        checker.fail(str(e))
        db = None
    skipped = False
    if db is not None and use_data:
        data = data or data_dir()
        if data is None:
            if os.environ.get("CI") == "true":
                checker.fail("game data not found: set KV_GAME_DATA to the data folder")
            else:
                print("check_defs: game data not found; set KV_GAME_DATA to the data folder "
                      "to check the definitions against the IWADs")
                skipped = True
        else:
            iwads = sorted(os.path.join(data, "iwad", f) for f in os.listdir(os.path.join(data, "iwad"))
                           if f.lower().endswith(".wad"))
            try:
                checker.check_data(db, iwads)
                checker.check_name_pictures(db, iwads)
            except (OSError, ValueError, qedparse.QedError) as e:
                checker.fail(str(e))
            print("check_defs: checked against %s" % ", ".join(os.path.basename(p) for p in iwads))
    for e in checker.errors:
        print("check_defs: %s" % e)
    if checker.errors:
        print("check_defs: %d problem(s)" % len(checker.errors))
        return 1
    return SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
