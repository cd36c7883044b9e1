/*
 * Records what the sound effects ask of a driver, and gives each test a small sound table, fake
 * map objects and a clock that it controls. The driver table holds plain functions without a
 * context argument, so they reach their object through FakeDriver::current. SetUp redirects the
 * engine's globals, Start then runs Sfx_Init, and Play and Tick drive the channels while the
 * driver notes calls, properties and positions for the test to read. Refresh touches only atomics,
 * because it may overlap the main-thread operations.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/audio/tests/sfx_fixture.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/base/z_zone.h"
#include "kv/game_api.h"

FakeDriver* FakeDriver::current = nullptr;
uint64_t SfxTest::clockMs = 0;

namespace {
// Valid only while a FakeDriver exists, since the destructor sets current back to null.
FakeDriver& F() { return *FakeDriver::current; }

// %g drops trailing zeros: 0.5 becomes "0.5", where std::to_string would give "0.500000".
std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// Counts a buffer change that arrives while Refresh is between its two writes of inRefresh.
void NoteChange(const char* what) {
  if (F().inRefresh) F().changedWhileRefreshing++;
  (void)what;
}

int Init() { return F().initResult; }
void Shutdown() { F().calls.push_back("Shutdown"); }
SfxBuffer* CreateBuffer(int flags, int bits, int rate) {
  // Logged before the refusals below, so failed creations also appear among the calls.
  F().calls.push_back("Create " + std::to_string(flags) + " " + std::to_string(bits) + " " + std::to_string(rate));
  if (F().createFailures > 0) {
    F().createFailures--;
    return nullptr;
  }
  if (rate <= 0 || rate > 200000) return nullptr;  // as the OpenAL drivers refuse them
  SfxBuffer* buf = new SfxBuffer{};
  buf->bytes = bits / 8;
  buf->rate = rate;
  buf->freq = rate;
  // Only the spatial flag is kept, so a new buffer is not marked as playing.
  buf->flags = flags & BUF_SPATIAL;
  F().live.push_back(buf);
  return buf;
}
void DestroyBuffer(SfxBuffer* buf) {
  NoteChange("destroy");
  // Never cleared again: after the first destroy, a refresh of any buffer is counted.
  F().destroyed = true;
  F().calls.push_back("Destroy");
  for (size_t i = 0; i < F().live.size(); i++)
    if (F().live[i] == buf) F().live.erase(F().live.begin() + static_cast<long>(i));
  // Records are keyed by address, and a later buffer at the same address would inherit these.
  F().props.erase(buf);
  F().position.erase(buf);
  delete buf;
}
void Load(SfxBuffer* buf, SfxSample* sample) {
  NoteChange("load");
  // Only the pointer is kept; Play and Stop read the id through it until Reset clears it.
  buf->sample = sample;
  F().calls.push_back("Load " + std::to_string(sample->id) + " " + std::to_string(sample->size) + " " +
                      std::to_string(sample->bytesPer) + " " + std::to_string(sample->rate));
}
void Reset(SfxBuffer* buf) {
  NoteChange("reset");
  buf->flags &= ~BUF_PLAYING;
  buf->sample = nullptr;
  F().calls.push_back("Reset");
}
void Play(SfxBuffer* buf) {
  buf->flags |= BUF_PLAYING;
  F().calls.push_back("Play " + std::to_string(buf->sample ? buf->sample->id : 0));
}
void Stop(SfxBuffer* buf) {
  buf->flags &= ~BUF_PLAYING;
  F().calls.push_back("Stop " + std::to_string(buf->sample ? buf->sample->id : 0));
}
void Refresh(SfxBuffer*) {
  F().inRefresh = true;
  if (F().destroyed) F().refreshesAfterDestroy++;
  // The pause widens the window in which NoteChange can catch an overlapping change.
  if (F().slowRefresh) std::this_thread::sleep_for(std::chrono::microseconds(200));
  F().refreshes++;
  F().inRefresh = false;
}
void Event(int event) { F().calls.push_back("Event " + std::to_string(event)); }
void Set(SfxBuffer* buf, int prop, float value) { F().props[buf][prop] = value; }
// Of a velocity only the first component is kept, and properties other than these two are dropped.
void Setv(SfxBuffer* buf, int prop, float* values) {
  if (prop == SBP_POSITION) F().position[buf] = {values[0], values[1], values[2]};
  else if (prop == SBP_VELOCITY) F().props[buf][prop] = values[0];
}
void Listener(int prop, float value) {
  if (prop != SLP_COMMIT) F().calls.push_back("Listener " + std::to_string(prop) + " " + Num(value));
}
void Listenerv(int prop, float* values) {
  // The number of floats depends on the property; a fixed count could read past a shorter array.
  int n = prop == SLP_ENVIRONMENT ? 4 : (prop == SLP_MIX_FORMAT || prop == SLP_ORIENTATION) ? 2 : 3;
  F().listener[prop] = std::vector<float>(values, values + n);
  if (prop == SLP_MIX_FORMAT) F().calls.push_back("MixFormat " + Num(values[0]) + " " + Num(values[1]));
}

// The object is a FakeMobj that went through FakeMobj::mo(), so it is cast back; a real map object
// must not get here.
int Facts(MobjBase* mo, SfxEmitterFacts* out) {
  *out = reinterpret_cast<FakeMobj*>(mo)->facts;
  return 1;
}

uint64_t Clock() { return SfxTest::clockMs; }
}  // namespace

FakeDriver::FakeDriver() {
  current = this;
  table.Init = ::Init;
  table.Shutdown = ::Shutdown;
  table.CreateBuffer = ::CreateBuffer;
  table.DestroyBuffer = ::DestroyBuffer;
  table.Load = ::Load;
  table.Reset = ::Reset;
  table.Play = ::Play;
  table.Stop = ::Stop;
  table.Refresh = ::Refresh;
  table.Event = ::Event;
  table.Set = ::Set;
  table.Setv = ::Setv;
  table.Listener = ::Listener;
  table.Listenerv = ::Listenerv;
}

FakeDriver::~FakeDriver() {
  // Destroyed buffers have already left the list, so only those still alive are freed.
  for (SfxBuffer* b : live) delete b;
  current = nullptr;
}

// A plain text prefix: "Play 1" also finds "Play 12".
std::vector<std::string> FakeDriver::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

// Map units become 16.16 fixed point: 1.5 gives 98304.
FakeMobj& FakeMobj::At(float x, float y, float z) {
  facts.pos[0] = static_cast<fixed_t>(x * 65536);
  facts.pos[1] = static_cast<fixed_t>(y * 65536);
  facts.pos[2] = static_cast<fixed_t>(z * 65536);
  return *this;
}

// A full circle is 2^32, so 90 degrees give 0x40000000. Degrees must not be negative, as the
// conversion to uint64_t is undefined for them.
FakeMobj& FakeMobj::Facing(double degrees) {
  facts.angle = static_cast<angle_t>(static_cast<uint64_t>(degrees / 360 * 4294967296.0));
  return *this;
}

// Does not start the sound effects, so a test can still choose its settings and arguments before
// Start.
void SfxTest::SetUp() {
  Z_InitWithSize(32 << 20);
  BW_ResetValues();
  clockMs = 1000000;
  Sys_SetClockSource(Clock);
  savedSounds = sounds;
  savedCount = countSounds.num;
  savedDefs = defs.sounds;
  savedDefCount = defs.count[DEFK_SOUND].num;
  for (int i = 0; i < kSounds; i++) {
    info[i].lumpNum = -1;
    info[i].linkVolume = -1;
    snprintf(defsOfSounds[i].id, sizeof defsOfSounds[i].id, "snd%d", i);
  }
  sounds = info;
  countSounds.num = kSounds;
  defs.sounds = defsOfSounds;
  defs.count[DEFK_SOUND].num = kSounds;
  Sfx_UseDriver(&fake.table);
  sfxEmitterFactsHook = Facts;
  BW_GetPlayerRecord(0)->mo = ear.mo();
}

void SfxTest::TearDown() {
  // Terminates first, while the fake driver and the fixture's tables are still in place.
  Log([] { Sfx_Terminate(); });
  Sfx_UseDriver(nullptr);
  sfxEmitterFactsHook = nullptr;
  sounds = savedSounds;
  countSounds.num = savedCount;
  defs.sounds = savedDefs;
  defs.count[DEFK_SOUND].num = savedDefCount;
  sfxRate = 11025;
  sfx16Bit = 0;
  sfx3D = 0;
  sfxReverbVolume = 1;
  ArgShutdown();
  BW_ResetValues();
  Sys_SetClockSource(nullptr);
  Z_Shutdown();
}

std::string SfxTest::Start(const char* args, int* result) {
  ArgInit(args);
  int r = 0;
  std::string log = Log([&] { r = Sfx_Init(); });
  if (result) *result = r;
  return log;
}

void SfxTest::Play(int id, MobjBase* emitter, const float* origin, float volume, int flags, int samples, int rate,
                   int bytes) {
  // 0x80 is the midpoint of unsigned 8-bit sound. The data and the request last only for this
  // call, and id must be below kSounds because it indexes defsOfSounds.
  std::vector<uint8_t> data(static_cast<size_t>(samples * bytes), 0x80);
  SfxSample req{id, data.data(), samples * bytes, samples, bytes, rate, defsOfSounds[id].group};
  Sfx_PlaySample(&req, volume, 1, emitter, origin, flags);
}

void SfxTest::Tick() {
  // Without this step the clock would stand still between updates.
  clockMs += 100;
  Sfx_Tick();
}

int SfxTest::PlayingChannels() const {
  int n = 0;
  for (int i = 0; i < sfx.numChannels; i++)
    if (sfx.channels[i].buffer && (sfx.channels[i].buffer->flags & BUF_PLAYING)) n++;
  return n;
}

// The lowest channel wins when several play the sound; a stopped buffer is skipped even if it
// still holds the sample.
int SfxTest::ChannelOf(int id) const {
  for (int i = 0; i < sfx.numChannels; i++) {
    const SfxBuffer* b = sfx.channels[i].buffer;
    if (b && (b->flags & BUF_PLAYING) && b->sample && b->sample->id == id) return i;
  }
  return -1;
}
