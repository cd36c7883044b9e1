// Input devices through synthesised SDL events, the event ring, key repeat
// and the key maps.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "engine/core/input/b_bind.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/input/i_input.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

// What Record received during the last Read, motion and axis events included.
std::vector<InputEvent> seen;
// The clock that key repeat sees. It moves only when a test changes it, which makes the repeat
// tics exact.
uint32_t nowTic = 0;

// Sits in the privileged responder, the first to be offered an event, and returns 0 so that the
// event still reaches the later responders, the bindings among them.
int Record(InputEvent* ev) {
  seen.push_back(*ev);
  return 0;
}

uint32_t FakeTics() { return nowTic; }

// The part of an event that most tests compare; the stream operator lets a failed comparison print
// readable values.
struct Ev {
  int type, data1;
  bool operator==(const Ev& o) const { return type == o.type && data1 == o.data1; }
};
std::ostream& operator<<(std::ostream& os, const Ev& e) { return os << "{" << e.type << "," << e.data1 << "}"; }

// Drives the whole path of an input: Key and MouseButton push an SDL event, the layer's watch
// takes it in, and Read runs one dispatch and returns what Record saw. Nothing arrives before Read
// is called.
class DeviceTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // Has to be set before SDL starts its video part, so the tests run without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ConsoleTest::SetUp();
    BW_InitKeyMaps();
    // The ring and the key repeat state are global, so leftovers of an earlier test would show up
    // as events of this one.
    I_ClearEvents();
    BW_ResetKeyRepeat();
    nowTic = 0;
    I_SetTicSource(FakeTics);
    gx.PrivilegedResponder = Record;
    ASSERT_EQ(I_Init(), 1);
    Read();  // starts from a quiet state
  }
  void TearDown() override {
    I_Shutdown();
    gx.PrivilegedResponder = nullptr;
    I_SetTicSource(nullptr);
    useJoystick = 0;
    showScanCodes = 0;
    ConsoleTest::TearDown();
  }

  // One tic's read and dispatch; the key events and button events it gave.
  static std::vector<Ev> Read() {
    // seen is refilled by each read and keeps every event. The returned list leaves out mouse
    // motion, axes and sliders, which are posted even without a change and would clutter each
    // comparison.
    seen.clear();
    BW_DispatchEvents();
    std::vector<Ev> out;
    for (const InputEvent& e : seen)
      if (e.type != EV_MOUSE && e.type != EV_JOY_AXIS && e.type != EV_JOY_SLIDER) out.push_back({e.type, e.data1});
    return out;
  }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    // SDL calls its event watches while pushing, so the change is recorded at once and does not
    // depend on a window or a message loop.
    SDL_PushEvent(&e);
  }
  static void MouseButton(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
};

TEST_F(DeviceTest, HeldKeyRepeatsAfterTheFirstWaitThenAtTheSecond) {
  Key(SDL_SCANCODE_A, true);
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_KEY_DOWN, 'a'}}));
  std::vector<uint32_t> repeatTics;
  for (nowTic = 1; nowTic <= 30; nowTic++)
    for (const Ev& e : Read()) {
      EXPECT_EQ(e, (Ev{EV_KEY_REPEAT, 'a'}));
      repeatTics.push_back(nowTic);
    }
  // The press came at tic 0: the first repeat follows 15 tics later, then one each 4 tics. The
  // next would be due at 31, after the loop.
  EXPECT_EQ(repeatTics, (std::vector<uint32_t>{15, 19, 23, 27}));
  // The loop left nowTic at 31, where another repeat is due; going back to 30 lets the release
  // come alone.
  nowTic = 30;
  Key(SDL_SCANCODE_A, false);
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_KEY_UP, 'a'}}));
  // Far more than either wait passes, so a key still counted as held would repeat here.
  nowTic += 40;
  EXPECT_TRUE(Read().empty());
}

TEST_F(DeviceTest, ShowScancodesPrintsTheKeyCodeOfAPress) {
  Con_ExecuteLine("input-key-show-scancodes 1", 0);
  TakeLines();
  Key(SDL_SCANCODE_A, true);
  Read();
  Key(SDL_SCANCODE_A, false);
  Read();
  // Just one line for the press and the release together: the release prints nothing.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Scancode: 97 (0x61)"});
}

TEST_F(DeviceTest, SdlKeysReachTheDefaultKeyCodes) {
  struct Case {
    SDL_Scancode sc;
    int key;
  } cases[] = {{SDL_SCANCODE_A, 'a'},          {SDL_SCANCODE_0, '0'},         {SDL_SCANCODE_GRAVE, '`'},
               {SDL_SCANCODE_RETURN, 13},      {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_BACKSPACE, 127},
               {SDL_SCANCODE_LSHIFT, 158},     {SDL_SCANCODE_RSHIFT, 158},    {SDL_SCANCODE_RCTRL, 159},
               {SDL_SCANCODE_RALT, 160},       {SDL_SCANCODE_UP, 130},        {SDL_SCANCODE_RIGHT, 128},
               {SDL_SCANCODE_F1, 132},         {SDL_SCANCODE_F11, 142},       {SDL_SCANCODE_KP_0, 155},
               {SDL_SCANCODE_KP_PERIOD, 156},  {SDL_SCANCODE_KP_MINUS, 45},   {SDL_SCANCODE_PAGEDOWN, 164},
               {SDL_SCANCODE_DELETE, 162},     {SDL_SCANCODE_PAUSE, 157},     {SDL_SCANCODE_KP_DIVIDE, 47}};
  // Both changes are pushed before one read, so a quick tap has to come out as a press and a
  // release, in that order. Some keys share a code on purpose of the default map: both Shift keys
  // give 158, Return and keypad Enter give 13.
  for (const Case& c : cases) {
    Key(c.sc, true);
    Key(c.sc, false);
    EXPECT_EQ(Read(), (std::vector<Ev>{{EV_KEY_DOWN, c.key}, {EV_KEY_UP, c.key}})) << SDL_GetScancodeName(c.sc);
  }
}

TEST_F(DeviceTest, ShiftHeldGivesTheShiftMapToText) {
  Key(SDL_SCANCODE_LSHIFT, true);
  // The Shift flag is set while events are dispatched, so the text changes only after a read.
  Read();
  EXPECT_EQ(BW_KeyToText('a'), 'A');
  EXPECT_EQ(BW_KeyToText('1'), '!');
  Key(SDL_SCANCODE_LSHIFT, false);
  Read();
  EXPECT_EQ(BW_KeyToText('a'), 'a');
}

TEST_F(DeviceTest, WheelStepGivesMotionThenButtonDownThenUp) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  SDL_PushEvent(&e);
  std::vector<Ev> first = Read();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].type, EV_MOUSE);
  // One wheel step counts 120 in data3.
  EXPECT_EQ(seen[0].data3, 120);
  // A wheel step has no release of its own: it is reported as a button press in the same read, and
  // the next read posts the matching release.
  EXPECT_EQ(first, (std::vector<Ev>{{EV_MOUSE_BDOWN, MOUSE_WHEEL_UP}}));
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_MOUSE_BUP, MOUSE_WHEEL_UP}}));
  e.wheel.y = -1;
  SDL_PushEvent(&e);
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_MOUSE_BDOWN, MOUSE_WHEEL_DOWN}}));
}

TEST_F(DeviceTest, MouseButtonsAndMotion) {
  MouseButton(SDL_BUTTON_LEFT, true);
  MouseButton(SDL_BUTTON_RIGHT, true);
  // Presses taken in one read share one event: left is 1, right is 2, together 3.
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_MOUSE_BDOWN, 3}}));
  MouseButton(SDL_BUTTON_RIGHT, false);
  MouseButton(SDL_BUTTON_MIDDLE, true);
  // Middle is 4. Presses are posted ahead of releases, whatever order they came in.
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_MOUSE_BDOWN, 4}, {EV_MOUSE_BUP, 2}}));
  // A click pressed and released between two reads still goes down and up;
  // a held button released and pressed again in between stays down.
  MouseButton(SDL_BUTTON_RIGHT, true);
  MouseButton(SDL_BUTTON_RIGHT, false);
  MouseButton(SDL_BUTTON_MIDDLE, false);
  MouseButton(SDL_BUTTON_MIDDLE, true);
  // The right button, up before and after, still gives its press and release with mask 2. The
  // middle button, held before and after, gives nothing.
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_MOUSE_BDOWN, 2}, {EV_MOUSE_BUP, 2}}));
  EXPECT_EQ(Read(), (std::vector<Ev>{}));

  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.xrel = 5;
  m.motion.yrel = 7;
  SDL_PushEvent(&m);
  Read();
  ASSERT_EQ(seen[0].type, EV_MOUSE);
  EXPECT_EQ(seen[0].data1, 5);
  // SDL counts y downwards, so a movement of 7 down arrives as -7.
  EXPECT_EQ(seen[0].data2, -7);  // up is positive
  mouseInverseY = 1;
  mouseDisableX = 1;
  SDL_PushEvent(&m);
  Read();
  // TearDown does not reset these two, so they are put back here for the tests that follow.
  mouseInverseY = mouseDisableX = 0;
  EXPECT_EQ(seen[0].data1, 0);
  EXPECT_EQ(seen[0].data2, 7);
  Read();
  EXPECT_EQ(seen[0].type, EV_MOUSE);  // also posted without movement
  EXPECT_EQ(seen[0].data1, 0);
}

// Beyond the dead zone the rest is stretched back to 100: with value 30 and zone 10, 20 * 100 / 90
// gives 22. With 95 and 90 the remaining 5 of 10 gives 50. Values past 100 are held at 100, and
// the sign is kept.
TEST(JoyDeadZone, CutsTowardZeroAndStretchesTheRest) {
  struct Case {
    int value, deadZone, expected;
  } cases[] = {{100, 10, 100}, {7, 10, 0},    {-7, 10, 0},   {-30, 10, -22}, {30, 10, 22},
               {10, 10, 0},    {-10, 10, 0},  {11, 10, 1},   {200, 10, 100}, {-200, 10, -100},
               {50, 0, 50},    {95, 90, 50},  {89, 90, 0},   {-100, 90, -100}};
  for (const Case& c : cases)
    EXPECT_EQ(I_JoyDeadZone(c.value, c.deadZone), c.expected) << c.value << " dz " << c.deadZone;
}

class JoystickTest : public DeviceTest {
 protected:
  // The order matters: the virtual device, with 8 axes, 32 buttons and one hat, must exist and
  // useJoystick must be on before DeviceTest::SetUp calls I_Init, which looks for a joystick.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    useJoystick = 1;
    DeviceTest::SetUp();
    // SDL finds a joystick by its instance only while it is open, so a handle here also shows that
    // I_Init opened the device.
    joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joy, nullptr);
    ASSERT_TRUE(I_HasJoystick());
  }
  void TearDown() override {
    // The input layer shuts down first, so it has let go of the device before it is detached. The
    // last call balances the SDL_InitSubSystem of SetUp.
    DeviceTest::TearDown();
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // The first event of the type from the last read. The pointer leads into seen, so the next Read
  // makes it invalid.
  const InputEvent* Find(int type) {
    for (const InputEvent& e : seen)
      if (e.type == type) return &e;
    return nullptr;
  }
  int device = -1;
  SDL_Joystick* joy = nullptr;
};

TEST_F(JoystickTest, AxesThroughTheDivisorAndDeadZone) {
  SDL_JoystickSetVirtualAxis(joy, 0, 16384);   // 5000 of 10000
  SDL_JoystickSetVirtualAxis(joy, 1, -32768);  // full
  SDL_JoystickSetVirtualAxis(joy, 2, 1000);    // inside the dead zone
  SDL_JoystickSetVirtualAxis(joy, 6, -2000);   // -610: -12 after the divisor
  joyInverse[1] = 1;
  // Axis values are scaled to 10000 and then divided by 50: 16384 gives 5000, then 100. The full
  // -32768 gives -200, which is inverted and held at 100. 1000 gives 305, then 6, and falls inside
  // the dead zone of 10.
  Read();
  // Reset before the checks, because a failing ASSERT would leave the test and keep the inversion
  // for the next one.
  joyInverse[1] = 0;
  const InputEvent* axes = Find(EV_JOY_AXIS);
  const InputEvent* sliders = Find(EV_JOY_SLIDER);
  ASSERT_TRUE(axes && sliders);
  EXPECT_EQ(axes->data1, 100);
  EXPECT_EQ(axes->data2, 100);  // inverted
  EXPECT_EQ(axes->data3, 0);
  EXPECT_EQ(sliders->data1, -2);  // -12: 2 past the dead zone, x 100 / 90
}

TEST_F(JoystickTest, ButtonsAndHat) {
  SDL_JoystickSetVirtualButton(joy, 0, 1);
  SDL_JoystickSetVirtualButton(joy, 31, 1);
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_UP);
  // Buttons 0 and 31 are bits 0 and 31 of one mask; the cast is needed because the value does not
  // fit a positive int. Hat up is direction 0.
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_JOY_BDOWN, static_cast<int>(0x80000001u)}, {EV_POV_DOWN, 0}}));
  SDL_JoystickSetVirtualButton(joy, 0, 0);
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_RIGHT);
  // A hat moving from one direction to another first releases the old one (0), then presses the
  // new one (2, right).
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_JOY_BUP, 1}, {EV_POV_UP, 0}, {EV_POV_DOWN, 2}}));
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_CENTERED);
  // The centre is no direction, so it brings a release without a press.
  EXPECT_EQ(Read(), (std::vector<Ev>{{EV_POV_UP, 2}}));
}

TEST_F(JoystickTest, DisabledJoystickGivesOnlyZeroAxes) {
  SDL_JoystickSetVirtualAxis(joy, 0, 32767);
  SDL_JoystickSetVirtualButton(joy, 3, 1);
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_DOWN);
  useJoystick = 0;
  Read();
  // The axis and slider events are still posted, with zeros, so a game that keeps the last values
  // does not go on moving. The button and the hat leave no event.
  ASSERT_EQ(seen.size(), 3u);  // mouse motion, axes, sliders
  const InputEvent* axes = Find(EV_JOY_AXIS);
  const InputEvent* sliders = Find(EV_JOY_SLIDER);
  ASSERT_TRUE(axes && sliders);
  EXPECT_EQ(axes->data1, 0);
  EXPECT_EQ(sliders->data1, 0);
}

// --- The ring ---

TEST_F(DeviceTest, FullRingDropsPressesBeforeReleases) {
  // With the devices closed a read adds no key or button events of its own, so the ring holds
  // exactly what is posted below.
  I_Shutdown();  // only what is posted here
  for (int i = 0; i < EVENT_RING_SIZE; i++) {
    InputEvent ev{EV_KEY_DOWN, 'a' + i % 26, 0, 0, 0, 0, 0};
    BW_PostEvent(&ev);
  }
  InputEvent up{EV_KEY_UP, 'z', 0, 0, 0, 0, 0};
  BW_PostEvent(&up);
  InputEvent down{EV_KEY_DOWN, 'q', 0, 0, 0, 0, 0};
  BW_PostEvent(&down);
  // The ring was full, so each of the two posts took the place of a waiting press: first 'a', then
  // 'b'. The count stays at 64.
  EXPECT_EQ(I_PendingEvents(), EVENT_RING_SIZE);
  std::vector<Ev> got = Read();
  ASSERT_EQ(got.size(), static_cast<size_t>(EVENT_RING_SIZE));
  EXPECT_EQ(got[0], (Ev{EV_KEY_DOWN, 'c'}));  // the two oldest made room
  EXPECT_EQ(got[EVENT_RING_SIZE - 2], (Ev{EV_KEY_UP, 'z'}));
  EXPECT_EQ(got[EVENT_RING_SIZE - 1], (Ev{EV_KEY_DOWN, 'q'}));

  // Only releases waiting: a new press finds no room, a release still does.
  for (int i = 0; i < EVENT_RING_SIZE; i++) BW_PostEvent(&up);
  BW_PostEvent(&down);
  InputEvent lastUp{EV_KEY_UP, 'y', 0, 0, 0, 0, 0};
  BW_PostEvent(&lastUp);
  got = Read();
  // Still 64 events with 'y' at the end: the press of 'q' was dropped, and the last release took
  // the place of one waiting 'z'.
  ASSERT_EQ(got.size(), static_cast<size_t>(EVENT_RING_SIZE));
  EXPECT_EQ(got.back(), (Ev{EV_KEY_UP, 'y'}));
  for (const Ev& e : got) EXPECT_EQ(e.type, EV_KEY_UP);
}

TEST_F(DeviceTest, StallWithKeysHeldAndReleasedLeavesNoActionOn) {
  GameAction table[] = {{"forward", 0}, {"strafel", 0}, {"strafer", 0}, {"attack", 0}, {"", 0}};
  B_RegisterActions(table);
  Con_ExecuteLine("bind w forward; bind a strafel; bind d strafer; bind mb1 attack", 0);
  gx.PrivilegedResponder = nullptr;
  SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_D};
  for (SDL_Scancode k : keys) Key(k, true);
  MouseButton(SDL_BUTTON_LEFT, true);
  // A single dispatch carries the presses from SDL to the bindings and switches the four actions
  // on.
  BW_DispatchEvents();
  for (const GameAction* a = table; a->name[0]; a++) EXPECT_EQ(a->on, 1) << a->name;
  // The game stalls for 200 tics; meanwhile the keys come up.
  for (SDL_Scancode k : keys) Key(k, false);
  MouseButton(SDL_BUTTON_LEFT, false);
  // Long enough for many repeats of the held keys to fall due; they must not push the waiting
  // releases out.
  nowTic += 200;
  BW_DispatchEvents();
  for (const GameAction* a = table; a->name[0]; a++) EXPECT_EQ(a->on, 0) << a->name;
  // table is a local variable, so it has to be unregistered before the test returns.
  B_ClearBindings();
  B_RegisterActions(nullptr);
}

TEST_F(DeviceTest, KeyChangesPilingUpKeepTheirReleases) {
  // More changes than wait between reads: the oldest presses give way.
  for (int i = 0; i < 300; i++) Key(SDL_SCANCODE_B, true);
  Key(SDL_SCANCODE_B, false);
  std::vector<Ev> got;
  // What was kept may be spread over several reads, so a number of them are collected before
  // checking.
  for (int tic = 0; tic < 20; tic++) {
    std::vector<Ev> r = Read();
    got.insert(got.end(), r.begin(), r.end());
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Ev{EV_KEY_UP, 'b'}));
  // 301 changes went in and fewer than 300 events came out, so presses were dropped, yet the
  // release still came last.
  EXPECT_LT(got.size(), 300u);
}

// --- Key map files ---

class KeyMapTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    BW_InitKeyMaps();
    // The key map folder is looked up below the base directory, which makes the temporary
    // directory stand in for it.
    FS_SetBaseDir(dir.path().c_str());
  }
  void TearDown() override {
    // The maps are global, so a test's key map must not reach the next one.
    BW_InitKeyMaps();
    FS_SetBaseDir("");
    ConsoleTest::TearDown();
  }
  // Returns the full path, which the keymap command accepts as a name without searching its
  // folder.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
  }
  TempDir dir;
};

TEST_F(KeyMapTest, SectionsNumbersAndBadLines) {
  std::string path = Write("test.qkm",
                           "# comment\r\n"
                           "\n"
                           "30 0x62\r\n"
                           "300 5\n"
                           "31 256\n"
                           "+shift\n"
                           "49 33\n"
                           "a Q\n"
                           "-SHIFT\n"
                           "+alt\n"
                           "x 0x01\n"
                           "-alt\n"
                           "32 c\n");
  EXPECT_EQ(Con_ExecuteLine(("keymap " + path).c_str(), 0), 1);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{path + "(4): Invalid key 300.", path + "(5): Invalid mapping 256.",
                                                   "Keymap " + path + " loaded."}));
  EXPECT_EQ(keyMapPlain[30], 'b');
  EXPECT_EQ(keyMapPlain[31], 's');  // the bad line changed nothing
  EXPECT_EQ(keyMapPlain[32], 'c');
  EXPECT_EQ(keyMapShift[49], 33);
  // Words of one character are codes, so "a Q" maps 97 to 81; "49 33" above says the same in
  // numbers for '1' and '!'.
  EXPECT_EQ(keyMapShift['a'], 'Q');
  // 'x' was mapped between "+alt" and "-alt", so the Alt map alone changed and its Shift entry
  // below is still the default.
  EXPECT_EQ(keyMapAlt['x'], 1);
  EXPECT_EQ(keyMapPlain[33], 'f');  // untouched
  EXPECT_EQ(keyMapShift['x'], 'X');
}

TEST_F(KeyMapTest, FoundInTheKeyMapFolderWithTheExtension) {
  ASSERT_EQ(mkdir(dir.file("Data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("Data/KeyMaps").c_str(), 0755), 0);
  Write("Data/KeyMaps/Mine.qkm", "30 122\n");
  // Neither the folder nor the extension is given, and the case differs from the file's name
  // "Mine.qkm"; the lookup must bridge all three.
  EXPECT_EQ(Con_ExecuteLine("keymap mine", 0), 1);
  EXPECT_EQ(keyMapPlain[30], 'z');
  // A new file starts from the defaults.
  Write("Data/KeyMaps/other.qkm", "31 122\n");
  EXPECT_EQ(Con_ExecuteLine("keymap other.qkm", 0), 1);
  // The first file had set this entry to 'z'; the second does not mention it, so the default is
  // back.
  EXPECT_EQ(keyMapPlain[30], 'a');
  TakeLines();
  EXPECT_EQ(Con_ExecuteLine("keymap nothere", 0), 0);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"nothere: file not found.", "Error: 'keymap' failed."}));
}

// "97 97" in the Shift section maps a key to itself where the default does
// not (found by fuzzing: the dump left it out and the reload lost it).
TEST_F(KeyMapTest, DumpThenLoadGivesTheSameMaps) {
  // The lines cover the forms the writer must choose between: codes above 127, '#' as a mapping
  // (0x23) and as a key (35), and a letter mapped to itself.
  std::string custom = Write("custom.qkm", "30 200\n57 0x23\n+shift\n35 126\n200 201\n97 97\n-shift\n+alt\n97 228\n");
  ASSERT_EQ(Con_ExecuteLine(("keymap " + custom).c_str(), 0), 1);
  uint8_t plain[256], shift[256], alt[256];
  memcpy(plain, keyMapPlain, 256);
  memcpy(shift, keyMapShift, 256);
  memcpy(alt, keyMapAlt, 256);
  std::string dump = dir.file("dump.qkm");
  TakeLines();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The dump takes a path relative to the user folder, so the temporary directory becomes the
  // current one for this command and is left again right after it.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the user folder
  ASSERT_EQ(Con_ExecuteLine("dumpkeymap dump.qkm", 0), 1);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"The current keymap was dumped to dump.qkm."});
  // Back to the defaults first, so that equal maps below can come from the dump alone.
  BW_InitKeyMaps();
  ASSERT_EQ(Con_ExecuteLine(("keymap " + dump).c_str(), 0), 1);
  EXPECT_EQ(0, memcmp(plain, keyMapPlain, 256));
  EXPECT_EQ(0, memcmp(shift, keyMapShift, 256));
  EXPECT_EQ(0, memcmp(alt, keyMapAlt, 256));
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("030\t200\n"), std::string::npos);
  // As a mapping '#' does not begin the line and may stand as itself.
  EXPECT_NE(text.str().find("057\t#\n"), std::string::npos);
  EXPECT_NE(text.str().find("\n+Shift\n"), std::string::npos);
  // The Alt section starts with 'a', since the codes before it map to themselves and are left out;
  // 228 is not printable ASCII and stays a number.
  EXPECT_NE(text.str().find("-Shift\n\n+Alt\na\t228\n"), std::string::npos);
}

// The dump is written inside the user folder only.
TEST_F(KeyMapTest, DumpOutsideTheUserFolderIsRefused) {
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {dir.file("abs.qkm"), "the path must be relative to the user directory"},
      {"../up.qkm", "the path may not climb out of its directory"},
      {"~/home.qkm", "the path must be relative to the user directory"},
      {">base.qkm", "the path must be relative to the user directory"},
      {"C:drive.qkm", "the path must be relative to the user directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Con_ExecuteLine(("dumpkeymap \"" + c.path + "\"").c_str(), 0), 0);
    std::string text;
    for (const std::string& line : TakeLines()) text += line;  // a long message wraps at the line width
    // The lines are joined without a separator, which is why the console's failure message follows
    // the full stop directly.
    EXPECT_EQ(text, "dumpkeymap: \"" + c.path + "\" is refused: " + c.why + ".Error: 'dumpkeymap' failed.");
  }
  // A refusal must come before the file is created. The name with ">" would have landed in the
  // base directory, which is this folder too.
  EXPECT_FALSE(FS_Exists(dir.file("abs.qkm").c_str()));
  EXPECT_FALSE(FS_Exists(dir.file("base.qkm").c_str()));
}

TEST_F(KeyMapTest, UsageTexts) {
  // A wrong number of arguments returns 1, so the console adds no failure line to the usage text.
  EXPECT_EQ(Con_ExecuteLine("keymap", 0), 1);
  EXPECT_EQ(Con_ExecuteLine("dumpkeymap a b", 0), 1);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Usage: keymap (qkm-file)", "Usage: dumpkeymap (file)"}));
}

}  // namespace
