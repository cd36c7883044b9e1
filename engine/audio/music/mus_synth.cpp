// The MIDI stream on this system: a software synthesizer with the General
// MIDI instruments plays queued buffers of stream events into the music
// output. Timing comes from the rendered samples: a tick lasts the tempo
// (microseconds per quarter note) divided by the time division. When a
// buffer has played, the stream's callback gets MOM_DONE for it on the
// audio thread.
#include <fluidsynth.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/audio/music/mus_local.h"
#include "engine/core/system/sys_mixer.h"

namespace {

// Plays queued MIDI event buffers through one FluidSynth instance held in g_stream. The caller
// opens the stream, sets its time division, queues headers and restarts it; the output then pulls
// blocks through RenderToOutput, and MidiStream_Render walks the queue to fill them. Both sides
// share g_stream under its lock, which the queueing and transport calls take through MusMainHold,
// so they can fail instead of waiting forever for the audio thread. A stream opens paused, so
// queued buffers do not play until MidiStream_Restart.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

const char* SoundFont() {
  for (const char* path : kSoundFonts)
    if (access(path, R_OK) == 0) return path;
  return nullptr;
}

void Quiet(int, const char*, void*) {}

// The lock is recursive because MidiStream_Render calls the callback while holding it: a callback
// that queues the next buffer takes it again on the same thread. A null synth marks the stream as
// closed.
struct Stream {
  std::recursive_timed_mutex lock;
  bool stuck = false;  // the audio thread kept the lock: the stream stays off
  fluid_synth_t* synth = nullptr;
  MusOutput* output = nullptr;
  MidiStreamCallback callback = nullptr;
  int division = 96;
  double usPerQuarter = 500000;
  bool running = false;
  MidiStreamHeader* queue = nullptr;  // first queued header
  double pending = -1;                // samples until the next event, -1 not yet known
};
Stream g_stream;

void Send(uint32_t message) {
  fluid_synth_t* s = g_stream.synth;
  // The status is the low byte and the data bytes follow: 0x7F3C90 is a note on for channel 0, key
  // 60, velocity 127. Masking with 0x7F keeps both data values in the MIDI range.
  int status = message & 0xFF, d1 = (message >> 8) & 0x7F, d2 = (message >> 16) & 0x7F;
  int ch = status & 15;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); break;
    case 0x90:
      // A note on with velocity 0 means note off in MIDI.
      if (d2) fluid_synth_noteon(s, ch, d1, d2);
      else fluid_synth_noteoff(s, ch, d1);
      break;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); break;
    // The bend has 14 bits, low seven first: d1 = 0 and d2 = 64 give 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); break;
    default: break;
  }
}

void Synthesize(float* out, int frames) {
  // Both channels go into one buffer, at offsets 0 and 1 with a stride of 2, which interleaves
  // left and right.
  fluid_synth_write_float(g_stream.synth, frames, out, 0, 2, out, 1, 2);
}

void RenderToOutput(void*, float* out, int frames) {
  MidiStream_Render(out, frames);
  float gain = Sys_MixerGain(MIXER_LINE_SYNTH);
  if (gain != 1.0f)
    for (int i = 0; i < frames * 2; i++) out[i] *= gain;
}

void TakeBackQueue() {
  for (MidiStreamHeader* h = g_stream.queue; h;) {
    // The link is read before it is cleared below. These headers are marked done, but the callback
    // is not called for them.
    MidiStreamHeader* next = h->next;
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    h->next = nullptr;
    h = next;
  }
  g_stream.queue = nullptr;
  // The wait belonged to an event of the dropped queue, so the next buffer must work out its own.
  g_stream.pending = -1;
}

}  // namespace

_fluid_synth_t* MusSynth_New() {
  const char* font = SoundFont();
  if (!font) return nullptr;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, Quiet, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", MUS_OUTPUT_RATE);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth || fluid_synth_sfload(synth, font, 1) == FLUID_FAILED) {
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return nullptr;
  }
  return synth;
}

void MusSynth_Delete(_fluid_synth_t* synth) {
  if (!synth) return;
  // The synthesizer does not own its settings. They are fetched while it still exists and deleted
  // after it.
  fluid_settings_t* settings = fluid_synth_get_settings(synth);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

MusOutput* MidiStream_Output() { return g_stream.output; }

int MidiStream_DeviceCount() { return SoundFont() ? 1 : 0; }

int MidiStream_Open(MidiStreamCallback callback) {
  if (g_stream.synth) return 4;  // already open
  fluid_synth_t* synth = MusSynth_New();
  if (!synth) return 2;
  {
    // The state must be complete before the output opens, because rendering may start at once.
    std::lock_guard<std::recursive_timed_mutex> hold(g_stream.lock);
    g_stream.synth = synth;
    g_stream.callback = callback;
    g_stream.running = false;
    g_stream.queue = nullptr;
    g_stream.pending = -1;
    g_stream.division = 96;
    g_stream.usPerQuarter = 500000;
  }
  g_stream.output = MusOut_Open(RenderToOutput, nullptr);
  if (!g_stream.output) {
    std::lock_guard<std::recursive_timed_mutex> hold(g_stream.lock);
    MusSynth_Delete(g_stream.synth);
    g_stream.synth = nullptr;
    return 6;
  }
  return 0;
}

int MidiStream_SetTimeDivision(int ticksPerQuarter) {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return 5;
  if (!g_stream.synth) return 5;
  if (ticksPerQuarter <= 0) return 11;
  g_stream.division = ticksPerQuarter;
  return 0;
}

void MidiStream_Close() {
  // A stuck audio thread keeps the device, the synthesizer and the queue.
  if (!g_stream.synth || g_stream.stuck) return;
  // The output closes before the lock is taken, since a render still under way needs that lock to
  // finish.
  MusOut_Close(g_stream.output);  // the audio thread is done with the stream
  g_stream.output = nullptr;
  std::lock_guard<std::recursive_timed_mutex> hold(g_stream.lock);
  TakeBackQueue();
  MusSynth_Delete(g_stream.synth);
  g_stream.synth = nullptr;
  g_stream.callback = nullptr;
}

int MidiStream_Queue(MidiStreamHeader* header) {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return 5;
  if (!g_stream.synth) return 5;
  if (!(header->flags & MHDR_PREPARED)) return 64;
  header->flags = (header->flags & ~MHDR_DONE) | MHDR_INQUEUE;
  header->position = 0;
  header->next = nullptr;
  // Walking the links themselves lets an empty queue and a filled one share the same append.
  MidiStreamHeader** tail = &g_stream.queue;
  while (*tail) tail = &(*tail)->next;
  *tail = header;
  return 0;
}

int MidiStream_Restart() {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return 5;
  if (!g_stream.synth) return 5;
  g_stream.running = true;
  return 0;
}

int MidiStream_Pause() {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return 5;
  if (!g_stream.synth) return 5;
  // The queue and the pending wait stay, so a restart resumes in the middle of a delta time.
  // Rendering goes on meanwhile, and held notes keep sounding.
  g_stream.running = false;
  return 0;
}

int MidiStream_Stop() {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return 5;
  if (!g_stream.synth) return 5;
  g_stream.running = false;
  TakeBackQueue();
  fluid_synth_all_notes_off(g_stream.synth, -1);
  return 0;
}

void MidiStream_ShortMessage(uint32_t message) {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return;
  if (g_stream.synth) Send(message);
}

void MidiStream_Reset() {
  MusMainHold hold(g_stream.lock, g_stream.stuck, "MidiStream");
  if (!hold) return;
  if (g_stream.synth) fluid_synth_all_notes_off(g_stream.synth, -1);
}

void MidiStream_Render(float* out, int frames) {
  std::lock_guard<std::recursive_timed_mutex> hold(g_stream.lock);
  if (!g_stream.synth) {
    memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  int done = 0;
  int doneAtLastBuffer = -1;
  while (done < frames) {
    MidiStreamHeader* h = g_stream.queue;
    if (!g_stream.running || !h) break;
    if (h->position + sizeof(MidiStreamEvent) > h->bytesRecorded) {
      // The buffer has played: it goes back to its owner.
      g_stream.queue = h->next;
      // The header is unlinked and marked done before the callback runs, so the callback can queue
      // the same header again.
      h->next = nullptr;
      h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
      g_stream.pending = -1;
      bool stalled = doneAtLastBuffer == done;  // a song without length loops no faster than this
      doneAtLastBuffer = done;
      if (g_stream.callback) g_stream.callback(MOM_DONE, h);
      // Two buffers that end at the same sample position stop the event loop for this block.
      // Without this, a callback that keeps queueing buffers without duration would hold the audio
      // thread here forever.
      if (stalled) break;
      continue;
    }
    MidiStreamEvent ev;
    memcpy(&ev, h->data + h->position, sizeof ev);
    // The wait is worked out once per event, with the tempo in force then. At 500000 microseconds,
    // division 96 and 44100 Hz, a delta of 48 ticks gives 11025 samples.
    if (g_stream.pending < 0)
      g_stream.pending = ev.deltaTime * (g_stream.usPerQuarter / g_stream.division) * MUS_OUTPUT_RATE / 1e6;
    // With less than one whole sample left the event is due now; waiting would render 0 frames and
    // the loop would not advance.
    if (g_stream.pending < 1) {
      // The top byte is the type and the low 24 bits are its parameter. A tempo of 0 is ignored,
      // as it would reduce every later wait to nothing.
      uint32_t type = ev.event >> 24;
      if (type == MEVT_SHORTMSG) Send(ev.event & 0xFFFFFF);
      else if (type == MEVT_TEMPO && (ev.event & 0xFFFFFF)) g_stream.usPerQuarter = ev.event & 0xFFFFFF;
      h->position += sizeof ev;
      g_stream.pending = -1;
      continue;
    }
    int n = static_cast<int>(g_stream.pending);
    // A wait longer than the block carries over: with blocks of 1024 frames, 11025 samples take
    // ten full blocks and 785 frames of the next.
    if (n > frames - done) n = frames - done;
    Synthesize(out + 2 * done, n);
    done += n;
    g_stream.pending -= n;
  }
  // When paused, out of buffers or stalled, the synthesizer still fills the rest, so sounding
  // notes fade naturally.
  if (done < frames) Synthesize(out + 2 * done, frames - done);
}
