// The music: the front end that keeps one music interface per kind of
// source (MUS scores, external files, CD audio), the two music drivers that
// supply the interfaces, and the layers under them on this system: the MIDI
// stream on a software synthesizer, the external-music library over the
// decoders, the CD-ROM drive, and the audio output they render into.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/audio/s_main.h"

struct MusicDef;

// ---- Drivers and interfaces ----

struct MusicDriver {
  int (*Init)();  // 1 ready
  void (*Shutdown)();
};

enum { MUSIP_ID = 0, MUSIP_VOLUME = 1 };

// The six operations every interface has, in this order.
struct MusicInterfaceGeneric {
  int (*Init)();                          // 1 ready, 0 failed
  void (*Update)();                       // once per main-loop pass
  int (*Set)(int property, float value);  // MUSIP_VOLUME: 0..1
  int (*Get)(int property, void* out);    // MUSIP_ID: the identification text
  int (*Pause)(int pause);
  void (*Stop)();
};

struct MusicInterfaceMus {
  MusicInterfaceGeneric gen;
  void* (*SongBuffer)(int length);  // the interface's buffer for a MUS score
  int (*Play)(int looped);
};

struct MusicInterfaceExt {
  MusicInterfaceGeneric gen;
  void* (*SongBuffer)(int length);  // the interface's buffer for a song image
  int (*PlayFile)(const char* path, int looped);
  int (*PlayBuffer)(int looped);  // the song image in the buffer
};

struct MusicInterfaceCd {
  MusicInterfaceGeneric gen;
  int (*Play)(int track, int looped);
};

// The Windows driver: MUS scores as MIDI streams and CD audio through
// command strings.
extern MusicDriver musd_win;
extern MusicInterfaceMus musd_win_imus;
extern MusicInterfaceCd musd_win_icd;
// The external-music driver: modules and streamed files, and CD audio.
extern MusicDriver musd_fmod;
extern MusicInterfaceExt musd_fmod_iext;
extern MusicInterfaceCd musd_fmod_icd;

// What the front end starts. Tests put their own drivers here.
struct MusicDriverSet {
  MusicDriver* win;
  MusicInterfaceMus* winMus;
  MusicInterfaceCd* winCd;
  MusicDriver* fmod;
  MusicInterfaceExt* fmodExt;
  MusicInterfaceCd* fmodCd;
};
extern MusicDriverSet musDrivers;

// ---- Front end (mus_main.cpp) ----

// music-source: 0 MUS, 1 external files, 2 CD.
extern int musPreference;

// Mus_Init, Mus_Close, Mus_ApplyVolume, Mus_StopAll, Mus_TickInterfaces
// and Mus_Start are declared in s_main.h.
// 1 and the absolute path of an existing external file (path) or the
// lump's image in the Ext song buffer (path empty); 0 when neither.
int Mus_GetExt(const MusicDef* def, char* path);
// The CD track a definition names, or 0.
int Mus_DefCDTrack(const MusicDef* def);
// 1 when the lump's first four bytes are "MUS" and 0x1A.
int Mus_IsMusLump(int lump);

int CCmdPlayMusic(int argc, char** argv);
int CCmdPlayExt(int argc, char** argv);
int CCmdStopMusic(int argc, char** argv);

struct MusOutput;

// ---- MUS scores to MIDI stream events (mus_score.cpp) ----

// One stream event: delta ticks, stream id (0), event (type in the top
// byte, a short MIDI message or the tempo in the low 24 bits).
struct MidiStreamEvent {
  uint32_t deltaTime;
  uint32_t streamId;
  uint32_t event;
};
static_assert(sizeof(MidiStreamEvent) == 12);

constexpr uint32_t MEVT_SHORTMSG = 0;
constexpr uint32_t MEVT_TEMPO = 1;

// A buffer of stream events as the stream plays it.
struct MidiStreamHeader {
  uint8_t* data;
  uint32_t bufferLength;   // bytes allocated
  uint32_t bytesRecorded;  // bytes of events
  uint32_t flags;          // MHDR_*
  // Used by the stream while the header is queued.
  uint32_t position;
  MidiStreamHeader* next;
};
enum : uint32_t { MHDR_PREPARED = 0x2, MHDR_INQUEUE = 0x4, MHDR_DONE = 0x1 };

constexpr int MUS_MAX_HEADERS = 8;
constexpr int MUS_BLOCK_STEP = 4096;
constexpr int MUS_BLOCK_LIMIT = 65535;
constexpr int MUS_TICKS_PER_QUARTER = 140;

// The converted score: the headers in use, in order.
struct MusConversion {
  MidiStreamHeader headers[MUS_MAX_HEADERS];
  uint8_t used[MUS_MAX_HEADERS];
};
// Converts a MUS score into stream events; every channel's note volume
// starts at 64. 1 done (a score that fills all headers is cut), 0 refused
// (the reason printed); the headers of a refused score are released.
int MUS_ConvertScore(const uint8_t* score, int length, MusConversion* out, bool doubleVolumes);
void MUS_ReleaseConversion(MusConversion* conv);
// Tests: the event blocks are allocated and grown with this (blocks freed
// with free); NULL gives realloc back.
void MUS_SetBlockRealloc(void* (*blockRealloc)(void*, size_t));

// ---- The MIDI stream on the synthesizer (mus_synth.cpp) ----

enum { MOM_DONE = 0x3C9 };
typedef void (*MidiStreamCallback)(int message, MidiStreamHeader* header);

// The number of MIDI output devices (1 when the synthesizer has its
// instruments, else 0).
int MidiStream_DeviceCount();
// 0 or an error number (2 no instruments, 6 no audio output).
int MidiStream_Open(MidiStreamCallback callback);
int MidiStream_SetTimeDivision(int ticksPerQuarter);
void MidiStream_Close();
int MidiStream_Queue(MidiStreamHeader* header);
int MidiStream_Restart();
int MidiStream_Pause();
// Stops playing and takes every queued header back (marked done; the
// callback is not called for them).
int MidiStream_Stop();
void MidiStream_ShortMessage(uint32_t message);
// Every note off.
void MidiStream_Reset();
// Renders interleaved stereo floats at 44100 Hz, advancing the stream.
void MidiStream_Render(float* out, int frames);
// The output the stream plays into (its render applies the synthesizer
// line's gain).
MusOutput* MidiStream_Output();

// A synthesizer at 44100 Hz with the General MIDI instruments, or NULL
// when the instruments cannot be loaded.
struct _fluid_synth_t;
_fluid_synth_t* MusSynth_New();
void MusSynth_Delete(_fluid_synth_t* synth);

// ---- Audio output (mus_out.cpp) ----

constexpr int MUS_OUTPUT_RATE = 44100;
typedef void (*MusRenderFn)(void* user, float* out, int frames);
struct MusOutput;
// A device pulling interleaved stereo floats from the function; NULL when
// no audio device opens. Without devices (tests) an output is made that
// nothing pulls: MusOut_Pull renders it.
MusOutput* MusOut_Open(MusRenderFn render, void* user);
void MusOut_Close(MusOutput* out);
void MusOut_SetDeviceless(int deviceless);
void MusOut_Pull(MusOutput* out, float* buffer, int frames);

// ---- MIDI files (mus_midi.cpp) ----

// True when the image is a Standard MIDI file whose chunks and events all
// lie inside it and whose tracks each end; else false and why (a phrase).
bool Mus_CheckMidi(const uint8_t* data, size_t size, std::string* why);

// ---- The main thread's hold on a lock the audio thread takes ----

// Waits a bounded time for the lock. When the audio thread keeps it longer
// (it is stuck in a decoder), the hold fails, `stuck` is set and the music
// behind the lock stays off: every later hold fails at once, so the game's
// loop never waits on that thread again.
class MusMainHold {
 public:
  MusMainHold(std::recursive_timed_mutex& lock, bool& stuck, const char* who) : lock_(lock) {
    if (stuck) return;
    held_ = lock_.try_lock_for(std::chrono::seconds(2));
    if (!held_) {
      stuck = true;
      Con_Log("%s: the music thread does not answer; the music is turned off.\n", who);
    }
  }
  ~MusMainHold() {
    if (held_) lock_.unlock();
  }
  MusMainHold(const MusMainHold&) = delete;
  MusMainHold& operator=(const MusMainHold&) = delete;
  explicit operator bool() const { return held_; }

 private:
  std::recursive_timed_mutex& lock_;
  bool held_ = false;
};

// ---- The external-music library (mus_ext.cpp) ----

// The version the library reports.
extern float musLibraryVersion;
// Renders the library's output when it has no device (tests).
void QM_FModRender(float* out, int frames);

// ---- CD-ROM drive (mus_cd.cpp) ----

// MCI-style command strings for the Windows driver: 1 done (the answer in
// reply), 0 failed (the error text in reply).
int CD_SendCommand(const char* command, char* reply, int replyLength);
// The external-music library's drive calls: drive 0 only.
int CD_DrivePresent();
int CD_LibGetVolume();  // 0..255, -1 without a drive
int CD_LibSetVolume(int volume);
int CD_LibSetPlayMode(int looped);
int CD_LibPlay(int track);
int CD_LibStop();
int CD_LibSetPaused(int paused);
void CD_Poll();  // restarts a looping track that ended
void CD_Shutdown();
