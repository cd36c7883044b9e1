// A fake sound driver that records what the channels ask of it, fake map
// objects for emitters and the listener, and a fixture that starts the sound
// effects on them with a sound table of its own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/sfx/sfx_local.h"
#include "kv/defs.h"

struct FakeDriver {
  static FakeDriver* current;

  SfxDriver table{};
  int initResult = 1;
  int createFailures = 0;           // the next creations that fail
  std::vector<std::string> calls;   // main-thread operations, in order
  std::vector<SfxBuffer*> live;
  std::map<const SfxBuffer*, std::map<int, float>> props;  // last Set value of each property
  std::map<const SfxBuffer*, std::vector<float>> position;  // last SBP_POSITION
  std::map<int, std::vector<float>> listener;               // last Listener(v) values

  // Refresh thread: counts and the faults of the hold protocol.
  std::atomic<int> refreshes{0};
  std::atomic<bool> inRefresh{false};
  std::atomic<int> changedWhileRefreshing{0};  // destroy, load or reset during a refresh
  std::atomic<bool> destroyed{false};
  std::atomic<int> refreshesAfterDestroy{0};
  std::atomic<bool> slowRefresh{false};

  FakeDriver();
  ~FakeDriver();
  // The calls whose text begins with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const;
};

// A map object as the fake world model sees it.
struct FakeMobj {
  SfxEmitterFacts facts{};
  MobjBase* mo() { return reinterpret_cast<MobjBase*>(this); }
  // Position in map units.
  FakeMobj& At(float x, float y, float z = 0);
  FakeMobj& Facing(double degrees);
};

class SfxTest : public testing::Test {
 protected:
  static constexpr int kSounds = 20;
  void SetUp() override;
  void TearDown() override;
  // Starts the sound effects with the fake driver and these arguments;
  // returns what Sfx_Init printed.
  std::string Start(const char* args = "Kelvarne", int* result = nullptr);
  // Plays a request of n samples of 8-bit (or 16-bit) data at the rate.
  void Play(int id, MobjBase* emitter, const float* origin = nullptr, float volume = 1, int flags = 0,
            int samples = 100, int rate = 11025, int bytes = 1);
  // Runs one per-pass update with the channel update due.
  void Tick();
  int PlayingChannels() const;
  // The channel whose buffer holds the sound, or -1.
  int ChannelOf(int id) const;
  template <typename F>
  static std::string Log(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  FakeDriver fake;
  FakeMobj ear;  // the console player's object
  SoundInfo info[kSounds] = {};
  SoundDef defsOfSounds[kSounds] = {};

 public:
  static uint64_t clockMs;

 private:
  SoundInfo* savedSounds = nullptr;
  SoundDef* savedDefs = nullptr;
  int savedCount = 0, savedDefCount = 0;
};
