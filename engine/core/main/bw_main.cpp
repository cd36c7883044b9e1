/*
 * Takes the program from its command line to the main loop, and from a quit to the end of the
 * process. BW_Start loads the renderer library, the game module and the plug-ins, creates the
 * window and hands over to BW_EngineStartup, which runs the start-up steps in a fixed order. The
 * steps pass their results on through bw_startup and bw_values, so a step can rely only on those
 * before it. Sys_ExitWithStatus goes the other way: it leaves the network game, saves the
 * settings, stops the devices and at last frees memory and unloads the libraries.
 */
#include "engine/core/main/bw_main.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/audio/s_frame.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/console/con_main.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/input/b_bind.h"
#include "engine/core/input/i_input.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_hooks.h"
#include "kv/engine_exports.h"
#include "engine/core/main/bw_loop.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_con.h"
#include "engine/core/system/sys_mixer.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/system/sys_signal.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/system/sys_startwin.h"
#include "engine/core/system/sys_window.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/ui/con_startup.h"
#include "engine/core/ui/ui_panel.h"
#include "engine/net/core/net_main.h"
#include "engine/net/demo/demo.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/render/model/r_model.h"
#include "engine/render/main/r_frame.h"
#include "platform/fs/fs_path.h"
#include "kv/version.h"


BwStartup bw_startup;

namespace {
// Backing store for the pointer lists handed out below. The entries point into the strings of
// bw_startup and go stale when those change.
std::vector<const char*> g_fileArray;
std::vector<const char*> g_iwadArray;
// Remembers that -nowsk set the keyboard hint, so that BW_Shutdown resets it only then.
bool g_systemKeysOff = false;

// Long option and its short form. Code that compares the raw words itself, such as
// BW_AddCommandLineFiles, does not go through this table and has to name both forms.
const char* const kAliases[][2] = {
    {"-gl", "-r"},          {"-defs", "-d"},        {"-width", "-w"},     {"-height", "-h"},
    {"-winsize", "-wh"},    {"-bpp", "-b"},         {"-window", "-wnd"},  {"-paltex", "-ptx"},
    {"-file", "-f"},        {"-maxzone", "-mem"},   {"-config", "-cfg"},  {"-parse", "-p"},
    {"-cparse", "-cp"},     {"-command", "-cmd"},   {"-fontdir", "-fd"},  {"-modeldir", "-md"},
    {"-basedir", "-bd"},    {"-stdbasedir", "-sbd"}, {"-userdir", "-ud"}, {"-texdir", "-td"},
    {"-texdir2", "-td2"},   {"-waterdynamics", "-wd"},
};

bool IsOption(const char* word) { return word && word[0] == '-'; }

std::string Resolve(const char* name) {
  char dest[512];
  M_ResolvePath(name, dest);
  return dest;
}

int ExecuteFile(const char* path, int mainFile) { return Con_ExecuteFile(path, mainFile); }

void ExecuteLine(const char* line, int silent) { Con_ExecuteLine(line, silent); }

// Every argument after the option up to the next one that begins with "-".
template <typename F>
void ForEachParam(const char* option, F f) {
  // Index 0 is the program's own name, so 0 can mean "not found". For "-parse a.cfg b.cfg -server"
  // the function is called with a.cfg and b.cfg.
  int i = ArgFind(option);
  if (!i) return;
  for (int j = i + 1; j < ArgCount() && !IsOption(Argv(j)); j++) f(Argv(j));
}

}  // namespace

// -basedir is read second and so wins over -stdbasedir. Slashes are turned round and blanks at the
// end cut: "C:/games " becomes "C:\games\".
void BW_SetBaseDir() {
  std::string base;
  if (ArgPresent("-stdbasedir")) base = "..\\..\\";
  if (ArgFindWithParams("-basedir", 1)) {
    base = ArgNextParam();
    for (char& c : base)
      if (c == '/') c = '\\';
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
    // The closing backslash lets names be appended directly. An empty path stays empty, since a
    // lone backslash would mean the root.
    if (!base.empty() && base.back() != '\\') base += '\\';
  }
  bw_startup.baseDir = base;
  FS_SetBaseDir(base.c_str());
}

namespace {

void RedirectStdout() {
  if (ArgFindWithParams("-out", 1)) bw_startup.logFile = ArgNextParam();
  std::string path = FS_FindPath(bw_startup.logFile.c_str());
  // Text still in the buffer belongs to the old output and has to leave before the descriptor is
  // replaced.
  fflush(stdout);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failure is only reported; the program goes on with the output it had.
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    BW_ErrorBox(0, "Redirection of stdout failed. You won't see anything that's printf()ed.");
  }
  // After dup2 the standard descriptor refers to the file by itself, so this one is no longer
  // needed.
  if (fd >= 0) close(fd);
  // Without a buffer, the last lines before a crash are already in the log.
  setvbuf(stdout, nullptr, _IONBF, 0);
}

// Ends in Con_FatalError on success too, which is how -dumplump stops the program. An empty lump
// gives an empty file.
void DumpLump(const char* name) {
  int lump = W_GetNumForName(name);
  std::string file = std::string(name) + ".dum";
  FILE* f = FS_Open(file.c_str(), "wb");
  if (!f) Con_FatalError("Couldn't open %s for writing. %s\n", file.c_str(), strerror(errno));
  int length = W_LumpLength(lump);
  std::vector<uint8_t> data(length > 0 ? static_cast<size_t>(length) : 0);
  if (length > 0) W_ReadLump(lump, data.data());
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  Con_FatalError("%s dumped to %s.\n", name, file.c_str());
}

// The fatal path: back to the desktop's display mode, the cursor shown.
void RestoreDisplay() {
  Sys_LeaveFullscreen();
  Sys_ShowCursor(1);
  Sys_ShowCursor(1);
}

// What the fatal path shuts down, from the moment the log is open.
void SetFatalSteps() {
  // The steps hold bare pointers into bw_startup, so userDir and logFile must have their final
  // values before this runs and must not be reassigned afterwards.
  ConFatalSteps steps{};
  steps.userDir = bw_startup.userDir.c_str();
  steps.logFile = bw_startup.logFile.c_str();
  steps.sysShutdown = Sys_Shutdown;
  steps.clearBindings = B_ClearBindings;
  steps.restoreDisplay = RestoreDisplay;
  steps.messageBox = Sys_MessageBox;
  steps.bwShutdown = BW_Shutdown;
  steps.openLog = Sys_OpenInNotepad;
  Con_SetFatalSteps(steps);
}
}  // namespace

// ---- messages -----------------------------------------------------------

void BW_ErrorBox(int error, const char* fmt, ...) {
  // Longer messages are cut to 199 characters.
  char text[200];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  Sys_ShowBox(BW_ERRORBOX_TITLE, text, error);
}

void BW_VerboseError(const char* fmt, ...) {
  // Writes to stderr, so the text does not end up in the log that stdout is redirected to.
  if (!ArgPresent("-verbose")) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// ---- file lists and names -----------------------------------------------

extern "C" int BW_AddIWADPath(const char* fileName) {
  if (!fileName) return 0;
  bw_startup.iwads.push_back(Resolve(fileName));
  // The list is handed over again after each addition, because growing the vector can move the
  // strings that the earlier pointers referred to.
  W_SetIWADCandidates(BW_IWADArray());
  // The length counts the closing zero: a resolved path of 10 characters returns 11, and 0 is left
  // to mean that no name was given.
  return static_cast<int>(bw_startup.iwads.back().size()) + 1;
}

// The result is 0 whether or not a name was added, so callers cannot test it.
extern "C" int BW_AddStartupFile(const char* fileName) {
  if (!fileName) return 0;
  bw_startup.startupFiles.push_back(Resolve(fileName));
  return 0;
}

extern "C" int BW_SetConfigName(const char* fileName) {
  if (!fileName) return 0;
  bw_startup.configName = fileName;
  return static_cast<int>(bw_startup.configName.size()) + 1;
}

// The base directory goes in front, so BW_SetBaseDir has to come first. With the base "C:\kv\" the
// name "Brimwold.qed" becomes "C:\kv\Defs\Brimwold.qed".
extern "C" void BW_SetMainDefsName(const char* fileName) {
  if (!fileName) return;
  bw_startup.mainDefsName = bw_startup.baseDir + "Defs\\" + fileName;
  // The first slot of the definition file list reads this name, also when
  // the game module sets it after the list is made.
  Def_SetMainFile(bw_startup.mainDefsName.c_str());
}

void BW_AddStartupFileList(const char* text) {
  if (!text) return;
  std::string part;
  for (const char* p = text;; p++) {
    // The end of the text closes a name just as a separator does. Neighbouring separators, as in
    // "a.wad, b.wad", leave an empty part that is skipped.
    if (*p == '\0' || strchr(",; \t", *p)) {
      if (!part.empty()) BW_AddStartupFile(part.c_str());
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
}

// Walks the words itself instead of looking an option up, so that repeated -file and -iwad groups
// all count, in the order they were typed.
void BW_AddCommandLineFiles() {
  for (int i = 1; i < ArgCount(); i++) {
    const char* w = Argv(i);
    if (strcasecmp(w, "-file") && strcasecmp(w, "-iwad") && strcasecmp(w, "-f")) continue;
    int j = i + 1;
    for (; j < ArgCount() && !IsOption(Argv(j)); j++) BW_AddStartupFile(Argv(j));
    // Steps back by one because the loop adds one. For "-file a.wad b.wad -iwad c.wad" j stops at
    // 4, i becomes 3 and the next turn looks at -iwad.
    i = j - 1;
  }
}

// Each word after -command is a console line of its own. The pointers come from the argument list
// and must not be used after ArgShutdown.
std::vector<const char*> BW_CommandWords() {
  std::vector<const char*> words;
  // Stops before the last word, since an option there has no text behind it.
  for (int i = 1; i < ArgCount() - 1; i++) {
    const char* w = Argv(i);
    if (strcasecmp(w, "-command") && strcasecmp(w, "-cmd")) continue;
    int j = i + 1;
    for (; j < ArgCount() && !IsOption(Argv(j)); j++) {
      // The command line keeps only the first ARG_WORD_MAX characters of a
      // word: running that part alone could run half a command.
      if (ArgWordCut(j)) Con_Log("%s: command text longer than %d characters; not run.\n", w, ARG_WORD_MAX);
      else words.push_back(Argv(j));
    }
    i = j - 1;
  }
  return words;
}

// Builds the list anew on each call and ends it with NULL. Adding a file or calling again makes an
// earlier result invalid.
const char* const* BW_StartupFileArray() {
  g_fileArray.clear();
  for (const std::string& s : bw_startup.startupFiles) g_fileArray.push_back(s.c_str());
  g_fileArray.push_back(nullptr);
  return g_fileArray.data();
}

const char* const* BW_IWADArray() {
  g_iwadArray.clear();
  for (const std::string& s : bw_startup.iwads) g_iwadArray.push_back(s.c_str());
  g_iwadArray.push_back(nullptr);
  return g_iwadArray.data();
}

void BW_ResetStartup() {
  bw_startup = BwStartup{};
  g_fileArray.clear();
  // Emptying bw_startup freed the strings the old candidates pointed to, so the empty list has to
  // replace them.
  W_SetIWADCandidates(BW_IWADArray());
}

// ---- program entry --------------------------------------------------------

int BW_Start(int argc, char** argv) {
  // Caught from the very start; the main loop is what later reads the signal and quits.
  Sys_CatchQuitSignals();
  Sys_ProgramDir();
  ArgInit(argc, argv);
  // Added before the first option is looked up.
  for (const auto& a : kAliases) ArgAddAlias(a[0], a[1]);

  // A dedicated server never shows its window: it runs without a display.
  // Otherwise the video layer comes up first, so that the boxes of the
  // library loaders can show.
  bool dedicated = ArgPresent("-dedicated") != 0;
  bool video = !dedicated && Sys_InitVideo();

  // Every failure from here on returns a nonzero code, which keeps BW_Main from entering the loop.
  if (!BW_InitQGL()) return EXIT_FAILURE;
  if (!InitGameDLL()) return EXIT_FAILURE;
  BW_LoadPlugins();

  if (!dedicated) {
    // A video failure from above is reported only now, after the libraries and plug-ins have
    // loaded.
    if (!video) {
      BW_ErrorBox(1, "Couldn't initialize application.");
      BW_VerboseError("BW_Main: %s\n", SDL_GetError());
      return EXIT_FAILURE;
    }
    void* window = Sys_CreateMainWindow(BW_MAIN_WINDOW_TITLE);
    if (!window) {
      BW_ErrorBox(1, "Couldn't initialize instance.");
      BW_VerboseError("BW_Main: %s\n", SDL_GetError());
      return EXIT_FAILURE;
    }
    // The renderer has to know its window before the start-up sequence reaches GL_Init.
    qgl.QG_SetInteger(QGL_WINDOW, reinterpret_cast<intptr_t>(window));
  }
  BW_EngineStartup();
  return 0;
}

int BW_Main(int argc, char** argv) {
  // Zero means that start-up is complete. BW_GameLoop never returns, so nothing has to follow it.
  if (int code = BW_Start(argc, argv)) return code;
  BW_GameLoop();
}

// ---- the start-up sequence -------------------------------------------------

namespace {

// The directory is entered before the log is open, so a failure is kept here until
// ReadVerboseOption can report it.
bool g_userDirOk = true;

// -userdir: the user's files live there; relative paths start from it.
void EnterUserDirectory() {
  if (ArgFindWithParams("-userdir", 1)) {
    std::string dir = FS_FindPath(ArgNextParam());
    // If this fails, the program stays in the directory it was started from.
    g_userDirOk = chdir(dir.c_str()) == 0;
  }
  char cwd[PATH_MAX];
  // The slash at the end lets file names be appended; "./" serves when the current directory
  // cannot be read.
  bw_startup.userDir = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string("./");
}

// From here on a fatal error goes through the fatal path.
void OpenLog() {
  // Comes first because -out can still change the log's name, which the fatal steps then point to.
  RedirectStdout();
  SetFatalSteps();
}

void StartConsole() {
  BW_InitConsole();
  Con_Log("Con_Init: Initializing the console.\n");
  SW_Init();
  Con_Log("Executable: " KV_BASE_VERSION_TEXT ".\n");
}

void InitDefaultKeyMaps() {
  BW_InitKeyMaps();
}

// Runs after the plug-ins' start-up hooks: files they added stay ahead of these two, but a
// configuration name they set is replaced.
void NameEngineFiles() {
  BW_AddStartupFile(">Data\\Brimwold.wad");
  BW_AddStartupFile(">Data\\Kelvarne.wad");
  BW_SetValue(EV_TEXTURES_DIR, reinterpret_cast<intptr_t>(">Data\\Textures\\"));
  BW_SetConfigName("Brimwold.cfg");
  BW_SetMainDefsName("Brimwold.qed");
}

void ReadVerboseOption() {
  bw_startup.verbose = ArgPresent("-verbose") != 0;
  if (!g_userDirOk) Con_Log("--(!)-- User directory not found (check -userdir).\n");
}

// Zone memory, the arctangent table and the definition file list.
void InitMemoryAndTables() {
  Con_Log("Z_Init: Init zone memory allocation daemon.\n");
  Z_Init();
  M_InitAtanTable();
  Def_Init();
}

// A dedicated server gets its text console; otherwise the control panel's
// help texts are read.
void StartDedicatedConsoleOrPanelHelp() {
  if (ArgPresent("-dedicated")) {
    SW_Shutdown();
    // Set only here. Earlier code has to ask for the -dedicated option, while the later steps read
    // this value.
    bw_values.dedicated = 1;
    Sys_ConInit();
  } else {
    QH_Init();
  }
}

// Needs the dedicated flag from the step before, because a dedicated server counts as running
// without video.
void ReadDisplayOptions() {
  bw_startup.windowed = ArgPresent("-win") || ArgPresent("-window") || ArgPresent("-nofullscreen");
  bw_startup.textures = !ArgPresent("-notex");
  bw_values.noVideo = (ArgPresent("-novideo") || bw_values.dedicated) ? 1 : 0;
}

void AllocateNetworkBuffers() {
  Net_AllocBuffers();
}

// The main configuration file (-config names another), then the -cparse files.
void ParseConfigurationFiles() {
  Con_Log("Parsing configuration files.\n");
  // Read after the game module's G_PreInit, so the option also wins over a name the module has
  // set.
  if (ArgFindWithParams("-config", 1)) {
    bw_startup.configName = ArgNextParam();
    Con_Log("Custom config file: %s\n", bw_startup.configName.c_str());
  }
  // The 1 marks the main configuration file; the other files are run with 0.
  ExecuteFile(bw_startup.configName.c_str(), 1);
  ForEachParam("-cparse", [](const char* file) {
    Con_Log("Parsing: %s\n", file);
    ExecuteFile(file, 0);
  });
}

// The files the file-startup variable lists, then -file and -iwad.
void AddStartupFilesFromConsoleAndCommandLine() {
  // Has to follow the configuration files, which can give this variable its value.
  if (Con_FindVariable("file-startup")) {
    const char* list = Con_GetString("file-startup");
    if (list && list[0]) BW_AddStartupFileList(list);
  }
  BW_AddCommandLineFiles();
}

// The data files, "startup.cfg" and the definitions.
void LoadDataFilesAndDefinitions() {
  Con_Log("W_Init: Init WADfiles.\n");
  W_SetIWADCandidates(BW_IWADArray());
  W_InitMultipleFiles(BW_StartupFileArray());
  F_InitDirec();
  // Runs once the data files are in place but before the definitions are read.
  ExecuteFile("startup.cfg", 0);
  BW_ReadDefs();
}

// -nowsk: the system's own key combinations go to the program.
void DisableSystemKeys() {
  if (!ArgPresent("-nowsk")) return;
  SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
  g_systemKeysOff = true;
  Con_Log("Windows system keys disabled.\n");
}

// -dumplump and -dumpwaddir end the program here.
void DumpLumpsIfAsked() {
  // The lump directory has to be filled by now, so this step follows the loading of the data
  // files.
  if (ArgFindWithParams("-dumplump", 1)) DumpLump(ArgNextParam());
  if (ArgPresent("-dumpwaddir")) {
    W_PrintDirectory(stdout);
    Con_FatalError("---End of lumps---\n");
  }
}

// Machine state, the refresh and the game data of the network.
void InitSystemRefreshAndGameData() {
  Con_Log("Sys_Init: Setting up machine state.\n");
  Sys_Init();
  Con_Log("R_Init: Init the refresh daemon.\n");
  R_Init();
  Con_Log("Net_InitGame: Initializing game data.\n");
  Net_InitGame();
  Demo_MakeDirectory();
}

// The main window shows and graphics start (never on a dedicated server).
void ShowWindowAndStartGraphics() {
  // A dedicated server has already made this call, and BW_Shutdown makes it again, so it must bear
  // being repeated.
  SW_Shutdown();
  if (bw_values.dedicated) return;
  Sys_ShowWindow(1);
  GL_Init();
  GL_InitTexturing();
}

// The start-up screen, then -waterdynamics and -lc.
void StartStartupScreen() {
  Con_StartupInit();
  Con_Log("Con_StartupInit: Init startup screen.\n");
  if (ArgPresent("-wd") || ArgPresent("-waterdynamics")) bw_values.waterDynamics = 1;
  if (ArgFindWithParams("-lc", 1)) bw_values.lightRange = atoi(ArgNextParam());
  // Limits the value to 0 to 100: "-lc 250" gives 100, and text that is no number gives 0 through
  // atoi.
  if (bw_values.lightRange < 0) bw_values.lightRange = 0;
  if (bw_values.lightRange > 100) bw_values.lightRange = 100;
}

// "autoexec.cfg", the -parse files, then the -command words.
void RunAutoexecAndCommands() {
  ExecuteFile("autoexec.cfg", 0);
  ForEachParam("-parse", [](const char* file) {
    Con_Log("Parsing: %s\n", file);
    ExecuteFile(file, 0);
  });
  // Comes last, so a setting on the command line overrides the same one in the files.
  for (const char* line : BW_CommandWords()) ExecuteLine(line, 0);
}

// A dedicated server's console opens; the plug-ins' init hooks run; the
// console learns every word it can complete.
void FinishInit() {
  if (bw_values.dedicated) Con_SetOpen(1);
  BW_CallHooks(HOOK_INIT);
  // Follows the init hooks, so that words a plug-in registers there are known too.
  Con_BuildKnownWords();
}

// -connect and -server.
void ConnectOrServe() {
  if (ArgFindWithParams("-connect", 1)) {
    const char* address = ArgNextParam();
    // The address is placed between quotes in a console line; a quote or semicolon in it could end
    // the command and begin another.
    if (strpbrk(address, "\";")) {
      Con_Log("-connect: \"%s\" is not an address.\n", address);
    } else {
      ExecuteLine(("connect \"" + std::string(address) + "\"").c_str(), 0);
    }
  }
  if (ArgPresent("-server")) {
    if (N_Init(NP_TCPIP))
      ExecuteLine("net server start", 0);
    else
      Con_Log("Can't start server: TCP/IP not available.\n");
  }
}

}  // namespace

// The order carries the dependencies: the log opens before the console starts, the console exists
// before files are executed, and the window and graphics are ready before G_PostInit. Check what a
// step reads from bw_startup and bw_values before moving it.
void BW_EngineStartup() {
  EnterUserDirectory();
  OpenLog();
  BW_SetBaseDir();
  StartConsole();
  InitDefaultKeyMaps();
  BW_CallHooks(HOOK_STARTUP);
  NameEngineFiles();
  ReadVerboseOption();
  InitMemoryAndTables();
  StartDedicatedConsoleOrPanelHelp();
  ReadDisplayOptions();
  // The game module has its turn before the configuration is parsed, and may leave this entry
  // point empty.
  if (gx.G_PreInit) gx.G_PreInit();
  AllocateNetworkBuffers();
  // In a window or without video the desktop's cursor is left alone.
  if (!bw_values.noVideo && !bw_startup.windowed) Sys_HideCursor();
  ParseConfigurationFiles();
  AddStartupFilesFromConsoleAndCommandLine();
  LoadDataFilesAndDefinitions();
  DisableSystemKeys();
  DumpLumpsIfAsked();
  InitSystemRefreshAndGameData();
  ShowWindowAndStartGraphics();
  StartStartupScreen();
  if (gx.G_PostInit) gx.G_PostInit();
  RunAutoexecAndCommands();
  FinishInit();
  ConnectOrServe();
}

// ---- quitting -------------------------------------------------------------

extern "C" void Sys_Exit() { Sys_ExitWithStatus(0); }

void Sys_ExitWithStatus(int status) {
  // Leaves the game through the console while the network still works; Sys_Shutdown tears it down
  // soon after.
  if (bw_values.netGame) ExecuteLine(bw_values.isServer ? "net server close" : "net disconnect", 1);
  Demo_EndPlayback();
  // Saves while the key bindings and the console still exist, since both are cleared a few lines
  // further on.
  M_SaveDefaults();
  Sys_Shutdown();
  B_ClearBindings();
  Con_Shutdown();
  BW_Shutdown();
  fflush(stdout);
  exit(status);
}

// A dedicated server goes without input devices and mixer but still gets the timer and S_Init,
// whose result is returned.
int Sys_Init() {
  Con_Log("Sys_Init: Initializing keyboard, mouse and joystick.\n");
  if (!bw_values.dedicated && !I_Init()) Con_FatalError("Sys_Init: failed to initialize DirectInput.\n");
  Sys_InitTimer();
  if (!bw_values.dedicated) Sys_InitMixer();
  return S_Init();
}

// Also registered as a step of the fatal path, early in start-up, so it can run while some of
// these parts have not been started.
void Sys_Shutdown() {
  Sys_ShutdownTimer();
  // The game module is still loaded here; BW_Shutdown unloads it later.
  if (gx.G_Shutdown) gx.G_Shutdown();
  Net_Teardown();
  S_ShutdownAudio();
  Sys_ShutdownMixer();
  GL_Shutdown();
  I_Shutdown();
}

// Second half of the shutdown, after Sys_Shutdown has stopped the devices. Recordings, models and
// definitions go before the zone memory, and the modules are unloaded near the end, when nothing
// here calls into them any more.
void BW_Shutdown() {
  QH_Shutdown();
  SW_Shutdown();
  if (g_systemKeysOff) SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "0");
  g_systemKeysOff = false;
  // Goes through all player slots, whether or not one is recording.
  for (int i = 0; i < MAXPLAYERS; i++) Demo_EndRecording(i);
  R_FreeModels();
  Def_Destroy();
  F_ShutdownDirec();
  ArgShutdown();
  Z_Shutdown();
  BW_UnloadGame();
  BW_ShutdownQGL();
  BW_UnloadPlugins();
  Sys_ShutdownVideo();
}
