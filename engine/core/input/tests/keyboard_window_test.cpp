// Real keys typed into the engine's window under X: the renderer library
// opens the window, the input layer reads it.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/core/input/i_input.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/main/gl_main.h"
#include "kv_display.h"
#include "kv_test.h"

namespace {

// The text is worked out when the event arrives, because the same key gives another character
// while Shift is down.
struct Seen {
  int type, key, text;
};
// Global, since the responder is a plain function pointer with no argument for a test object.
std::vector<Seen> seenKeys;

int RecordKeys(InputEvent* ev) {
  if (ev->type == EV_KEY_DOWN || ev->type == EV_KEY_UP) seenKeys.push_back({ev->type, ev->data1, BW_KeyToText(ev->data1)});
  return 0;
}

class KeyboardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWidth = screenWidth, savedHeight = screenHeight;  // the window's mode changes them
    ASSERT_TRUE(KvEnsureDisplay());
    // A driver named in the environment could keep SDL from opening a real X window.
    unsetenv("SDL_VIDEODRIVER");
    // The texture manager takes its palette from the lump directory.
    Z_InitWithSize(8 << 20);
    ASSERT_TRUE(WritePaletteWad(dir.file("pal.wad")));
    // Keeps the start-up messages out of the test's output; the captured text is dropped below.
    testing::internal::CaptureStdout();
    ASSERT_EQ(W_AddFile(dir.file("pal.wad").c_str()), 1);
    ArgInit("Kelvarne -window -width 320 -height 240 -nomouse");
    Sys_SetProgramDir(KV_RUN_DIR);
    BW_InitKeyMaps();
    ASSERT_EQ(I_Init(), 1);
    ASSERT_EQ(BW_InitQGL(), 1);
    GL_Init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(GL_IsStarted());
    // Hooked up last, so that nothing is recorded during start-up.
    gx.PrivilegedResponder = RecordKeys;
  }
  // Unhooks the recorder, then shuts down in the reverse order of SetUp: graphics, renderer
  // library, input, arguments, data files and, last, the zone.
  void TearDown() override {
    gx.PrivilegedResponder = nullptr;
    GL_Shutdown();
    BW_ShutdownQGL();
    I_Shutdown();
    ArgShutdown();
    W_Shutdown();
    Z_Shutdown();
    screenWidth = savedWidth, screenHeight = savedHeight;
  }
  TempDir dir;
  int savedWidth = 0, savedHeight = 0;
};

TEST_F(KeyboardWindow, TypedKeysArriveAsKeyEvents) {
  // The window of this process gets the keyboard focus.
  std::string focus = "xdotool search --sync --pid " + std::to_string(getpid()) + " --name \".*\" windowfocus --sync";
  // The process id limits the search to this program's own window. A failed search or a missing
  // xdotool gives a nonzero status and stops the test.
  ASSERT_EQ(system(focus.c_str()), 0);
  for (int i = 0; i < 20; i++) {  // let the focus arrive
    BW_DispatchEvents();
    usleep(10000);
  }
  // Drops whatever the change of focus produced.
  seenKeys.clear();
  ASSERT_EQ(system("xdotool key --delay 30 a Up KP_Enter shift+1 F11 KP_Subtract"), 0);
  // Keypad Enter and minus arrive as the ordinary keys 13 and '-'. Shift is released before the 1,
  // so the press of that key reads '!' and its release '1'.
  std::vector<Seen> expected = {{EV_KEY_DOWN, 'a', 'a'},          {EV_KEY_UP, 'a', 'a'},
                                {EV_KEY_DOWN, 130, 130},          {EV_KEY_UP, 130, 130},
                                {EV_KEY_DOWN, 13, 13},            {EV_KEY_UP, 13, 13},
                                {EV_KEY_DOWN, 158, 158},          {EV_KEY_DOWN, '1', '!'},
                                {EV_KEY_UP, 158, 158},            {EV_KEY_UP, '1', '1'},
                                {EV_KEY_DOWN, 142, 142},          {EV_KEY_UP, 142, 142},
                                {EV_KEY_DOWN, '-', '-'},          {EV_KEY_UP, '-', '-'}};
  // Waits at most 200 times 10 ms, about two seconds, and stops early once all 14 events are in.
  for (int i = 0; i < 200 && seenKeys.size() < expected.size(); i++) {
    BW_DispatchEvents();
    usleep(10000);
  }
  std::string got;
  for (const Seen& k : seenKeys) got += std::to_string(k.type) + ":" + std::to_string(k.key) + " ";
  // The counts must agree before the loop below may index both lists; on a mismatch the type:key
  // pairs are printed.
  ASSERT_EQ(seenKeys.size(), expected.size()) << got;
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(seenKeys[i].type, expected[i].type) << i;
    EXPECT_EQ(seenKeys[i].key, expected[i].key) << i;
    EXPECT_EQ(seenKeys[i].text, expected[i].text) << i;
  }
}

}  // namespace
