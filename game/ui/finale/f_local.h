// Finales: the interpreter of the scripted interludes (briefings before a
// map, debriefings after it, end texts) and its command set.
#pragma once

#include <cstdint>
#include <string>

struct InputEvent;

// A value that moves to its target over a number of tics.
struct FiValue {
  float value = 0, target = 0;
  int32_t steps = 0;
};
void FI_ValueReset(FiValue* v, float value);
void FI_ValueTarget(FiValue* v, float value);  // over the current interpolation time
void FI_ValueStep(FiValue* v);

enum { FI_MAX_PICS = 64, FI_MAX_TEXTS = 8, FI_MAX_FRAMES = 64, FI_NAME_LEN = 32, FI_TOKEN_LEN = 8192 };
enum { FI_LUMP_NONE = -1, FI_LUMP_LOOP = -2 };
enum { FIPF_PATCH = 1, FIPF_DONE = 2 };               // picture flags
enum { FITF_CENTER = 1, FITF_FONTB = 2, FITF_ALL = 4 };  // text flags

struct FiPic {
  int32_t used;
  char name[FI_NAME_LEN];
  FiValue color[4];
  FiValue scale[2];
  FiValue x, y;
  int32_t flags;
  int32_t frame;
  int32_t tics[FI_MAX_FRAMES];
  int16_t lump[FI_MAX_FRAMES];
  uint8_t flip[FI_MAX_FRAMES];
  int16_t sound[FI_MAX_FRAMES];
  int32_t frameTics;  // of the current frame, left
};

struct FiText {
  int32_t used;
  char name[FI_NAME_LEN];
  FiValue color[4];
  FiValue scale[2];
  FiValue x, y;
  int32_t flags;
  int32_t scrollPeriod, scrollTimer;
  int32_t pos;
  int32_t rate, rateTimer;
  int32_t lineHeight;
  std::string text;
  bool hasText;
};

struct FiState {
  const char* script;  // the script's own copy
  const char* cursor;
  const char* scriptEnd;
  int active;
  int after;
  int canSkip, skipping;
  int gotoSkip;
  char gotoTarget[FI_NAME_LEN];
  int skipNext;
  int paused;
  int wait;
  FiText* waitText;
  FiPic* waitPic;
  int inTime;
  FiValue bgColor[3];
  int bgFlat;
  FiValue imgOffset[2];
  FiValue filter[4];
  FiValue textColor[9][3];
  int timer;
  char token[FI_TOKEN_LEN];
};
extern FiState fi;
extern FiPic fiPics[FI_MAX_PICS];
extern FiText fiTexts[FI_MAX_TEXTS];
extern FiPic fiDummyPic;
extern FiText fiDummyText;

// The interpreter.
void FI_Start(const char* script, int after);
void FI_End();
int FI_Briefing(int episode, int map);
int FI_Debriefing(int episode, int map);
void FI_Ticker();
void FI_Drawer();
int FI_Responder(InputEvent* ev);
int FI_SkipRequest();
void FI_Execute(const char* name);
FiPic* FI_GetPic(const char* name);
FiText* FI_GetText(const char* name);
void FI_ClearAnimation(FiPic* pic);
void FI_SetText(FiText* text, const char* value);
// Characters of the text that take type-in time.
int FI_TextLength(const char* text, int rate);
int CCmdStopFinale(int argc, char** argv);

// Operand readers: each takes the next token at the cursor.
int FI_ReadToken();  // 0 at the end of the script
const char* FI_GetToken();
int FI_GetInteger();
float FI_GetFloat();
int FI_GetTics();

// The command table, in search order.
struct FiCommand {
  const char* name;
  int operands;
  void (*handler)();
  int whileSkipping;
};
extern const FiCommand fiCommands[];
extern const int fiNumCommands;
