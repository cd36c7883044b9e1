// The drawing and presenting threads driven hard: many frames with texture
// uploads (plain, with the library's levels, small ones that go on pages),
// deletions, batches of changing size, reads of the frame, display mode
// changes and shut-downs in the middle. Run under the address checker or the
// thread checker, a command that reads memory its caller has freed, or a
// thread that still works while the library goes, shows here.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <random>
#include <vector>

#include "qgl_test_support.h"

namespace {

struct Round {
  const char* what;
  bool giveWindow;  // the engine's way: a window of the caller's
  int frames;
  int modeChangeEvery;  // frames; 0 never
  int mostQuads;        // of a batch
};

// The round's name, for the test's name and its failure messages.
void PrintTo(const Round& round, std::ostream* os) { *os << round.what; }

class QglStress : public ::testing::TestWithParam<Round> {
 protected:
  const QglTable& g = Qgl();
  std::mt19937 rng{12345};
  std::vector<unsigned> textures;

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  void Start(int w, int h) {
    ASSERT_EQ(g.QG_Init(w, h, 0, 0), 1);
    g.QG_MatrixMode(QGL_PROJECTION);
    g.QG_LoadIdentity();
    g.QG_Ortho(0, 0, static_cast<float>(w), static_cast<float>(h), -1, 1);
    g.QG_MatrixMode(QGL_MODELVIEW);
    g.QG_LoadIdentity();
    g.QG_Enable(QGL_TEXTURING);
    textures.clear();
  }

  void NewTextures() {
    for (int n = Pick(0, 4); n > 0; n--) {
      const int kind = Pick(0, 2);
      // Pages take the small clamped ones; larger ones get levels.
      const int side = kind == 0 ? 1 << Pick(1, 5) : 1 << Pick(4, 8);
      std::vector<uint8_t> texels(static_cast<size_t>(side) * side * 4);
      for (auto& t : texels) t = static_cast<uint8_t>(Pick(0, 255));
      unsigned name = g.QG_NewTexture();
      ASSERT_NE(name, 0u);
      if (kind == 0) {
        g.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
        g.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
      }
      ASSERT_EQ(g.QG_TexImage(QGL_RGBA, side, side, kind == 2 ? 1 : 0, texels.data()), 1);
      texels.assign(texels.size(), 0);  // the caller's memory is its own again
      textures.push_back(name);
    }
  }

  void DeleteSome() {
    for (int n = Pick(0, 3); n > 0 && !textures.empty(); n--) {
      const size_t i = static_cast<size_t>(Pick(0, static_cast<int>(textures.size()) - 1));
      g.QG_DeleteTextures(1, &textures[i]);
      textures.erase(textures.begin() + static_cast<long>(i));
    }
  }

  void Draw(int w, int h, int mostQuads) {
    g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
    for (int batch = Pick(1, 12); batch > 0; batch--) {
      g.QG_Bind(textures.empty() ? 0 : textures[static_cast<size_t>(Pick(0, static_cast<int>(textures.size()) - 1))]);
      if (Pick(0, 3) == 0) g.QG_Enable(QGL_BLENDING);
      else g.QG_Disable(QGL_BLENDING);
      // From a few quads to enough for a batch handed over whole.
      const int quads = Pick(0, 1) ? Pick(1, 40) : Pick(std::min(300, mostQuads), mostQuads);
      g.QG_Begin(QGL_QUADS);
      for (int q = 0; q < quads; q++) {
        const float x = static_cast<float>(Pick(0, w - 8)), y = static_cast<float>(Pick(0, h - 8));
        g.QG_Color4ub(static_cast<uint8_t>(q), static_cast<uint8_t>(batch), 200, 255);
        g.QG_TexCoord2f(0, 0);
        g.QG_Vertex2f(x, y);
        g.QG_TexCoord2f(1, 0);
        g.QG_Vertex2f(x + 8, y);
        g.QG_TexCoord2f(1, 1);
        g.QG_Vertex2f(x + 8, y + 8);
        g.QG_TexCoord2f(0, 1);
        g.QG_Vertex2f(x, y + 8);
      }
      g.QG_End();
    }
  }
};

TEST_P(QglStress, ManyFramesWithUploadsDeletionsModeChangesAndShutDowns) {
  const Round& round = GetParam();
  ASSERT_TRUE(KvEnsureDisplay()) << "no X server and Xvfb could not be started";
  ASSERT_NE(g.QG_Init, nullptr);
  SDL_Window* window = nullptr;
  if (round.giveWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("qgl stress", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_EQ(g.QG_SetInteger(QGL_WINDOW, reinterpret_cast<intptr_t>(window)), 1);
  }
  static const int sizes[][2] = {{320, 240}, {160, 120}, {400, 300}};
  int mode = 0;
  Start(sizes[0][0], sizes[0][1]);
  for (int frame = 0; frame < round.frames && !HasFatalFailure(); frame++) {
    const int w = sizes[mode][0], h = sizes[mode][1];
    NewTextures();
    Draw(w, h, round.mostQuads);
    DeleteSome();
    if (Pick(0, 9) == 0) {
      uint8_t pixel[4];
      EXPECT_EQ(g.QG_ReadPixels(Pick(0, w - 1), Pick(0, h - 1), 1, 1, QGL_RGBA, pixel), 1);
    }
    if (Pick(0, 5) == 0) {
      // A ramp that is not neutral: the frame goes through it.
      static uint16_t ramp[768];
      for (int i = 0; i < 768; i++) ramp[i] = static_cast<uint16_t>((i % 256) * (200 + Pick(0, 55)));
      g.QG_SetInteger(QGL_GAMMA_RAMP, reinterpret_cast<intptr_t>(ramp));
    }
    g.QG_Show();
    if (round.modeChangeEvery && frame % round.modeChangeEvery == round.modeChangeEvery - 1) {
      // As a display mode change does: the library goes and comes back,
      // often while frames are still on their way to the window.
      if (Pick(0, 1)) DeleteSome();
      g.QG_Shutdown();
      mode = (mode + 1) % 3;
      Start(sizes[mode][0], sizes[mode][1]);
    }
  }
  g.QG_Shutdown();
  if (window) {
    g.QG_SetInteger(QGL_WINDOW, 0);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, QglStress,
                         ::testing::Values(Round{"OwnWindow", false, 200, 37, 4000}, Round{"GivenWindow", true, 200, 23, 4000},
                                           Round{"ShutDownEveryFewFrames", true, 120, 3, 4000},
                                           Round{"ManyLightFrames", true, 3000, 0, 60}),
                         [](const auto& info) { return std::string(info.param.what); });

// A process that ends while both threads still have frames to draw and show,
// without shutting the library down: the threads are waited for before the
// library's and the program's objects go, and the process ends as asked.
TEST(QglThreads, AProcessEndingWithoutShuttingTheLibraryDownEndsCleanly) {
  ASSERT_TRUE(KvEnsureDisplay()) << "no X server and Xvfb could not be started";
  const QglTable& g = Qgl();
  ASSERT_NE(g.QG_Init, nullptr);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (g.QG_Init(320, 240, 0, 0) != 1) _exit(3);
    g.QG_MatrixMode(QGL_PROJECTION);
    g.QG_LoadIdentity();
    g.QG_Ortho(0, 0, 320, 240, -1, 1);
    for (int frame = 0; frame < 6; frame++) {
      g.QG_Clear(QGL_COLOR_BUFFER);
      g.QG_Begin(QGL_QUADS);
      for (int q = 0; q < 5000; q++) {
        const float x = static_cast<float>(q % 300);
        g.QG_Vertex2f(x, 0);
        g.QG_Vertex2f(x + 20, 0);
        g.QG_Vertex2f(x + 20, 240);
        g.QG_Vertex2f(x, 240);
      }
      g.QG_End();
      g.QG_Show();
    }
    exit(0);
  }
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 1200 && done == 0; waited++) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end in 120 s";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
