// The Windows music driver: "Win/Mus" converts a MUS score into the event
// buffers of a MIDI stream and plays it, looping from the stream's
// callback; "Win/CD" plays CD audio tracks through command strings. Volumes
// go through the mixer's synthesizer and CD lines.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/audio/music/mus_local.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_mixer.h"
#include "engine/core/system/sys_timer.h"

namespace {

// MUS controller number -> MIDI controller (0 is the program change).
const uint8_t kControllerMap[15] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67, 120, 123, 126, 127, 121};

// ---- Conversion ----

void* (*g_blockRealloc)(void*, size_t) = realloc;

// Writes stream events into the headers of a MusConversion, filling one block at a time.
// TakeHeader must succeed before Header or Append is used, because current starts at -1.
struct Converter {
  MusConversion* conv;
  int current = -1;

  MidiStreamHeader& Header() { return conv->headers[current]; }

  // A free header with a fresh 4096-byte block; false when all are used.
  bool TakeHeader() {
    for (int i = 0; i < MUS_MAX_HEADERS; i++) {
      if (conv->used[i]) continue;
      MidiStreamHeader& h = conv->headers[i];
      h = MidiStreamHeader{};
      h.data = static_cast<uint8_t*>(g_blockRealloc(nullptr, MUS_BLOCK_STEP));
      if (!h.data) return false;
      memset(h.data, 0, MUS_BLOCK_STEP);
      conv->used[i] = 1;
      h.bufferLength = MUS_BLOCK_STEP;
      current = i;
      return true;
    }
    return false;
  }
  // Marks a header as finished; Append does this before it leaves a block, and the score's end
  // event does it for the last one.
  static void Prepare(MidiStreamHeader& h) { h.flags |= MHDR_PREPARED; }

  // false when the score no longer fits (the rest is dropped).
  bool Append(uint32_t delta, uint32_t event) {
    MidiStreamHeader* h = &Header();
    // An event is never split between blocks. A full block grows by one step until it would pass
    // MUS_BLOCK_LIMIT; then it is closed and the next free header takes over.
    if (h->bufferLength - h->bytesRecorded < sizeof(MidiStreamEvent)) {
      uint32_t grown = h->bufferLength + MUS_BLOCK_STEP;
      if (grown > MUS_BLOCK_LIMIT) {
        Prepare(*h);
        if (!TakeHeader()) return false;
        // TakeHeader has moved current, so the old pointer would still name the full block.
        h = &Header();
      } else {
        // Out of memory: the score is cut here, the events so far kept.
        auto* data = static_cast<uint8_t*>(g_blockRealloc(h->data, grown));
        if (!data) {
          Prepare(*h);
          return false;
        }
        h->data = data;
        h->bufferLength = grown;
      }
    }
    MidiStreamEvent ev{delta, 0, event};
    memcpy(h->data + h->bytesRecorded, &ev, sizeof ev);
    h->bytesRecorded += sizeof ev;
    return true;
  }
};

// The score bytes with their bounds.
struct ScoreReader {
  // Byte returns false at the end and leaves pos there; a start position beyond the length fails
  // on the first read.
  const uint8_t* data;
  int length;
  int pos;
  bool Byte(uint8_t* out) {
    if (pos >= length) return false;
    *out = data[pos++];
    return true;
  }
};

uint32_t ShortMessage(int status, int data1, int data2) {
  return (static_cast<uint32_t>(status) & 0xFF) | ((static_cast<uint32_t>(data1) & 0x7F) << 8) |
         ((static_cast<uint32_t>(data2) & 0x7F) << 16);
}

}  // namespace

// Null brings back realloc. Blocks are released with free, so a replacement must return memory
// that free accepts.
void MUS_SetBlockRealloc(void* (*blockRealloc)(void*, size_t)) { g_blockRealloc = blockRealloc ? blockRealloc : realloc; }

// Frees each data pointer without looking at used, so conv must be zeroed or come from an earlier
// conversion. A second call does no harm, as the pointers are cleared.
void MUS_ReleaseConversion(MusConversion* conv) {
  for (int i = 0; i < MUS_MAX_HEADERS; i++) {
    free(conv->headers[i].data);
    conv->headers[i] = MidiStreamHeader{};
    conv->used[i] = 0;
  }
}

// Turns the score into stream events and returns 1, also when the score was cut for lack of room.
// A malformed score gives 0 and leaves conv empty. Whatever conv held before is freed first, so no
// stream may still be playing from it.
int MUS_ConvertScore(const uint8_t* score, int length, MusConversion* conv, bool doubleVolumes) {
  MUS_ReleaseConversion(conv);
  uint8_t volumes[16];
  // A channel's notes use this volume until one brings its own.
  memset(volumes, 64, sizeof volumes);
  if (!score || length < 8) {
    Con_Log("MUS_SongPlayer: The score is too short.\n");
    return 0;
  }
  // The offset of the first event is stored low byte first: 0x10 0x01 gives 272.
  int start = score[6] | (score[7] << 8);
  Converter out{conv};
  if (!out.TakeHeader()) {
    Con_Log("MUS_SongPlayer: Out of memory for the score.\n");
    return 0;
  }
  // One quarter note lasts 1000000 microseconds, so with the stream's time division a tick is
  // 1/MUS_TICKS_PER_QUARTER of a second.
  out.Append(0, (MEVT_TEMPO << 24) | 1000000);
  ScoreReader in{score, length, start};
  uint32_t delta = 0;
  auto refuse = [&](const char* why, int value) {
    Con_Log(why, value);
    MUS_ReleaseConversion(conv);
    return 0;
  };
  for (;;) {
    uint8_t ev;
    if (!in.Byte(&ev)) return refuse("MUS_SongPlayer: The score ends without its end event (at %d).\n", in.pos);
    // Bits 4 to 6 are the type, the low four bits the channel, and bit 7 says that a delay
    // follows: 0x9F is a note on channel 15 with a delay after it.
    int type = (ev >> 4) & 7;
    int channel = ev & 15;
    // MUS has percussion on channel 15 and MIDI on 9 (counted from 0), so the two change places.
    if (channel == 15) channel = 9;
    else if (channel == 9) channel = 15;
    uint32_t message = 0;
    uint8_t a = 0, b = 0;
    bool truncated = false;
    switch (type) {
      case 0:  // release note
        truncated = !in.Byte(&a);
        message = ShortMessage(0x80 | channel, a, 0);
        break;
      case 1: {  // play note
        truncated = !in.Byte(&a);
        // Bit 7 of the note says that a volume byte follows; without it the channel's last volume
        // is used again.
        if (!truncated && (a & 0x80)) {
          truncated = !in.Byte(&b);
          volumes[channel] = b & 0x7F;
        }
        int velocity = volumes[channel] * (doubleVolumes ? 2 : 1);
        // Doubling can leave the MIDI range: 80 becomes 160 and is held at 127.
        if (velocity > 127) velocity = 127;
        message = ShortMessage(0x90 | channel, a & 0x7F, velocity);
        break;
      }
      case 2: {  // pitch wheel
        truncated = !in.Byte(&a);
        // Scales the 8-bit wheel to MIDI's 14 bits, sent as two 7-bit halves: 128 gives 8192, the
        // centre, as 0 and 64; 129 gives 8256, as 64 and 64.
        int value = a * 64;
        message = ShortMessage(0xE0 | channel, value & 0x7F, a / 2);
        break;
      }
      case 3:  // system event
        truncated = !in.Byte(&a);
        if (truncated) break;
        // Number 0 stands for the program change, which has no place among system events, and
        // numbers above 14 lie outside the map.
        if (a == 0 || a > 14) return refuse("MUS_SongPlayer: Bad MUS controller %d.\n", a);
        message = ShortMessage(0xB0 | channel, kControllerMap[a], 0);
        break;
      case 4:  // controller
        truncated = !in.Byte(&a) || !in.Byte(&b);
        if (truncated) break;  // the number read may lie outside the map
        if (a > 14) return refuse("MUS_SongPlayer: Bad MUS controller %d.\n", a);
        // A program change carries a single data byte, so it is built apart from the controller
        // messages.
        message = a == 0 ? ShortMessage(0xC0 | channel, b, 0) : ShortMessage(0xB0 | channel, kControllerMap[a], b);
        break;
      case 6:  // score end
        Converter::Prepare(out.Header());
        return 1;
      default:
        return refuse("MUS_SongPlayer: Unknown MUS event %d.\n", type);
    }
    // Checked before Append, so a message built from a missing byte never reaches the stream.
    if (truncated) return refuse("MUS_SongPlayer: The score ends without its end event (at %d).\n", in.pos);
    if (!out.Append(delta, MEVT_SHORTMSG << 24 | message)) return 1;  // all buffers full: cut here
    // A MUS delay follows its event, while a stream event holds the wait before it, so the delay
    // read here goes with the next event. Seven bits come per byte, high part first: 0x81 0x0C
    // gives 140 ticks.
    delta = 0;
    if (ev & 0x80) {
      uint8_t d;
      do {
        if (!in.Byte(&d)) return refuse("MUS_SongPlayer: The score ends without its end event (at %d).\n", in.pos);
        delta = (delta << 7) | (d & 0x7F);
      } while (d & 0x80);
    }
  }
}

// ---- "Win/Mus" ----

namespace {

// The state of the one MUS song. song holds the raw score and conv the events made from it; ready
// says that conv matches song. playing and lastHeader are atomic because StreamCallback tests them
// to decide on a loop.
struct MidiState {
  bool initialized = false;
  bool ready = false;  // the song is converted
  std::atomic<bool> playing{false};
  std::atomic<MidiStreamHeader*> lastHeader{nullptr};
  bool doubleVolumes = false;
  uint8_t* song = nullptr;
  int songLength = 0;
  int savedVolume = -1;
  MusConversion conv{};
};
MidiState g_midi;

int WinMusPlay(int looped);

// Stops the stream and centres the pitch wheel on all 16 channels, so a bend left by one song does
// not detune the next. 0x2000 is sent as low half 0 and high half 64.
void DeviceReset() {
  MidiStream_Stop();
  for (int ch = 0; ch < 16; ch++) MidiStream_ShortMessage(ShortMessage(0xE0 | ch, 0x2000 & 0x7F, 0x2000 >> 7));
  MidiStream_Reset();
}

void StreamCallback(int message, MidiStreamHeader* header) {
  if (message != MOM_DONE) return;
  // The song loops when its last buffer is done. A song played once has a null lastHeader and a
  // stopped one has playing false, so neither starts again.
  if (g_midi.playing && header == g_midi.lastHeader) WinMusPlay(1);
}

void ReleaseBuffers() {
  // The stream is stopped first because queued headers point into the blocks about to be freed.
  if (g_midi.initialized) MidiStream_Stop();
  MUS_ReleaseConversion(&g_midi.conv);
  g_midi.ready = false;
}

int QM_WinMusOpenStream() {
  if (int err = MidiStream_Open(StreamCallback)) {
    Con_Log("QM_WinMusOpenStream: midiStreamOpen error %i.\n", err);
    return 0;
  }
  if (int err = MidiStream_SetTimeDivision(MUS_TICKS_PER_QUARTER)) {
    Con_Log("QM_WinMusOpenStream: time format! %i\n", err);
    // Closed again so that a failed init leaves no stream open.
    MidiStream_Close();
    return 0;
  }
  return 1;
}

int QM_WinMusInit() {
  if (g_midi.initialized) return 1;
  Con_Log("QM_WinMusInit: %i MIDI-Out devices present.\n", MidiStream_DeviceCount());
  if (!QM_WinMusOpenStream()) return 0;
  Con_Log("QM_WinMusInit: MIDI initialized.\n");
  // Kept so that WinDriverShutdown can put the synthesizer's volume back; a negative value means
  // there is nothing to restore.
  g_midi.savedVolume = Sys_MixerQuery(MIXER_LINE_SYNTH, MIXER_GET, 0);
  MUS_ReleaseConversion(&g_midi.conv);
  g_midi.playing = false;
  g_midi.ready = false;
  g_midi.initialized = true;
  return 1;
}

void WinMusUpdate() {}

int WinMusSet(int property, float value) {
  if (!g_midi.initialized) return 0;
  if (property == MUSIP_VOLUME) {
    // Maps 0..1 to 0..255 with rounding: 0.5 becomes 128.
    int v = static_cast<int>(value * 255 + 0.5f);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_SET, 0, v);
  }
  return 0;
}

int WinMusGet(int property, void* out) {
  if (!g_midi.initialized) return 0;
  if (property != MUSIP_ID) return 0;
  strcpy(static_cast<char*>(out), "Win/Mus");
  return 1;
}

int WinMusPause(int pause) {
  if (!g_midi.initialized) return 0;
  g_midi.playing = !pause;
  if (pause) MidiStream_Pause();
  else MidiStream_Restart();
  return 0;
}

void WinMusStop() {
  if (!g_midi.initialized || !g_midi.playing) return;
  // Both are cleared before the device stops, so a buffer reported done during the reset cannot
  // restart the song.
  g_midi.playing = false;
  g_midi.lastHeader = nullptr;
  DeviceReset();
}

// Returns a zeroed buffer for the caller to fill before WinMusPlay. It belongs to g_midi and lasts
// until the next call or the driver's shutdown. The spare byte gives even an empty song an
// allocation.
void* WinMusSongBuffer(int length) {
  if (length < 0) length = 0;
  ReleaseBuffers();
  free(g_midi.song);
  g_midi.song = static_cast<uint8_t*>(calloc(static_cast<size_t>(length) + 1, 1));
  g_midi.songLength = length;
  return g_midi.song;
}

int WinMusPlay(int looped) {
  if (!g_midi.initialized) return 0;
  // Only the first play of a song converts it; later plays and loops queue the same buffers again.
  if (!g_midi.ready) {
    if (!MUS_ConvertScore(g_midi.song, g_midi.songLength, &g_midi.conv, g_midi.doubleVolumes))
      return 0;
    g_midi.ready = true;
  }
  g_midi.playing = true;
  DeviceReset();
  // Headers were taken from index 0 upwards, so this order is the order of the score and the last
  // one queued ends it.
  for (int i = 0; i < MUS_MAX_HEADERS; i++) {
    if (!g_midi.conv.used[i]) continue;
    MidiStream_Queue(&g_midi.conv.headers[i]);
    g_midi.lastHeader = &g_midi.conv.headers[i];
  }
  if (!looped) g_midi.lastHeader = nullptr;
  MidiStream_Restart();
  return 1;
}

// Only reads the option; the stream itself is opened by QM_WinMusInit. The flag takes effect when
// a score is converted.
int WinDriverInit() {
  g_midi.doubleVolumes = ArgPresent("-mdvol");
  return 1;
}

// Restores the saved volume and resets the device before the stream closes, and does nothing if
// QM_WinMusInit never succeeded.
void WinDriverShutdown() {
  if (!g_midi.initialized) return;
  g_midi.playing = false;
  g_midi.lastHeader = nullptr;
  ReleaseBuffers();
  free(g_midi.song);
  g_midi.song = nullptr;
  g_midi.songLength = 0;
  if (g_midi.savedVolume >= 0) Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_SET, 0, g_midi.savedVolume);
  DeviceReset();
  MidiStream_Close();
  g_midi.initialized = false;
}

// ---- "Win/CD" ----

struct CdState {
  bool open = false;
  // 0 means that no track is playing.
  int track = 0;
  bool looping = false;
  // In seconds, like the two times below.
  double length = 0;
  double startTime = 0, pauseTime = 0;
};
CdState g_cd;

int QM_WinCD(char* reply, int replyLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
int QM_WinCD(char* reply, int replyLength, const char* format, ...) {
  char command[300];
  va_list ap;
  va_start(ap, format);
  vsnprintf(command, sizeof command, format, ap);
  va_end(ap);
  char local[256];
  // A reply buffer is needed even when the caller wants no answer, because the failure message is
  // read from it.
  if (!reply || replyLength <= 0) {
    reply = local;
    replyLength = sizeof local;
  }
  if (CD_SendCommand(command, reply, replyLength)) return 1;
  Con_Log("QM_WinCD: %s\n", reply);
  return 0;
}

int WinCDInit() {
  if (g_cd.open) return 1;
  if (!QM_WinCD(nullptr, 0, "open cdaudio alias mycd")) return 0;
  // WinCDPlay packs its positions as track, minute, second and frame, which this format makes the
  // device expect.
  if (!QM_WinCD(nullptr, 0, "set mycd time format tmsf")) {
    QM_WinCD(nullptr, 0, "close mycd");
    return 0;
  }
  g_cd.track = 0;
  g_cd.open = true;
  return 1;
}

int WinCDPlay(int track, int looped);

void WinCDUpdate() {
  if (!g_cd.open || !g_cd.track || !g_cd.looping) return;
  // Looping goes by the clock: once more time has passed than the track lasts, it is started
  // again.
  if (Sys_ElapsedSeconds() - g_cd.startTime > g_cd.length) WinCDPlay(g_cd.track, 1);
}

int WinCDSet(int property, float value) {
  if (!g_cd.open) return 0;
  // The library's volume is set only when the mixer call returns 0, and then from the gain the
  // mixer reports.
  if (property == MUSIP_VOLUME && Sys_MixerAccess(MIXER_LINE_CD, MIXER_SET, 0, static_cast<int>(value * 255 + 0.5f)) == 0)
    CD_LibSetVolume(static_cast<int>(Sys_MixerGain(MIXER_LINE_CD) * 255 + 0.5f));  // the drive plays the audio
  return 0;
}

int WinCDGet(int property, void* out) {
  if (!g_cd.open || property != MUSIP_ID) return 0;
  strcpy(static_cast<char*>(out), "Win/CD");
  return 1;
}

int WinCDPause(int pause) {
  if (!g_cd.open) return 0;
  QM_WinCD(nullptr, 0, "%s mycd", pause ? "pause" : "play");
  // Shifts the start by the time spent paused: started at 100, paused at 130 and resumed at 150,
  // it becomes 120, so 30 seconds count as played.
  if (pause) g_cd.pauseTime = Sys_ElapsedSeconds();
  else g_cd.startTime += Sys_ElapsedSeconds() - g_cd.pauseTime;
  return 0;
}

void WinCDStop() {
  if (!g_cd.open || !g_cd.track) return;
  g_cd.track = 0;
  QM_WinCD(nullptr, 0, "stop mycd");
}

int WinCDPlay(int track, int looped) {
  if (!g_cd.open) return 0;
  char answer[80] = {};
  if (!QM_WinCD(answer, sizeof answer, "status mycd length track %i", track)) return 0;
  int minutes = 0, seconds = 0;
  if (sscanf(answer, "%i:%i", &minutes, &seconds) != 2) return 0;
  g_cd.length = minutes * 60 + seconds;
  // With no length, WinCDUpdate would restart a looping track again and again.
  if (g_cd.length <= 0) return 0;
  int length = minutes * 60 + seconds;
  // The end position has the track in the low byte, then minutes, then seconds: track 2 with 205
  // seconds gives 2 + 3 * 256 + 25 * 65536 = 1639170.
  int end = (track & 0xFF) | ((length / 60) & 0xFF) << 8 | ((length % 60) & 0xFF) << 16;
  if (!QM_WinCD(nullptr, 0, "play mycd from %i to %i", track, end)) return 0;
  // Recorded only after the drive accepts the command, so a refused play leaves the earlier state
  // as it was.
  g_cd.looping = looped != 0;
  g_cd.startTime = Sys_ElapsedSeconds();
  g_cd.track = track;
  return track;
}

// The mixer lines that the outputs apply: the synthesizer always, the CD
// line when there is a drive.
[[maybe_unused]] const bool g_linesOffered = [] {
  Sys_MixerOfferLine(MIXER_LINE_SYNTH);
  if (CD_DrivePresent()) Sys_MixerOfferLine(MIXER_LINE_CD);
  return true;
}();

}  // namespace

MusicDriver musd_win = {WinDriverInit, WinDriverShutdown};
// The inner braces fill gen, the part that Mus_Init stores in its table; the song buffer and play
// functions follow it.
MusicInterfaceMus musd_win_imus = {{QM_WinMusInit, WinMusUpdate, WinMusSet, WinMusGet, WinMusPause, WinMusStop},
                                   WinMusSongBuffer, WinMusPlay};
MusicInterfaceCd musd_win_icd = {{WinCDInit, WinCDUpdate, WinCDSet, WinCDGet, WinCDPause, WinCDStop}, WinCDPlay};
