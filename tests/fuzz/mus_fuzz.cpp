// Fuzz target: MUS scores. Whatever the score, its conversion into MIDI
// stream events reads only inside the score and the controller map, and
// gives events only when it reached the score's end event; what it gives
// fits the eight buffers of their limit.
// fuzz-sources: engine/audio/music/mus_score.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/audio/music/mus_local.h"
#include "engine/core/system/sys_mixer.h"
#define KV_FUZZ_NO_OPTIONS
#define KV_FUZZ_NO_CLOCK
#include "absent_engine.h"

// The conversion uses no device: the driver's calls of the stream, the CD
// and the mixer end the run if they are ever reached. Only the offer of
// the mixer lines runs, as the program starts, and finds no CD drive.
extern "C" void Con_Log(const char*, ...) {}
int MidiStream_DeviceCount() { abort(); }
int MidiStream_Open(MidiStreamCallback) { abort(); }
int MidiStream_SetTimeDivision(int) { abort(); }
void MidiStream_Close() { abort(); }
int MidiStream_Queue(MidiStreamHeader*) { abort(); }
int MidiStream_Restart() { abort(); }
int MidiStream_Pause() { abort(); }
int MidiStream_Stop() { abort(); }
void MidiStream_ShortMessage(uint32_t) { abort(); }
void MidiStream_Reset() { abort(); }
int CD_SendCommand(const char*, char*, int) { abort(); }
int CD_DrivePresent() { return 0; }
int CD_LibSetVolume(int) { abort(); }
int Sys_MixerAccess(int, int, int, int) { abort(); }
int Sys_MixerQuery(int, int, int) { abort(); }
void Sys_MixerOfferLine(int) {}  // the driver offers its mixer lines as it starts
float Sys_MixerGain(int) { abort(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy, so that a read past the score's end is caught.
  std::unique_ptr<uint8_t[]> score(new uint8_t[size ? size : 1]);
  if (size) memcpy(score.get(), data, size);
  MusConversion conv{};
  int ok = MUS_ConvertScore(score.get(), static_cast<int>(size), &conv, size & 1);
  if (ok != 0 && ok != 1) abort();
  for (int i = 0; i < MUS_MAX_HEADERS; i++) {
    const MidiStreamHeader& h = conv.headers[i];
    if (!ok && conv.used[i]) abort();  // a refused score keeps nothing
    if (!conv.used[i]) continue;
    if (h.bytesRecorded > h.bufferLength || h.bufferLength > MUS_BLOCK_LIMIT || h.bytesRecorded % 12) abort();
    // Every short message has its data bytes below 128.
    for (uint32_t at = 0; at < h.bytesRecorded; at += 12) {
      uint32_t event;
      memcpy(&event, h.data + at + 8, 4);
      if ((event >> 24) == MEVT_SHORTMSG && ((event >> 8) & 0x80 || (event >> 16) & 0x80)) abort();
    }
  }
  MUS_ReleaseConversion(&conv);
  return 0;
}
