// The sample cache: conversion to the mixing format, when an entry is made
// again, and the trims by age and by size.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/audio/tests/sfx_fixture.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_values.h"

namespace {

class SampleCache : public SfxTest {};

TEST_F(SampleCache, Conversion) {
  struct Case {
    const char* what;
    int bytes, rate;  // of the request
    std::vector<int> in;
    int mixBits, mixRate;
    int outBytes, outRate;
    std::vector<int> out;
  } cases[] = {
      {"8 to 16 bits, 4 times the rate", 1, 11025, {128, 192, 64}, 16, 44100, 2, 44100,
       {0, 4096, 8192, 12288, 16384, 8192, 0, -8192, -16384, -16384, -16384, -16384}},
      {"8 bits, twice the rate", 1, 11025, {10, 20, 31}, 8, 22050, 1, 22050, {10, 15, 20, 25, 31, 31}},
      {"8 bits, 4 times the rate, unsigned", 1, 11025, {0, 255}, 8, 44100, 1, 44100,
       {0, 63, 127, 191, 255, 255, 255, 255}},
      {"16 bits, twice the rate", 2, 11025, {-3, 4}, 16, 22050, 2, 22050, {-3, 0, 4, 4}},
      {"16 bits are never narrowed", 2, 22050, {-1000, 1000}, 8, 22050, 2, 22050, {-1000, 1000}},
      {"8 to 16 bits at the same rate", 1, 22050, {0, 255}, 16, 22050, 2, 22050, {-32768, 32512}},
      {"a factor of 5 repeats samples", 1, 8000, {1, 2}, 8, 44100, 1, 40000, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
      {"a rate above the mixing rate is kept", 1, 44100, {7, 9}, 8, 11025, 1, 44100, {7, 9}},
  };
  Start();
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sfx.bits = c.mixBits;
    sfx.rate = c.mixRate;
    std::vector<uint8_t> data(c.in.size() * c.bytes);
    for (size_t i = 0; i < c.in.size(); i++) {
      if (c.bytes == 1) data[i] = static_cast<uint8_t>(c.in[i]);
      else reinterpret_cast<int16_t*>(data.data())[i] = static_cast<int16_t>(c.in[i]);
    }
    SfxSample req{id, data.data(), static_cast<int>(data.size()), static_cast<int>(c.in.size()), c.bytes, c.rate, 4};
    SampleCacheEntry* e = Sfx_CacheSample(&req);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, Sfx_FindCacheNode(id));
    EXPECT_EQ(e->sample.bytesPer, c.outBytes);
    EXPECT_EQ(e->sample.rate, c.outRate);
    EXPECT_EQ(e->sample.group, 4);
    ASSERT_EQ(e->sample.numSamples, static_cast<int>(c.out.size()));
    ASSERT_EQ(e->sample.size, static_cast<int>(c.out.size()) * c.outBytes);
    std::vector<int> got;
    for (size_t i = 0; i < c.out.size(); i++)
      got.push_back(c.outBytes == 1 ? static_cast<uint8_t*>(e->sample.data)[i] : static_cast<int16_t*>(e->sample.data)[i]);
    EXPECT_EQ(got, c.out);
    id++;
  }
  EXPECT_EQ(Sfx_CacheList()->next, Sfx_FindCacheNode(id - 1));  // newest first
}

// Very many samples at a very low rate would convert to more than an int
// (and the zone) holds: the sound is refused, once in the log, before any
// memory is taken or a byte converted; the cache keeps what it had.
TEST_F(SampleCache, ASoundTooLongWhenConvertedIsRefused) {
  Start();
  sfx.bits = 16;
  sfx.rate = 44100;
  Play(3, nullptr);
  uint8_t tiny[1] = {0x80};
  struct Case {
    int samples, bytes, rate;
  } cases[] = {
      {50000000, 1, 1},      // 4.41e12 bytes
      {1000000, 1, 2},       // 2.2e10: past an int
      {24352, 2, 1},         // 2147487744: just past an int
      {400, 1, 1},           // 35 MB: inside an int, past the most for one sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    SfxSample req{7, tiny, c.samples * c.bytes, c.samples, c.bytes, c.rate, 0};
    SampleCacheEntry* e = reinterpret_cast<SampleCacheEntry*>(1);
    std::string log = Log([&] { e = Sfx_CacheSample(&req); });
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(Sfx_FindCacheNode(7), nullptr);
    EXPECT_EQ(log.empty(), &c != &cases[0]) << log;  // said once for the sound
    if (&c == &cases[0]) EXPECT_NE(log.find("Sfx_CacheSample: Sound 7 is too long"), std::string::npos) << log;
  }
  EXPECT_NE(Sfx_FindCacheNode(3), nullptr);
  // Played, it takes no channel, and the next sound plays.
  SfxSample req{7, tiny, 1, 50000000, 1, 1, 0};
  Sfx_PlaySample(&req, 1, 1, nullptr, nullptr, 0);
  EXPECT_EQ(ChannelOf(7), -1);
  Play(4, nullptr);
  EXPECT_GE(ChannelOf(4), 0);
}

// A sound inside the most for one sound that the zone cannot give beside
// what it holds: refused once in the log, no entry is left without its
// data, and emptying the cache (as the fatal path does) frees what it had.
TEST_F(SampleCache, ASoundTheZoneCannotHoldIsRefusedAndLeavesNoEntry) {
  Start();
  sfx.bits = 16;
  sfx.rate = 44100;
  Play(3, nullptr);
  const int samples = static_cast<int>(SFX_MAX_SAMPLE_BYTES / 8);  // times 4 for the rate, 2 for the bits
  std::vector<uint8_t> data(static_cast<size_t>(samples), 0x80);
  SfxSample req{9, data.data(), samples, samples, 1, 11025, 0};
  ASSERT_GT(int64_t(samples) * 8, int64_t(Z_Zone()->size) / 2) << "the zone of the test must be smaller";
  for (int attempt = 0; attempt < 2; attempt++) {
    SampleCacheEntry* e = reinterpret_cast<SampleCacheEntry*>(1);
    std::string log = Log([&] { e = Sfx_CacheSample(&req); });
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(Sfx_FindCacheNode(9), nullptr);
    EXPECT_EQ(log.find("Sfx_CacheSample: Sound 9 does not fit in memory") != std::string::npos, attempt == 0) << log;
  }
  EXPECT_NE(Sfx_FindCacheNode(3), nullptr);
  Sfx_EmptyCache();
  EXPECT_EQ(Sfx_CacheList()->next, Sfx_CacheList());
}

TEST_F(SampleCache, AnEntryIsMadeAgainOnlyForAnotherFormat) {
  Start();
  Play(5, nullptr);  // 8 bits at 11025: the mixing format
  SampleCacheEntry* e5 = Sfx_FindCacheNode(5);
  void* data5 = e5->sample.data;
  Play(5, nullptr);
  EXPECT_EQ(Sfx_FindCacheNode(5), e5);
  EXPECT_EQ(e5->sample.data, data5);
  EXPECT_EQ(e5->hits, 2);

  // 16-bit data while mixing 8 bits never matches: each start converts it
  // again and resets the channels holding it.
  Play(6, nullptr, nullptr, 1, 0, 100, 11025, 2);
  fake.calls.clear();
  Play(6, nullptr, nullptr, 1, 0, 100, 11025, 2);
  EXPECT_EQ(Sfx_FindCacheNode(6)->hits, 1);
  EXPECT_EQ(fake.Calls("Reset"), std::vector<std::string>{"Reset"});
  EXPECT_EQ(ChannelOf(6) >= 0, true);
}

TEST_F(SampleCache, TrimByAge) {
  struct Case {
    int idle;
    bool kept;
  } cases[] = {{2100, true}, {2101, false}};
  for (const Case& c : cases) {
    Start();
    bw_values.gameTic = 100;
    Play(5, nullptr);
    bw_values.gameTic = 100 + c.idle;
    clockMs += 10000;
    Sfx_Tick();
    EXPECT_EQ(Sfx_FindCacheNode(5) != nullptr, c.kept) << c.idle;
    Log([] { Sfx_Terminate(); });
  }
}

TEST_F(SampleCache, TrimBySize) {
  Start();
  // Three entries of 400000 bytes: more than the limit together.
  const int n = 400000;
  for (int i = 0; i < 3; i++) Play(5, nullptr, nullptr, 1, 0, n);  // 3 starts
  Play(6, nullptr, nullptr, 1, PLAYF_LOOP, n);                          // 1 start, still playing
  Play(7, nullptr, nullptr, 1, 0, n);
  Play(7, nullptr, nullptr, 1, 0, n);                                   // 2 starts
  Sfx_StopMatching(5, nullptr);
  Sfx_StopMatching(7, nullptr);
  clockMs += 10000;
  Sfx_Tick();
  // The playing sound has the fewest starts but stays; the next fewest goes.
  EXPECT_NE(Sfx_FindCacheNode(6), nullptr);
  EXPECT_NE(Sfx_FindCacheNode(5), nullptr);
  EXPECT_EQ(Sfx_FindCacheNode(7), nullptr);
  int bytes = 0, entries = 0;
  Sfx_CacheStats(&bytes, &entries);
  EXPECT_EQ(bytes, 2 * n);
  EXPECT_EQ(entries, 2);

  // When only playing entries are left over the limit, nothing goes.
  Play(8, nullptr, nullptr, 1, PLAYF_LOOP, n);
  Play(5, nullptr, nullptr, 1, PLAYF_LOOP, n);
  clockMs += 10000;
  Sfx_Tick();
  Sfx_CacheStats(&bytes, &entries);
  EXPECT_EQ(entries, 3);
}

TEST_F(SampleCache, SilencingEmptiesTheCache) {
  Start();
  Play(5, nullptr, nullptr, 1, PLAYF_LOOP);
  Play(6, nullptr);
  Sfx_SilenceAll();
  EXPECT_EQ(PlayingChannels(), 0);
  EXPECT_EQ(Sfx_CacheList()->next, Sfx_CacheList());
  // No buffer still points at freed data.
  for (int i = 0; i < sfx.numChannels; i++) EXPECT_EQ(sfx.channels[i].buffer->sample, nullptr) << i;
}

}  // namespace
