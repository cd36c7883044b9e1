/*
 * Keeps one software gain per music line. An output must offer its line before Sys_InitMixer,
 * which turns offered lines into available ones; after that, volumes of 0 to 255 are set and read
 * through Sys_MixerAccess, and the outputs fetch the result as a factor from Sys_MixerGain. All of
 * it works on one shared table of lines.
 */
#include "engine/core/system/sys_mixer.h"

#include <cerrno>

#include "engine/core/console/con_msg.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_timer.h"

namespace {
// The gain control of a line: control values MIN..MAX.
constexpr int CONTROL_MIN = 0;
constexpr int CONTROL_MAX = 65535;

struct MixerLine {
  bool offered = false;    // a music output applies this line
  bool available = false;  // set up at mixer start
  int control = CONTROL_MAX;
};
bool g_mixerInit = false;
MixerLine g_lines[NUM_MIXER_LINES];
}  // namespace

void Sys_MixerOfferLine(int line) {
  if (line >= 0 && line < NUM_MIXER_LINES) g_lines[line].offered = true;
}

int Sys_InitMixer() {
  int devices = (g_lines[0].offered || g_lines[1].offered) ? 1 : 0;
  // Switching the mixer off by argument still counts as success, but g_mixerInit stays false, so
  // access returns -1 and the gain is 1.
  if (g_mixerInit || ArgPresent("-nomixer") || ArgPresent("-nomusic")) return 1;
  bool verbose = ArgPresent("-verbose");
  if (verbose) Con_Log("Sys_InitMixer: Number of mixer devices: %i\n", devices);
  if (!devices) {
    if (verbose) Con_Log("  Error opening mixer: Error %i\n", ENODEV);
    return 0;
  }
  Con_Log("Sys_InitMixer: %s\n", "Kelvarne software mixer");
  static const char* names[NUM_MIXER_LINES] = {"CD audio", "Synthesizer"};
  for (int i = 0; i < NUM_MIXER_LINES; i++) {
    if (verbose) Con_Log(i == MIXER_LINE_CD ? "Init CD audio line:\n" : "Init synthesizer line:\n");
    if (!g_lines[i].offered) {
      if (verbose) Con_Log("  Error getting line info: Error %i\n", ENODEV);
      continue;
    }
    if (verbose) {
      Con_Log("  Name: %s (%s)\n", names[i], names[i]);
      Con_Log("  Min/Max: %i/%i\n", CONTROL_MIN, CONTROL_MAX);
    }
    g_lines[i].available = true;
  }
  g_mixerInit = true;
  return 1;
}

void Sys_ShutdownMixer() {
  g_mixerInit = false;
  // The offer and the control value survive, so a later start brings back the former volume.
  for (MixerLine& l : g_lines) l.available = false;
}

int Sys_MixerAccess(int line, int operation, int reserved, int value) {
  if (!g_mixerInit || line < 0 || line >= NUM_MIXER_LINES || reserved != 0 || !g_lines[line].available) return -1;
  MixerLine& l = g_lines[line];
  switch (operation) {
    case MIXER_GET: return (l.control - CONTROL_MIN) * 255 / (CONTROL_MAX - CONTROL_MIN);
    case MIXER_SET:
      if (value < 0) value = 0;
      if (value > 255) value = 255;
      // One volume step is exactly 65535 / 255 = 257 control steps, so nothing is lost in
      // rounding: 128 is stored as 32896 and reads back as 128.
      l.control = CONTROL_MIN + (CONTROL_MAX - CONTROL_MIN) * value / 255;
      return 0;
    default: return -1;
  }
}

int Sys_MixerQuery(int line, int operation, int reserved) { return Sys_MixerAccess(line, operation, reserved, 0); }

float Sys_MixerGain(int line) {
  if (!g_mixerInit || line < 0 || line >= NUM_MIXER_LINES || !g_lines[line].available) return 1.0f;
  return static_cast<float>(g_lines[line].control - CONTROL_MIN) / (CONTROL_MAX - CONTROL_MIN);
}
