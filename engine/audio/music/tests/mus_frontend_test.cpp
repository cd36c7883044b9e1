// The music front end over recording drivers: which interfaces it takes
// at start-up, the volumes and per-pass calls it passes on, the order of
// sources it tries for a definition, and the music commands.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/tests/mus_fixture.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

using namespace mus_test;

// Swaps musDrivers for fakes that append a line of text to calls, so a test can compare what the
// front end did, and in what order, as a list of strings. Get and Pause leave no line. The play
// functions return distinct numbers, 11 to 14, which show the interface a result came from. The
// fixture supplies a base directory with a sound file, a WAD of two lumps and one music
// definition, and Start runs Mus_Init and then empties calls. The enum values index fakes and are
// the template arguments that tie each function to its interface.
enum { WIN_MUS, WIN_CD, FMOD_EXT, FMOD_CD, NUM_FAKES };

// The name begins each recorded line, while the id is what the interface reports about itself
// through Get. A test sets a result to 0 to make that call fail.
struct Fake {
  const char* name;
  const char* id;
  int initResult = 1, getResult = 1;
};
Fake fakes[NUM_FAKES] = {{"WinMus", "Win/Mus"}, {"WinCD", "Win/CD"}, {"FModExt", "FMod/Ext"}, {"FModCD", "FMod/CD"}};
int winDriverResult = 1, fmodDriverResult = 1;
std::vector<std::string> calls;
std::string songBuffer;  // what the caller copied into the last song buffer
// One store serves both interfaces that take a song buffer, so it holds the song copied in last.
std::vector<char> bufferStore;

void Call(const std::string& s) { calls.push_back(s); }

// The interface tables hold plain function pointers with no context argument. The template
// parameter gives each fake its own function, which knows whose line to record.
template <int K>
int Init() {
  Call(std::string(fakes[K].name) + " Init");
  return fakes[K].initResult;
}
template <int K>
void Update() {
  Call(std::string(fakes[K].name) + " Update");
}
template <int K>
int Set(int property, float value) {
  char text[80];
  // %g drops trailing zeros, so a volume of 0.5 is recorded as "WinMus Set 1 0.5" and 0 as "WinMus
  // Set 1 0".
  snprintf(text, sizeof text, "%s Set %d %g", fakes[K].name, property, value);
  Call(text);
  return 0;
}
template <int K>
int Get(int property, void* out) {
  // Property 0 asks for the id. When getResult is 0 the output stays untouched, and the front end
  // lists the interface as "?".
  if (property == 0 && fakes[K].getResult) strcpy(static_cast<char*>(out), fakes[K].id);
  return property == 0 ? fakes[K].getResult : 0;
}
template <int K>
int Pause(int) {
  return 0;
}
template <int K>
void Stop() {
  Call(std::string(fakes[K].name) + " Stop");
}
template <int K>
void* SongBuffer(int length) {
  Call(std::string(fakes[K].name) + " SongBuffer " + std::to_string(length));
  // The store has one zero byte more than was asked for, so even a length of 0 yields a valid
  // pointer. It stays valid until the next SongBuffer call.
  bufferStore.assign(static_cast<size_t>(length) + 1, 0);
  return bufferStore.data();
}
// Leaves out the extra byte that SongBuffer added. The explicit length keeps zero bytes within a
// song, and the empty check stops size() - 1 from wrapping around before the first song.
std::string Copied() { return std::string(bufferStore.data(), bufferStore.empty() ? 0 : bufferStore.size() - 1); }
int MusPlay(int looped) {
  Call("WinMus Play " + std::to_string(looped) + " " + Copied());
  return 11;
}
int ExtPlayFile(const char* path, int looped) {
  Call("FModExt PlayFile " + std::string(path) + " " + std::to_string(looped));
  return 12;
}
int ExtPlayBuffer(int looped) {
  Call("FModExt PlayBuffer " + std::to_string(looped) + " " + Copied());
  return 13;
}
template <int K>
int CdPlay(int track, int looped) {
  Call(std::string(fakes[K].name) + " Play " + std::to_string(track) + " " + std::to_string(looped));
  return 14;
}
int WinDriverInit() {
  Call("Win driver Init");
  return winDriverResult;
}
void WinDriverShutdown() { Call("Win driver Shutdown"); }
int FModDriverInit() {
  Call("FMod driver Init");
  return fmodDriverResult;
}
void FModDriverShutdown() { Call("FMod driver Shutdown"); }

// The initialisation goes by position, so this order must match the fields of the general part of
// an interface.
#define GEN(K) {Init<K>, Update<K>, Set<K>, Get<K>, Pause<K>, Stop<K>}
MusicDriver fakeWin = {WinDriverInit, WinDriverShutdown};
MusicDriver fakeFMod = {FModDriverInit, FModDriverShutdown};
MusicInterfaceMus fakeWinMus = {GEN(WIN_MUS), SongBuffer<WIN_MUS>, MusPlay};
MusicInterfaceCd fakeWinCd = {GEN(WIN_CD), CdPlay<WIN_CD>};
MusicInterfaceExt fakeExt = {GEN(FMOD_EXT), SongBuffer<FMOD_EXT>, ExtPlayFile, ExtPlayBuffer};
MusicInterfaceCd fakeFModCd = {GEN(FMOD_CD), CdPlay<FMOD_CD>};

// Four signature bytes and five more make 9, the length in the expected "SongBuffer 9" lines.
// kOggLump is also 9 bytes long, so only the copied text tells the two lumps apart.
const std::string kMusLump = std::string("MUS\x1A", 4) + "score";
const std::string kOggLump = "OggS-song";

// Appends the value with its low byte first, as WAD files store it: 30 becomes 1E 00 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back(static_cast<char>(v >> (8 * i)));
}

class MusicFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    calls.clear();
    savedDrivers = musDrivers;
    musDrivers = {&fakeWin, &fakeWinMus, &fakeWinCd, &fakeFMod, &fakeExt, &fakeFModCd};
    for (Fake& f : fakes) f.initResult = f.getResult = 1;
    winDriverResult = fmodDriverResult = 1;
    musPreference = 1;
    base = dir.path() + "/";
    FS_SetBaseDir(base.c_str());
    FILE* f = fopen((base + "song.ogg").c_str(), "wb");
    fputs("ogg", f);
    fclose(f);
    // A WAD of a MUS lump and a lump of another format.
    std::string wad = "PWAD";
    // The header gives the number of lumps and then the place of the directory: 12 header bytes
    // and two lumps of 9 put it at 30.
    Put32(wad, 2);
    Put32(wad, static_cast<uint32_t>(12 + kMusLump.size() + kOggLump.size()));
    wad += kMusLump + kOggLump;
    // Each directory entry is an offset, a size and a name of eight bytes. The first lump starts
    // right after the header at 12, the second at 12 + 9 = 21.
    Put32(wad, 12);
    Put32(wad, static_cast<uint32_t>(kMusLump.size()));
    // The explicit length of 8 matters: without it the append would stop at the first zero and
    // leave the entry too short.
    wad.append("D_MUS\0\0\0", 8);
    Put32(wad, static_cast<uint32_t>(12 + kMusLump.size()));
    Put32(wad, static_cast<uint32_t>(kOggLump.size()));
    wad.append("D_OGG\0\0\0", 8);
    FILE* w = fopen((base + "music.wad").c_str(), "wb");
    fwrite(wad.data(), 1, wad.size(), w);
    fclose(w);
    ASSERT_EQ(W_AddFile((base + "music.wad").c_str()), 1);
    savedMusic = defs.music;
    savedCount = defs.count[DEFK_MUSIC].num;
    // The definitions now point at an array inside the fixture, which dies with it, so TearDown
    // must put the saved pointer and count back.
    defs.music = music;
    defs.count[DEFK_MUSIC].num = 1;
    strcpy(music[0].id, "e1m1");
    strcpy(music[0].lumpName, "D_MUS");
  }
  void TearDown() override {
    // Closing comes first, while musDrivers still names the fakes, so the shutdown calls reach
    // them and not the real drivers.
    Mus_Close();
    musDrivers = savedDrivers;
    musPreference = 1;
    defs.music = savedMusic;
    defs.count[DEFK_MUSIC].num = savedCount;
    W_Shutdown();
    FS_SetBaseDir("");
    Z_Shutdown();
    ArgShutdown();
  }
  std::string Start(const char* args) {
    ArgInit(args);
    std::string log = Captured([] { EXPECT_EQ(Mus_Init(), 1); });
    // Start-up calls are dropped so that a test sees just what its own steps cause.
    calls.clear();
    return log;
  }
  // The words are taken by value, so the argv pointers refer to storage that lasts for the whole
  // call and that the command may write to.
  int Command(std::vector<std::string> words, int (*cmd)(int, char**) = CCmdPlayMusic) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return cmd(static_cast<int>(argv.size()), argv.data());
  }

  TempDir dir;
  std::string base;
  MusicDriverSet savedDrivers{};
  MusicDef music[1] = {};
  MusicDef* savedMusic = nullptr;
  int savedCount = 0;
};

// Mus_Start stops the interfaces in use before it tries a source. The Windows CD fake is absent
// because the FMod one takes its place when that driver runs.
const std::vector<std::string> kStopAll = {"WinMus Stop", "FModExt Stop", "FModCD Stop"};

// Takes the first list by value, so kStopAll itself stays unchanged.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both drivers start before any interface, then come the MUS, external and CD interfaces, each
// getting property 1 set to 0 if its Init succeeded. The FMod CD interface is preferred to the
// Windows one while the FMod driver is up. A CD interface that fails is logged but still listed.
// With -nomusic nothing is called, and Mus_Init still returns 1.
TEST_F(MusicFrontEnd, StartUpChoosesInterfaces) {
  struct Case {
    const char* args;
    int winOk, fmodOk, cdInitOk, extGetOk;
    std::vector<std::string> calls;
    const char* log;
  } cases[] = {
      {"Kelvarne -verbose", 1, 1, 1, 1,
       {"Win driver Init", "FMod driver Init", "WinMus Init", "WinMus Set 1 0", "FModExt Init", "FModExt Set 1 0",
        "FModCD Init", "FModCD Set 1 0"},
       "Mus_Init: Interfaces: Win/Mus, FMod/Ext, FMod/CD\n"},
      {"Kelvarne -verbose -nofmod", 1, 1, 1, 1,
       {"Win driver Init", "WinMus Init", "WinMus Set 1 0", "WinCD Init", "WinCD Set 1 0"},
       "Mus_Init: Interfaces: Win/Mus, Win/CD\n"},
      {"Kelvarne -verbose", 1, 0, 0, 1,
       {"Win driver Init", "FMod driver Init", "WinMus Init", "WinMus Set 1 0", "WinCD Init"},
       "Mus_Init: Failed to initialize CD interface.\nMus_Init: Interfaces: Win/Mus, Win/CD\n"},
      {"Kelvarne -verbose", 0, 1, 1, 0,
       {"Win driver Init", "FMod driver Init", "FModExt Init", "FModExt Set 1 0", "FModCD Init", "FModCD Set 1 0"},
       "Mus_Init: Failed to initialize Win driver.\nMus_Init: Interfaces: ?, FMod/CD\n"},
      {"Kelvarne", 1, 1, 0, 1,
       {"Win driver Init", "FMod driver Init", "WinMus Init", "WinMus Set 1 0", "FModExt Init", "FModExt Set 1 0",
        "FModCD Init"},
       "Mus_Init: Failed to initialize CD interface.\n"},
      {"Kelvarne -nomusic", 1, 1, 1, 1, {}, ""},
  };
  for (const Case& c : cases) {
    winDriverResult = c.winOk;
    fmodDriverResult = c.fmodOk;
    // One switch fails both CD fakes, as the arguments and driver results of a case decide which
    // of them gets used.
    fakes[WIN_CD].initResult = fakes[FMOD_CD].initResult = c.cdInitOk;
    fakes[FMOD_EXT].getResult = c.extGetOk;
    calls.clear();
    ArgInit(c.args);
    int result = 0;
    EXPECT_EQ(Captured([&] { result = Mus_Init(); }), c.log) << c.args;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, c.calls) << c.args;
    calls.clear();
    EXPECT_EQ(Mus_Init(), 1);  // a second start does nothing
    EXPECT_TRUE(calls.empty());
    // Without this the next case would meet a front end already started, and its Mus_Init would do
    // nothing.
    Mus_Close();
    ArgShutdown();
  }
}

TEST_F(MusicFrontEnd, VolumesStopsAndUpdatesReachTheInterfacesInUse) {
  // Not started: nothing is passed on.
  Mus_ApplyVolume(0.5f);
  Mus_StopAll();
  Mus_TickInterfaces();
  EXPECT_EQ(Mus_Start(&music[0], 1), 0);
  EXPECT_TRUE(calls.empty());

  // Without the FMod driver the Windows CD interface is in use, and there is no external one to
  // appear in the list.
  Start("Kelvarne -nofmod");
  Mus_ApplyVolume(0.5f);
  Mus_TickInterfaces();
  Mus_StopAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"WinMus Set 1 0.5", "WinCD Set 1 0.5", "WinMus Update", "WinCD Update",
                                             "WinMus Stop", "WinCD Stop"}));
  calls.clear();
  Mus_Close();
  // Both drivers are shut down, in the reverse of their start-up order, even though -nofmod kept
  // the FMod one from starting.
  EXPECT_EQ(calls, (std::vector<std::string>{"FMod driver Shutdown", "Win driver Shutdown"}));
  calls.clear();
  Mus_Close();
  Mus_ApplyVolume(1);
  EXPECT_TRUE(calls.empty());
}

// The preference picks the source tried first: 0 the MUS lump, 1 the external file, 2 the CD. If
// that one has nothing to play the others follow, so with preference 1 a missing gone.ogg leads to
// the lump D_MUS and result 11. The log text shows that the missing file is reported on the way.
TEST_F(MusicFrontEnd, DefinitionsPlayFromTheFirstSourceInTheOrder) {
  struct Case {
    const char* what;
    int preference;
    const char* lump;
    const char* ext;
    int cdTrack;
    int result;
    std::vector<std::string> plays;  // after the stops
    const char* log;
  } cases[] = {
      {"CD first: the track, though the file exists", 2, "D_MUS", "song.ogg", 3, 14, {"FModCD Play 3 0"}, ""},
      {"a cd: name stands for the track", 2, "", "CD:7", 0, 14, {"FModCD Play 7 0"}, ""},
      {"external first: the file", 1, "D_MUS", "song.ogg", 3, 12, {"FModExt PlayFile <base>song.ogg 0"}, ""},
      {"a missing file falls back to the MUS lump", 1, "D_MUS", "gone.ogg", 0, 11,
       {"WinMus SongBuffer 9", "WinMus Play 0 " + kMusLump}, "Mus_GetExt: Song e1m1: gone.ogg not found.\n"},
      {"a non-MUS lump plays through the external interface", 0, "D_OGG", "", 0, 13,
       {"FModExt SongBuffer 9", "FModExt PlayBuffer 0 " + kOggLump}, ""},
      {"MUS first", 0, "D_MUS", "song.ogg", 0, 11, {"WinMus SongBuffer 9", "WinMus Play 0 " + kMusLump}, ""},
      {"a MUS lump never goes to the external interface", 2, "D_MUS", "", 0, 11,
       {"WinMus SongBuffer 9", "WinMus Play 0 " + kMusLump}, ""},
      {"CD last", 1, "NOSUCH", "", 5, 14, {"FModCD Play 5 0"}, ""},
      {"nothing to play", 1, "NOSUCH", "", 0, 0, {}, ""},
  };
  Start("Kelvarne");
  for (const Case& c : cases) {
    MusicDef d{};
    strcpy(d.id, "e1m1");
    strcpy(d.lumpName, c.lump);
    strcpy(d.ext, c.ext);
    d.cdTrack = c.cdTrack;
    musPreference = c.preference;
    calls.clear();
    int result = -1;
    EXPECT_EQ(Captured([&] { result = Mus_Start(&d, 0); }), c.log) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    // The stops are expected in every case, even where no source is found and the result is 0.
    std::vector<std::string> expected = kStopAll;
    for (std::string p : c.plays) {
      // The temporary directory is not known when the table is written, so <base> stands for it
      // and is replaced here.
      if (size_t at = p.find("<base>"); at != std::string::npos) p.replace(at, 6, base);
      expected.push_back(p);
    }
    EXPECT_EQ(calls, expected) << c.what;
  }
}

// The file song.ogg exists and external music is preferred, but no interface can play it, so the
// choice falls to CD track 2. The looped argument of 1 arrives as the last number of the recorded
// line.
TEST_F(MusicFrontEnd, WithoutTheExternalDriverFilesCannotPlayAndCdGoesThroughWindows) {
  Start("Kelvarne -nofmod");
  MusicDef d{};
  strcpy(d.id, "x");
  strcpy(d.ext, "song.ogg");
  d.cdTrack = 2;
  EXPECT_EQ(Mus_Start(&d, 1), 14);
  EXPECT_EQ(calls, (std::vector<std::string>{"WinMus Stop", "WinCD Stop", "WinCD Play 2 1"}));
}

// A named definition gives 1 when it is found, while the lump, file, cd and playext forms hand
// back the interface's own number. Subcommands and lump names match in either case. A leading > or
// } in a file name becomes the base directory, and an absolute path passes through unchanged.
TEST_F(MusicFrontEnd, Commands) {
  struct Case {
    std::vector<std::string> words;
    int (*cmd)(int, char**);
    int result;
    std::vector<std::string> calls;
    const char* log;
  } cases[] = {
      {{"playmusic"}, CCmdPlayMusic, 1, {},
       "Usage:\n  playmusic (music-def)\n  playmusic lump (lumpname)\n  playmusic file (filename)\n  playmusic cd (track)\n"},
      {{"playmusic", "a", "b", "c"}, CCmdPlayMusic, 1, {}, nullptr},
      {{"playmusic", "nosuch"}, CCmdPlayMusic, 0, {}, "Music 'nosuch' not defined.\n"},
      {{"playmusic", "e1m1"}, CCmdPlayMusic, 1,  // looped; the result is 1 whatever the interface says
       Then(kStopAll, {"FModExt SongBuffer 9", "FModExt PlayBuffer 1 " + kOggLump}), ""},
      {{"playmusic", "lump", "NOSUCH"}, CCmdPlayMusic, 0, {}, ""},
      {{"playmusic", "LUMP", "d_mus"}, CCmdPlayMusic, 11,
       Then(kStopAll, {"WinMus SongBuffer 9", "WinMus Play 1 " + kMusLump}), ""},
      {{"playmusic", "lump", "D_OGG"}, CCmdPlayMusic, 13,
       Then(kStopAll, {"FModExt SongBuffer 9", "FModExt PlayBuffer 1 " + kOggLump}), ""},
      {{"playmusic", "file", ">tunes/a.mp3"}, CCmdPlayMusic, 12, Then(kStopAll, {"FModExt PlayFile <base>tunes/a.mp3 1"}), ""},
      {{"playmusic", "cd", "4"}, CCmdPlayMusic, 14, Then(kStopAll, {"FModCD Play 4 1"}), ""},
      {{"playmusic", "tape", "4"}, CCmdPlayMusic, 1, {}, ""},
      {{"playext"}, CCmdPlayExt, 1, {}, "Usage: playext (filename)\n"},
      {{"playext", "a", "b"}, CCmdPlayExt, 1, {}, "Usage: playext (filename)\n"},
      {{"playext", "}b.ogg"}, CCmdPlayExt, 12, Then(kStopAll, {"FModExt PlayFile <base>b.ogg 1"}), ""},
      {{"playext", "/abs/c.ogg"}, CCmdPlayExt, 12, Then(kStopAll, {"FModExt PlayFile /abs/c.ogg 1"}), ""},
      {{"stopmusic"}, CCmdStopMusic, 1, kStopAll, ""},
  };
  Start("Kelvarne");
  bufferStore.clear();
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    // With this lump and no external file, playing e1m1 must go through the external interface's
    // song buffer, which would return 13; the command's 1 is thus visibly not the interface's
    // result.
    strcpy(music[0].lumpName, "D_OGG");
    calls.clear();
    int result = -1;
    std::string log = Captured([&] { result = Command(c.words, c.cmd); });
    // A null log means the text is not compared; the case with too many words uses it and checks
    // only the result and the calls.
    if (c.log) {
      EXPECT_EQ(log, c.log) << line;
    }
    EXPECT_EQ(result, c.result) << line;
    std::vector<std::string> expected;
    for (std::string p : c.calls) {
      if (size_t at = p.find("<base>"); at != std::string::npos) p.replace(at, 6, base);
      expected.push_back(p);
    }
    EXPECT_EQ(calls, expected) << line;
  }
}

// Mus_Init is never run here. Only playmusic reports the absence and returns 0; playext and
// stopmusic return 1, and no fake is called.
TEST_F(MusicFrontEnd, CommandsWithoutMusic) {
  ArgInit("Kelvarne");
  EXPECT_EQ(Captured([&] { EXPECT_EQ(Command({"playmusic", "e1m1"}), 0); }), "The Mus module is not available.\n");
  EXPECT_EQ(Command({"playext", "x.ogg"}, CCmdPlayExt), 1);
  EXPECT_EQ(Command({"stopmusic"}, CCmdStopMusic), 1);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
