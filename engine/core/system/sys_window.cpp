#include "engine/core/system/sys_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/core/base/m_text.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/system/sys_startwin.h"
#include "engine/core/system/sys_wm.h"

extern char** environ;

namespace {
bool g_video = false;
bool g_displaySeen = false;  // stays set after the video layer is shut down
SDL_Window* g_window = nullptr;
std::string g_title;
int g_cursorCount = 0;
SysBoxHandler g_boxHandler = nullptr;
// The box grows with its longest line and is not kept on the screen
// without a window manager: lines are broken at blanks to this many
// characters.
constexpr int kBoxColumns = 64;

Uint32 BoxFlags(int kind) {
  switch (kind) {
    case SYS_BOX_ERROR: return SDL_MESSAGEBOX_ERROR;
    case SYS_BOX_WARNING:
    case SYS_BOX_YESNO: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

void BoxToStderr(const char* title, const char* text) {
  fprintf(stderr, "%s: %s", title, text);
  size_t n = strlen(text);
  if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
}

void ShowBox(SDL_Window* owner, const char* title, const char* text, int kind) {
  if (g_boxHandler) {
    g_boxHandler(title, text, kind);
    return;
  }
  // A box nobody can answer would keep the program waiting for ever.
  if (g_video && Sys_DisplayHasWindowManager()) {
    const std::string lines = M_WrapWords(text, kBoxColumns);
    if (SDL_ShowSimpleMessageBox(BoxFlags(kind), title, lines.c_str(), owner) == 0) return;
    fprintf(stderr, "The message box could not be shown on the display (%s); it is drawn with the X core fonts "
            "of the package xfonts-base.\n", SDL_GetError());
  }
  BoxToStderr(title, text);
}

// Asks on the controlling terminal; -1 when there is none.
int AskOnTerminal(const char* title, const char* text) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  FILE* tty = fdopen(fd, "r+");
  if (!tty) {
    close(fd);
    return -1;
  }
  // Wrapped at blanks to the terminal's width, which would cut words.
  winsize ws{};
  int width = ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
  std::string question = M_WrapWords((std::string(title) + ": " + text + " (y/n)").c_str(), width);
  int answer = 0;
  for (;;) {
    fprintf(tty, "%s ", question.c_str());
    fflush(tty);
    char line[64];
    if (!fgets(line, sizeof(line), tty)) break;
    if (line[0] == 'y' || line[0] == 'Y') {
      answer = 1;
      break;
    }
    if (line[0] == 'n' || line[0] == 'N') break;
  }
  fclose(tty);
  return answer;
}
}  // namespace

void Sys_SetBoxHandler(SysBoxHandler handler) { g_boxHandler = handler; }

int Sys_InitVideo() {
  if (g_video) return 1;
  g_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Without a display the video layer falls back to drivers that draw into
  // memory: the game would run with no window anyone sees. They are taken
  // only when asked for by name.
  const char* driver = g_video ? SDL_GetCurrentVideoDriver() : nullptr;
  const char* asked = getenv("SDL_VIDEODRIVER");
  if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) && !(asked && !strcmp(asked, driver))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = getenv("DISPLAY");
    SDL_SetError("no display could be opened (DISPLAY is %s)", display && *display ? display : "not set");
    g_video = false;
  }
  if (g_video) g_displaySeen = true;
  return g_video ? 1 : 0;
}

int Sys_HasDisplay() { return g_video ? 1 : 0; }

void Sys_ShutdownVideo() {
  SW_Shutdown();
  Sys_DestroyMainWindow();
  if (g_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_video = false;
}

void* Sys_CreateMainWindow(const char* title) {
  if (!g_video) return nullptr;
  g_title = title;
  g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  return g_window;
}

void Sys_DestroyMainWindow() {
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

void* Sys_MainWindow() { return g_window; }

const char* Sys_MainWindowTitle() { return g_title.c_str(); }

void Sys_PumpMessages() {
  if (!g_video) return;
  SDL_PumpEvents();
  // The window's own messages end here; input events stay queued for the
  // input devices.
  SDL_FlushEvent(SDL_QUIT);
  SDL_FlushEvent(SDL_WINDOWEVENT);
  SDL_FlushEvent(SDL_SYSWMEVENT);
}

void Sys_MessageBox(const char* text, int error) {
  char title[300];
  snprintf(title, sizeof(title), "%s", g_title.c_str());
  ShowBox(g_window, title, text, error ? SYS_BOX_ERROR : SYS_BOX_INFO);
}

void Sys_ShowBox(const char* title, const char* text, int error) {
  ShowBox(nullptr, title, text, error ? SYS_BOX_ERROR : SYS_BOX_WARNING);
}

extern "C" int Sys_AskYesNo(const char* text) {
  if (!text) text = "";
  const char* title = g_title.c_str();
  if (g_boxHandler) return g_boxHandler(title, text, SYS_BOX_YESNO) ? 1 : 0;
  Sys_ShowCursor(1);
  Sys_ShowCursor(1);
  int answer = -1;
  const bool managed = g_video && Sys_DisplayHasWindowManager();
  if (g_video && !managed) Con_Log("Sys_AskYesNo: the display has no window manager, so a message box could not be answered.\n");
  if (managed) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    const std::string lines = M_WrapWords(text, kBoxColumns);
    SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, g_window, title, lines.c_str(), 2, buttons, nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) == 0) answer = pressed == 1 ? 1 : 0;
    else
      Con_Log("Sys_AskYesNo: the message box could not be shown on the display (%s); it is drawn with the X "
              "core fonts of the package xfonts-base.\n",
              SDL_GetError());
  }
  if (answer < 0) answer = AskOnTerminal(title, text);
  if (answer < 0) {
    Con_Log("Sys_AskYesNo: %s to ask \"%s\"; the answer is No.\n",
            g_video ? "no terminal either" : "no display and no terminal", text);
    answer = 0;
  }
  Sys_ShowCursor(0);
  Sys_ShowCursor(0);
  return answer;
}

void Sys_ShowWindow(int show) {
  if (!g_window) return;
  if (show) {
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
  } else {
    SDL_HideWindow(g_window);
  }
}

void Sys_LeaveFullscreen() {
  if (g_window) SDL_SetWindowFullscreen(g_window, 0);
}

void Sys_ShowCursor(int show) {
  g_cursorCount += show ? 1 : -1;
  if (g_video) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

int Sys_CursorCount() { return g_cursorCount; }

void Sys_OpenInNotepad(const char* file) {
  if (!file) return;
  char absolute[PATH_MAX];
  const char* path = realpath(file, absolute) ? absolute : file;
  // The fatal path opens the log after the video layer is down.
  if (!g_displaySeen) {
    fprintf(stderr, "The log is in %s\n", path);
    return;
  }
  // Started directly, without a shell, and not waited for.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    fprintf(stderr, "The log is in %s\n", path);
}

void Sys_HideCursor() {
  Sys_ShowCursor(0);
  Sys_ShowCursor(0);
}
