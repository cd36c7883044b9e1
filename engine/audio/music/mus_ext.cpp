// The external-music driver: "FMod/Ext" plays module songs (tracker
// modules, MIDI files) and streamed audio files (WAV, OGG, FLAC, MP3 ...)
// from a path or from a song image in memory; "FMod/CD" plays CD audio.
// The sound library under it is written here over the decoders: songs and
// streams are decoded into one music output at 44100 Hz.
#include <SDL2/SDL.h>
#include <fluidsynth.h>
#include <mpg123.h>
#include <sndfile.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/music/mus_local.h"
#include "platform/fs/fs_path.h"

// Plays one song or stream at a time and passes CD calls on to the drive code. The first half is a
// small sound library over the decoders; the second is the driver, which calls it and is reached
// through the function tables at the end. ExtPlayFile and ExtPlayBuffer free what was loaded, try
// the data as a song, then as a stream, and start it. The audio output calls Render, which mixes
// g_songs and g_streams under g_lock. Main-thread calls that change playback take the same lock
// through MusMainHold and do nothing once g_stuck is set.
float musLibraryVersion = 3.75f;

namespace {

// ---- The sound library ----

enum { FSOUND_OUTPUT_WINMM = 1, FSOUND_OUTPUT_DSOUND = 2 };
enum { FSOUND_LOOP_NORMAL = 2, FSOUND_LOADMEMORY = 0x8000 };
enum { FSOUND_FREE = -1 };
enum { FSOUND_CD_PLAYONCE = 1, FSOUND_CD_PLAYLOOPED = 2 };
enum { FMOD_ERR_NONE = 0, FMOD_ERR_UNINITIALIZED = 2, FMOD_ERR_INIT = 3, FMOD_ERR_FILE_FORMAT = 10 };

// Indexed by error code, so the order is fixed; FMOD_ErrorString accepts 0 to 18 for these 19
// texts.
const char* const kErrorTexts[19] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory or resources",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording is not supported on this machine",
    "Windows Media Player not installed so cannot play wma or use internet streaming.",
};

int g_error = FMOD_ERR_NONE;
int g_outputType = 0;
MusOutput* g_output = nullptr;
// Timed, so that MusMainHold can give up waiting instead of freezing the main thread.
std::recursive_timed_mutex g_lock;  // songs and streams against the audio thread
bool g_stuck = false;               // the audio thread kept the lock: the music stays off
int g_sfxMasterVolume = 255;

// A module song: a tracker module or a MIDI file.
struct Song {
  std::vector<uint8_t> image;
  xmp_context xmp = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  // The main thread sets playing and paused, the renderer sets ended. started belongs to xmp
  // alone: it records that xmp_start_player succeeded and xmp_end_player is still owed.
  bool looping = false, playing = false, paused = false, ended = false, started = false;
  int volume = 255;
};

// A stream: an audio file decoded as it plays.
struct Stream {
  // The sndfile callbacks read from this while the stream plays, and an MPEG rewind feeds it
  // again, so it has to stay unchanged until the decoders are closed.
  std::vector<uint8_t> image;
  SNDFILE* file = nullptr;
  // The sndfile read position, kept within 0 and the image size by VSeek and VRead.
  sf_count_t filePos = 0;
  mpg123_handle* mpg = nullptr;
  int channels = 0, rate = 0;
  // Turns the decoded samples into stereo at the output rate, and keeps what one Render call did
  // not use for the next.
  SDL_AudioStream* convert = nullptr;
  bool looping = false, playing = false, paused = false, ended = false;
};

// Borrowed by the renderer; the driver's g_fm.song holds the pointer that is later freed.
Song* g_songs = nullptr;      // the one song of the driver, or NULL
Stream* g_streams = nullptr;  // the one stream, or NULL

// sndfile over a memory image.
sf_count_t VLength(void* u) { return static_cast<sf_count_t>(static_cast<Stream*>(u)->image.size()); }
sf_count_t VSeek(sf_count_t offset, int whence, void* u) {
  Stream* s = static_cast<Stream*>(u);
  sf_count_t base = whence == SEEK_CUR ? s->filePos : whence == SEEK_END ? VLength(u) : 0;
  sf_count_t pos = base + offset;
  // The position just past the last byte is allowed, as a seek to the end needs it. A refused seek
  // leaves filePos as it was.
  if (pos < 0 || pos > VLength(u)) return -1;
  return s->filePos = pos;
}
sf_count_t VRead(void* ptr, sf_count_t count, void* u) {
  Stream* s = static_cast<Stream*>(u);
  sf_count_t n = std::min(count, VLength(u) - s->filePos);
  if (n <= 0) return 0;
  memcpy(ptr, s->image.data() + s->filePos, static_cast<size_t>(n));
  s->filePos += n;
  return n;
}
sf_count_t VWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VTell(void* u) { return static_cast<Stream*>(u)->filePos; }
SF_VIRTUAL_IO kVirtual = {VLength, VSeek, VRead, VWrite, VTell};

// Accepts an ID3 tag, or a frame header with its eleven sync bits set and a layer other than the
// reserved 0. FF FB passes (FB & 06 is 02); FF F8 does not, as its layer bits are 0.
bool LooksLikeMpeg(const std::vector<uint8_t>& d) {
  if (d.size() >= 3 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') return true;
  return d.size() >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && (d[1] & 0x06) != 0;
}

bool OpenMpeg(Stream* s) {
  // A static initializer runs once, so later opens and rewinds reuse its result.
  static bool initialized = mpg123_init() == MPG123_OK;
  if (!initialized) return false;
  // RewindStream comes here with a handle already in use; a new one starts again from the first
  // byte.
  if (s->mpg) mpg123_delete(s->mpg);
  s->mpg = mpg123_new(nullptr, nullptr);
  if (!s->mpg) return false;
  mpg123_param(s->mpg, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted formats so that the loop below allows float output only. DecodeStream
  // counts bytes in floats and would be wrong with any other encoding.
  mpg123_format_none(s->mpg);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; i++) mpg123_format(s->mpg, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  // The whole image is fed at once, so a later request for more data means the end of the stream.
  if (mpg123_open_feed(s->mpg) != MPG123_OK || mpg123_feed(s->mpg, s->image.data(), s->image.size()) != MPG123_OK)
    return false;
  long rate = 0;
  int channels = 0, encoding = 0;
  off_t dummy = 0;
  unsigned char* none = nullptr;
  size_t got = 0;
  // Decode until the format is known.
  for (int i = 0; i < 64; i++) {
    int r = mpg123_decode_frame(s->mpg, &dummy, &none, &got);
    // The new format is reported before its first samples are handed out, so stopping here loses
    // no sound. The limit of 64 rounds keeps unsuitable data from holding up the load.
    if (r == MPG123_NEW_FORMAT) break;
    if (r != MPG123_OK) return false;
  }
  if (mpg123_getformat(s->mpg, &rate, &channels, &encoding) != MPG123_OK || channels <= 0) return false;
  s->rate = static_cast<int>(rate);
  s->channels = channels;
  return true;
}

// The pointers are cleared, so a second call does nothing. Call it before the stream is deleted,
// since sndfile still holds the Stream as its callback argument.
void CloseStreamDecoders(Stream* s) {
  if (s->file) sf_close(s->file);
  if (s->mpg) mpg123_delete(s->mpg);
  if (s->convert) SDL_FreeAudioStream(s->convert);
  s->file = nullptr;
  s->mpg = nullptr;
  s->convert = nullptr;
}

// From the start of the image again.
bool RewindStream(Stream* s) {
  // sndfile can seek within the image; the MPEG decoder is opened anew instead.
  if (s->file) return sf_seek(s->file, 0, SEEK_SET) == 0;
  return OpenMpeg(s);
}

// Decodes up to frames of the stream's own rate; 0 at its end.
int DecodeStream(Stream* s, float* out, int frames) {
  if (s->file) return static_cast<int>(sf_readf_float(s->file, out, frames));
  size_t done = 0;
  // mpg123 counts in bytes: 1024 stereo frames are 1024 * 2 * 4 = 8192.
  size_t want = static_cast<size_t>(frames) * s->channels * sizeof(float);
  int r = mpg123_read(s->mpg, reinterpret_cast<unsigned char*>(out), want, &done);
  // The end of the data and a format change can still come with decoded samples, so these results
  // go on to the count in done.
  if (r != MPG123_OK && r != MPG123_NEW_FORMAT && r != MPG123_DONE && r != MPG123_NEED_MORE) return 0;
  return static_cast<int>(done / (s->channels * sizeof(float)));
}

// Takes converted frames while there are some, and otherwise decodes another 1024 source frames
// into the converter, until the request is filled or the stream has ended and the converter is
// empty.
void RenderStream(Stream* s, float* out, int frames, float gain) {
  std::vector<float> chunk(2 * static_cast<size_t>(frames));
  int filled = 0;
  std::vector<float> decoded;
  int restarts = 0;
  while (filled < frames) {
    // One stereo float frame is 8 bytes, so 4096 available bytes are 512 frames.
    int have = SDL_AudioStreamAvailable(s->convert) / static_cast<int>(2 * sizeof(float));
    if (have > 0) {
      int take = std::min(have, frames - filled);
      SDL_AudioStreamGet(s->convert, chunk.data(), take * 2 * static_cast<int>(sizeof(float)));
      // Added rather than stored, because a song may already be in the output.
      for (int i = 0; i < take * 2; i++) out[2 * filled + i] += chunk[i] * gain;
      filled += take;
      continue;
    }
    if (s->ended) break;
    decoded.resize(static_cast<size_t>(1024) * s->channels);
    int n = DecodeStream(s, decoded.data(), 1024);
    if (n > 0) {
      // Only decoded data earns another restart. A looping stream that gives nothing right after a
      // rewind therefore ends, instead of spinning here with the lock held.
      restarts = 0;
      SDL_AudioStreamPut(s->convert, decoded.data(), n * s->channels * static_cast<int>(sizeof(float)));
    } else if (s->looping && restarts++ == 0 && RewindStream(s)) {
      continue;
    } else {
      // The converter holds back a tail until it is flushed. The loop goes round again to collect
      // it and breaks once nothing is available.
      SDL_AudioStreamFlush(s->convert);  // what is flushed still plays
      s->ended = true;
    }
  }
}

void RenderSong(Song* song, float* out, int frames) {
  float gain = song->volume / 255.0f;
  std::vector<float> buffer(2 * static_cast<size_t>(frames), 0.0f);
  if (song->xmp) {
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    // The last argument is the number of passes after which xmp reports the end; 0 lets the module
    // repeat without limit.
    if (xmp_play_buffer(song->xmp, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)), song->looping ? 0 : 1) != 0) {
      song->ended = true;
      return;
    }
    for (size_t i = 0; i < pcm.size(); i++) buffer[i] = pcm[i] / 32768.0f;
  } else if (song->synth) {
    // The current block is still mixed after this; Render skips the song from the next call on.
    if (fluid_player_get_status(song->player) != FLUID_PLAYER_PLAYING) song->ended = true;
    // Both channels go into one buffer, left from index 0 and right from index 1, each in steps of
    // 2, which gives interleaved stereo.
    fluid_synth_write_float(song->synth, frames, buffer.data(), 0, 2, buffer.data(), 1, 2);
  }
  for (size_t i = 0; i < buffer.size(); i++) out[i] += buffer[i] * gain;
}

void Render(void*, float* out, int frames) {
  // The audio thread waits without a limit, so main-thread code should hold this lock only
  // briefly.
  std::lock_guard<std::recursive_timed_mutex> hold(g_lock);
  // The renderers below add to the buffer, so it has to start silent.
  memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  if (g_songs && g_songs->playing && !g_songs->paused && !g_songs->ended) RenderSong(g_songs, out, frames);
  // Unlike an ended song, an ended stream is still rendered, because its flushed tail may not fit
  // into one block.
  if (g_streams && g_streams->playing && !g_streams->paused) RenderStream(g_streams, out, frames, g_sfxMasterVolume / 255.0f);
}

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = FS_Open(path, "rb");
  if (!f) {
    if (errno == FS_NOT_A_FILE) Con_Log("%s is not a regular file (a device or a pipe); not read.\n", path);
    return false;
  }
  out->clear();
  uint8_t block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) out->insert(out->end(), block, block + n);
  fclose(f);
  return true;
}

float FSOUND_GetVersion() { return musLibraryVersion; }
int FSOUND_SetOutput(int type) {
  g_outputType = type;
  return type == FSOUND_OUTPUT_DSOUND || type == FSOUND_OUTPUT_WINMM;
}
int FSOUND_Init(int rate, int channels, unsigned flags) {
  (void)rate, (void)channels, (void)flags;
  // The arguments are not used: the output calls Render, and both renderers work at
  // MUS_OUTPUT_RATE.
  g_output = MusOut_Open(Render, nullptr);
  g_error = g_output ? FMOD_ERR_NONE : FMOD_ERR_INIT;
  return g_output != nullptr;
}
int FSOUND_GetError() { return g_error; }
const char* FMOD_ErrorString(int code) { return code >= 0 && code <= 18 ? kErrorTexts[code] : "Unknown error"; }
void FSOUND_Close() {
  // Closing the device waits for its thread, which a stuck decoder holds.
  if (!g_stuck) MusOut_Close(g_output);
  g_output = nullptr;
}
void FSOUND_SetSFXMasterVolume(int volume) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return;
  g_sfxMasterVolume = std::clamp(volume, 0, 255);
}

Song* LoadSong(std::vector<uint8_t> image, const char* name) {
  // Checked before a synthesizer is built, so a damaged file never reaches the MIDI player.
  if (image.size() >= 4 && !memcmp(image.data(), "MThd", 4)) {
    std::string why;
    if (!Mus_CheckMidi(image.data(), image.size(), &why)) {
      Con_Log("FMod/Ext: %s is a damaged MIDI file (%s); it is not played.\n", name, why.c_str());
      g_error = FMOD_ERR_FILE_FORMAT;
      return nullptr;
    }
  }
  Song* song = new Song;
  song->image = std::move(image);
  // The parameter was moved from, so from here on the data is read through the song.
  const std::vector<uint8_t>& d = song->image;
  if (d.size() >= 4 && !memcmp(d.data(), "MThd", 4)) {
    song->synth = MusSynth_New();
    if (song->synth) {
      // Ties the player to the samples rendered instead of the system clock. It has to be set
      // before new_fluid_player, which reads it when the player is made.
      fluid_settings_setstr(fluid_synth_get_settings(song->synth), "player.timing-source", "sample");
      song->player = new_fluid_player(song->synth);
      if (song->player && fluid_player_add_mem(song->player, d.data(), d.size()) == FLUID_OK) return song;
    }
  } else {
    song->xmp = xmp_create_context();
    if (xmp_load_module_from_memory(song->xmp, d.data(), static_cast<long>(d.size())) == 0) return song;
    xmp_free_context(song->xmp);
    // Cleared because the shared cleanup below handles only the player and the synthesizer.
    song->xmp = nullptr;
  }
  // The player works on the synthesizer, so it goes first.
  if (song->player) delete_fluid_player(song->player);
  MusSynth_Delete(song->synth);
  delete song;
  g_error = FMOD_ERR_FILE_FORMAT;
  return nullptr;
}
Song* FMUSIC_LoadSong(const char* path) {
  std::vector<uint8_t> image;
  return ReadFile(path, &image) ? LoadSong(std::move(image), path) : nullptr;
}
Song* FMUSIC_LoadSongMemory(const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The song gets its own copy, so the caller may reuse its memory at once. A negative length
  // counts as empty.
  return LoadSong(std::vector<uint8_t>(p, p + std::max(length, 0)), "the song in memory");
}
void FMUSIC_SetLooping(Song* song, int looping) { song->looping = looping != 0; }
void FMUSIC_SetMasterVolume(Song* song, int volume) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return;
  song->volume = std::clamp(volume, 0, 256);
}
int FMUSIC_PlaySong(Song* song) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return 0;
  if (song->xmp) {
    if (song->started) xmp_end_player(song->xmp);
    // Cleared before the new start, so that after a failed one FMUSIC_FreeSong does not end a
    // player that is not running.
    song->started = false;
    if (xmp_start_player(song->xmp, MUS_OUTPUT_RATE, 0) != 0) return 0;
    song->started = true;
  } else {
    // -1 repeats forever, 1 plays once. The setting is read only here, so FMUSIC_SetLooping has to
    // come before this call.
    fluid_player_set_loop(song->player, song->looping ? -1 : 1);
    if (fluid_player_play(song->player) != FLUID_OK) return 0;
  }
  song->playing = true;
  song->ended = false;
  // Reached only after a successful start, so the renderer is not given a song whose decoder is
  // not running.
  g_songs = song;
  return 1;
}
void FMUSIC_StopSong(Song* song) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return;
  song->playing = false;
  if (song->player) fluid_player_stop(song->player);
  // Channel -1 means all channels; it keeps held notes from sounding on when the song is played
  // again.
  if (song->synth) fluid_synth_all_sounds_off(song->synth, -1);
}
void FMUSIC_SetPaused(Song* song, int paused) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return;
  song->paused = paused != 0;
}
void FMUSIC_FreeSong(Song* song) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  // Without the lock the song stays allocated, since a stuck audio thread may still be reading it.
  if (!hold) return;
  // Taken from the renderer before anything is freed, so that Render does not follow a dead
  // pointer.
  if (g_songs == song) g_songs = nullptr;
  if (song->xmp) {
    // xmp wants the reverse of the setup order: end the player, release the module, then free the
    // context.
    if (song->started) xmp_end_player(song->xmp);
    xmp_release_module(song->xmp);
    xmp_free_context(song->xmp);
  }
  if (song->player) {
    fluid_player_stop(song->player);
    delete_fluid_player(song->player);
  }
  MusSynth_Delete(song->synth);
  delete song;
}

Stream* OpenStream(std::vector<uint8_t> image, int mode) {
  Stream* s = new Stream;
  s->image = std::move(image);
  s->looping = (mode & FSOUND_LOOP_NORMAL) != 0;
  SF_INFO info{};
  // sndfile calls the callbacks during the open, so the image has to be in place already.
  s->file = s->image.empty() ? nullptr : sf_open_virtual(&kVirtual, SFM_READ, &info, s);
  if (s->file && info.channels > 0 && info.samplerate > 0) {
    s->channels = info.channels;
    s->rate = info.samplerate;
  } else if (LooksLikeMpeg(s->image) && OpenMpeg(s)) {
    // DecodeStream prefers file when it is set, so a sndfile handle without usable format data has
    // to go before the MPEG decoder can take over.
    if (s->file) sf_close(s->file);
    s->file = nullptr;
  } else {
    CloseStreamDecoders(s);
    delete s;
    g_error = FMOD_ERR_FILE_FORMAT;
    return nullptr;
  }
  // The cap keeps the cast from wrapping: 258 channels would otherwise turn into 2. Streams with
  // more than 8 are refused just below.
  s->convert = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(std::min(s->channels, 8)), s->rate, AUDIO_F32SYS, 2,
                                  MUS_OUTPUT_RATE);
  if (!s->convert || s->channels > 8) {
    CloseStreamDecoders(s);
    delete s;
    return nullptr;
  }
  return s;
}
// With FSOUND_LOADMEMORY the name is the image and length its size.
Stream* FSOUND_Stream_OpenFile(const char* name, int mode, int length) {
  if (mode & FSOUND_LOADMEMORY) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
    return OpenStream(std::vector<uint8_t>(p, p + std::max(length, 0)), mode);
  }
  std::vector<uint8_t> image;
  return ReadFile(name, &image) ? OpenStream(std::move(image), mode) : nullptr;
}
// The result is always 0, which the driver keeps as its channel number; FSOUND_SetPaused refuses
// only negative ones. The paused flag is left as it was.
int FSOUND_Stream_Play(int channel, Stream* s) {
  (void)channel;
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return 0;
  s->playing = true;
  s->ended = false;
  g_streams = s;
  return 0;
}
int FSOUND_Stream_Stop(Stream* s) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return 0;
  s->playing = false;
  return 1;
}
// Follows the rule of FMUSIC_FreeSong: without the lock nothing is freed, and the renderer loses
// the stream before its decoders close.
int FSOUND_Stream_Close(Stream* s) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return 0;
  if (g_streams == s) g_streams = nullptr;
  CloseStreamDecoders(s);
  delete s;
  return 1;
}
int FSOUND_SetPaused(int channel, int paused) {
  MusMainHold hold(g_lock, g_stuck, "FMod/Ext");
  if (!hold) return 0;
  if (channel < 0 || !g_streams) return 0;
  g_streams->paused = paused != 0;
  return 1;
}

int FSOUND_CD_GetVolume(int) { return CD_LibGetVolume(); }
int FSOUND_CD_SetVolume(int, int volume) { return CD_LibSetVolume(volume); }
int FSOUND_CD_SetPlayMode(int, int mode) { return CD_LibSetPlayMode(mode == FSOUND_CD_PLAYLOOPED); }
int FSOUND_CD_Play(int, int track) { return CD_LibPlay(track); }
int FSOUND_CD_Stop(int) { return CD_LibStop(); }
int FSOUND_CD_SetPaused(int, int paused) { return CD_LibSetPaused(paused); }

// ---- The driver ----

struct FModState {
  bool started = false;
  bool extReady = false;
  Song* song = nullptr;
  Stream* stream = nullptr;
  int channel = -1;
  uint8_t* buffer = nullptr;
  int bufferLength = 0;
  int volume = 200;
  int savedCdVolume = -1;
};
FModState g_fm;

int QM_FModInit() {
  if (g_fm.started) return 1;
  // The library reports musLibraryVersion, 3.75 by default, so the check passes unless that
  // variable is lowered.
  if (FSOUND_GetVersion() < 3.6f) {
    Con_Log("QM_FModInit: You are using the wrong version of FMOD.DLL!\n  You should be using version %.02f.\n", 3.6);
    return 0;
  }
  if (!FSOUND_SetOutput(FSOUND_OUTPUT_DSOUND)) {
    Con_Log("QM_FModInit: Can't use DirectSound.\n");
    if (!FSOUND_SetOutput(FSOUND_OUTPUT_WINMM)) {
      Con_Log("QM_FModInit: Can't use WINMM!! Aborting...\n");
      return 0;
    }
  }
  if (!FSOUND_Init(44100, 16, 0)) {
    Con_Log("QM_FModInit: Init failed. (%s)\n", FMOD_ErrorString(FSOUND_GetError()));
    return 0;
  }
  // Makes the next ExtInit start from empty state.
  g_fm.extReady = false;
  g_fm.started = true;
  return 1;
}

// Leaves the song buffer alone, because ExtPlayBuffer calls this just before it loads from that
// buffer.
void FreeSongAndStream() {
  if (g_fm.song) FMUSIC_FreeSong(g_fm.song);
  if (g_fm.stream) FSOUND_Stream_Close(g_fm.stream);
  g_fm.song = nullptr;
  g_fm.stream = nullptr;
  g_fm.channel = -1;
}

void FModShutdown() {
  if (!g_fm.started) return;
  g_fm.started = false;
  g_fm.extReady = false;
  FreeSongAndStream();
  free(g_fm.buffer);
  g_fm.buffer = nullptr;
  g_fm.bufferLength = 0;
  FSOUND_CD_Stop(0);
  // Has to come before CD_Shutdown: setting the volume opens the drive when it is closed, and
  // would leave it open afterwards.
  if (g_fm.savedCdVolume >= 0) FSOUND_CD_SetVolume(0, g_fm.savedCdVolume);
  CD_Shutdown();
  FSOUND_Close();
}

int ExtInit() {
  // Only the first call clears the pointers; doing it again would lose a loaded song or buffer
  // without freeing it.
  if (!g_fm.extReady) {
    g_fm.song = nullptr;
    g_fm.stream = nullptr;
    g_fm.buffer = nullptr;
    g_fm.bufferLength = 0;
    g_fm.extReady = true;
  }
  return 1;
}

void ExtUpdate() {}

int ExtSet(int property, float value) {
  if (!g_fm.extReady) return 0;
  if (property == MUSIP_VOLUME) {
    // Adding 0.5 rounds to the nearest step: 1.0 gives 255 and 0.5 gives 128.
    g_fm.volume = static_cast<int>(value * 255 + 0.5f);
    // Streams are scaled by this master volume and songs by their own, so both are set. The value
    // kept in g_fm serves songs loaded later.
    FSOUND_SetSFXMasterVolume(g_fm.volume);
    if (g_fm.song) FMUSIC_SetMasterVolume(g_fm.song, g_fm.volume);
  }
  return 0;
}

int ExtGet(int property, void* out) {
  if (!g_fm.extReady || property != MUSIP_ID) return 0;
  // The caller's buffer needs room for 9 bytes, the terminator included.
  strcpy(static_cast<char*>(out), "FMod/Ext");
  return 1;
}

int ExtPause(int pause) {
  if (!g_fm.extReady) return 0;
  if (g_fm.song) FMUSIC_SetPaused(g_fm.song, pause != 0);
  if (g_fm.stream) FSOUND_SetPaused(g_fm.channel, pause != 0);
  return 0;
}

// Stops playback but keeps the song or stream loaded; the next play call or the shutdown frees it.
void ExtStop() {
  if (!g_fm.extReady) return;
  if (g_fm.song) FMUSIC_StopSong(g_fm.song);
  if (g_fm.stream) FSOUND_Stream_Stop(g_fm.stream);
}

void* ExtSongBuffer(int length) {
  if (!g_fm.extReady) return nullptr;
  if (length < 0) length = 0;
  // Each call ends the life of the pointer returned before.
  free(g_fm.buffer);
  // The extra byte gives a length of 0 a real block, and leaves a zero after the image.
  g_fm.buffer = static_cast<uint8_t*>(calloc(static_cast<size_t>(length) + 1, 1));
  g_fm.bufferLength = length;
  return g_fm.buffer;
}

void StartPlayback() {
  if (g_fm.song) {
    // A new song starts at full volume, so the driver's volume is applied before it can be heard.
    FMUSIC_SetMasterVolume(g_fm.song, g_fm.volume);
    FMUSIC_PlaySong(g_fm.song);
  } else if (g_fm.stream) {
    g_fm.channel = FSOUND_Stream_Play(FSOUND_FREE, g_fm.stream);
  }
}

int ExtPlayFile(const char* path, int looped) {
  if (!g_fm.extReady) return 0;
  FreeSongAndStream();
  // Songs are tried first; when that fails, the file is read a second time for the stream
  // decoders.
  if ((g_fm.song = FMUSIC_LoadSong(path))) {
    FMUSIC_SetLooping(g_fm.song, looped);
  } else if (!(g_fm.stream = FSOUND_Stream_OpenFile(path, looped ? FSOUND_LOOP_NORMAL : 0, 0))) {
    return 0;
  }
  StartPlayback();
  return 1;
}

int ExtPlayBuffer(int looped) {
  if (!g_fm.extReady || !g_fm.buffer) return 0;
  FreeSongAndStream();
  // Both loaders copy the image, so the buffer can be refilled while the music plays.
  if ((g_fm.song = FMUSIC_LoadSongMemory(g_fm.buffer, g_fm.bufferLength))) {
    FMUSIC_SetLooping(g_fm.song, looped);
  } else if (!(g_fm.stream = FSOUND_Stream_OpenFile(reinterpret_cast<const char*>(g_fm.buffer),
                                                    FSOUND_LOADMEMORY | (looped ? FSOUND_LOOP_NORMAL : 0),
                                                    g_fm.bufferLength))) {
    return 0;
  }
  StartPlayback();
  return 1;
}

// The drive's volume is saved; without a drive the interface does not start.
int CdInit() {
  if (!g_fm.started) return 0;
  // The saved level goes back to the drive in FModShutdown; -1 means the volume could not be read.
  g_fm.savedCdVolume = FSOUND_CD_GetVolume(0);
  return g_fm.savedCdVolume >= 0;
}

// The library's drive is polled here for the end of a looping track.
void CdUpdate() {
  if (g_fm.started) CD_Poll();
}

int CdSet(int property, float value) {
  if (g_fm.started && property == MUSIP_VOLUME) FSOUND_CD_SetVolume(0, static_cast<int>(value * 255 + 0.5f));
  return 0;
}

int CdGet(int property, void* out) {
  if (property != MUSIP_ID) return 0;
  if (g_fm.extReady) strcpy(static_cast<char*>(out), "FMod/CD");
  return 1;
}

int CdPause(int pause) {
  if (g_fm.started) FSOUND_CD_SetPaused(0, pause != 0);
  return 0;
}

void CdStop() {
  if (g_fm.started) FSOUND_CD_Stop(0);
}

int CdPlay(int track, int looped) {
  if (!g_fm.started) return 0;
  // Set before the play call, so that CD_Poll applies the right mode to the new track.
  FSOUND_CD_SetPlayMode(0, looped ? FSOUND_CD_PLAYLOOPED : FSOUND_CD_PLAYONCE);
  return FSOUND_CD_Play(0, track);
}

}  // namespace

// What the music output renders now (tests pull it without a device).
void QM_FModRender(float* out, int frames) { MusOut_Pull(g_output, out, frames); }

MusicDriver musd_fmod = {QM_FModInit, FModShutdown};
// Filled by position, so the functions have to follow the member order of the structs in
// mus_local.h.
MusicInterfaceExt musd_fmod_iext = {{ExtInit, ExtUpdate, ExtSet, ExtGet, ExtPause, ExtStop}, ExtSongBuffer, ExtPlayFile,
                                    ExtPlayBuffer};
MusicInterfaceCd musd_fmod_icd = {{CdInit, CdUpdate, CdSet, CdGet, CdPause, CdStop}, CdPlay};
