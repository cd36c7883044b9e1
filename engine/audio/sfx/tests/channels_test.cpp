// The sound-effect channels on a fake driver: start-up, the choice of a
// channel, priorities, stopping, volumes and pans, the per-pass update and
// the refresh thread's hold protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/audio/sfx/sfx_openal.h"
#include "engine/audio/s_main.h"
#include "engine/audio/tests/sfx_fixture.h"
#include "engine/core/modules/bw_values.h"

namespace {

using Strings = std::vector<std::string>;

class Channels : public SfxTest {};

TEST_F(Channels, StartUp) {
  struct Case {
    const char* args;
    int initResult;
    int result;
    const char* log;
    int channels;
  } cases[] = {
      {"Kelvarne", 1, 1, "Sfx_Init: Initializing DirectSound...\n", 16},
      {"Kelvarne -sfxchan 0", 1, 1, "Sfx_Init: Initializing DirectSound...\nSfx_InitChannels: 1 channels.\n", 1},
      {"Kelvarne -sfxchan 100", 1, 1, "Sfx_Init: Initializing DirectSound...\nSfx_InitChannels: 64 channels.\n", 64},
      {"Kelvarne -csd", 1, 1, "Sfx_Init: Initializing Compatible...\n", 16},
      {"Kelvarne -a3d -csd", 1, 1, "Sfx_Init: Initializing A3D...\n", 16},
      {"Kelvarne -nosfx", 1, 1, "Sfx_Init: Disabled.\n", 0},
      {"Kelvarne", 0, 0, "Sfx_Init: Initializing DirectSound...\nSfx_Init: Driver init failed. Sfx is disabled.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fake.initResult = c.initResult;
    int result = -1;
    EXPECT_EQ(Start(c.args, &result), c.log);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(sfx.numChannels, c.channels);
    EXPECT_EQ(static_cast<int>(fake.live.size()), c.channels);
    if (c.channels) {
      EXPECT_EQ(fake.Calls("MixFormat"), Strings{"MixFormat 8 11025"});
    }
    // Without sound effects nothing reaches the driver.
    size_t before = fake.calls.size();
    Play(3, nullptr);
    EXPECT_EQ(fake.calls.size() - before, c.channels ? 2u : 0u);  // load and play
    EXPECT_EQ(Log([] { Sfx_Terminate(); }), "");
    EXPECT_TRUE(fake.live.empty());
    fake.calls.clear();
  }
  // Started twice: the second start does nothing.
  fake.initResult = 1;
  Start();
  EXPECT_EQ(Start(), "");
  EXPECT_EQ(fake.live.size(), 16u);
}

TEST_F(Channels, ABufferThatFailsLeavesItsChannelUnused) {
  fake.createFailures = 1;
  EXPECT_EQ(Start("Kelvarne -sfxchan 2"),
            "Sfx_Init: Initializing DirectSound...\nSfx_InitChannels: 2 channels.\n"
            "Sfx_CreateChannels: Failed to create buffer for #0.\n");
  Play(3, nullptr);
  Play(4, nullptr, nullptr, 0.9f);  // the one usable channel plays a louder sound
  EXPECT_EQ(sfx.channels[0].buffer, nullptr);
  EXPECT_EQ(ChannelOf(3), 1);
  EXPECT_EQ(ChannelOf(4), -1);
}

// A sound at a rate the driver refuses (0, or above 200 kHz) is not played,
// and the channel it was given keeps a buffer: after many such plays on
// every channel the other sounds still play.
TEST_F(Channels, ARateTheDriverRefusesCostsThatSoundOnly) {
  Start("Kelvarne -sfxchan 2");
  std::string log = Log([&] {
    for (int i = 0; i < 20; i++) {
      Play(5, nullptr, nullptr, 1, 0, 100, 0);
      Play(6, nullptr, nullptr, 1, 0, 100, 300000);
    }
  });
  EXPECT_EQ(log,
            "Sfx_PlaySample: The driver refuses sound 5 (8 bits at 0 Hz).\n"
            "Sfx_PlaySample: The driver refuses sound 6 (8 bits at 300000 Hz).\n");
  for (int i = 0; i < sfx.numChannels; i++) EXPECT_NE(sfx.channels[i].buffer, nullptr) << i;
  EXPECT_EQ(ChannelOf(5), -1);
  EXPECT_EQ(ChannelOf(6), -1);
  Play(3, nullptr);
  Play(4, nullptr, nullptr, 1, 0, 100, 22050);  // another format: a new buffer
  EXPECT_GE(ChannelOf(3), 0);
  EXPECT_GE(ChannelOf(4), 0);
  EXPECT_EQ(fake.live.size(), 2u);  // no buffer lost or left over
}

TEST_F(Channels, MostChannelsOfOneSound) {
  info[3].channels = 2;
  const float near[3] = {100, 0, 0}, far[3] = {1500, 0, 0};
  struct Case {
    const float* third;
    Strings stops;
    int playing;
  } cases[] = {
      {near, {"Stop 3"}, 2},  // the older of the two rates lower and gives way
      {far, {}, 2},           // too far: rates below both, not played
  };
  for (const Case& c : cases) {
    Start();
    Tick();  // the listener is known
    Play(3, nullptr, near);
    int first = ChannelOf(3);
    bw_values.gameTic += 1;
    Play(3, nullptr, near);
    bw_values.gameTic += 1;
    fake.calls.clear();
    Play(3, nullptr, c.third);
    EXPECT_EQ(fake.Calls("Stop"), c.stops);
    int playing = 0;
    for (int i = 0; i < sfx.numChannels; i++)
      if (sfx.channels[i].buffer->flags & BUF_PLAYING) playing++;
    EXPECT_EQ(playing, c.playing);
    if (!c.stops.empty()) {
      EXPECT_EQ(sfx.channels[first].startTime, bw_values.gameTic);  // replaced
    }
    Log([] { Sfx_Terminate(); });
    bw_values.gameTic = 0;
  }
}

TEST_F(Channels, ChoiceOfAChannel) {
  Start("Kelvarne -sfxchan 2");
  // A channel that already holds the sample is preferred to an empty one.
  Play(5, nullptr);
  int of5 = ChannelOf(5);
  Sfx_StopMatching(5, nullptr);
  Play(6, nullptr);
  EXPECT_NE(ChannelOf(6), of5);
  Sfx_StopMatching(6, nullptr);
  Play(5, nullptr);
  EXPECT_EQ(ChannelOf(5), of5);
  Sfx_StopMatching(0, nullptr);

  // A free channel of another rate gets a new buffer of the sample's format.
  fake.calls.clear();
  Play(7, nullptr, nullptr, 1, 0, 100, 22050);
  EXPECT_EQ(fake.calls, (Strings{"Destroy", "Create 0 8 22050", "Load 7 100 1 22050", "Play 7"}));
  fake.calls.clear();
  Play(8, nullptr, nullptr, 1, 0, 100, 22050);  // the other channel is free but of the old rate
  EXPECT_EQ(fake.Calls("Create"), Strings{"Create 0 8 22050"});
  EXPECT_EQ(PlayingChannels(), 2);
}

TEST_F(Channels, AllChannelsBusy) {
  Start("Kelvarne -sfxchan 2");
  Play(3, nullptr, nullptr, 0.8f);
  Play(4, nullptr, nullptr, 1);
  fake.calls.clear();
  Play(5, nullptr, nullptr, 0.5f);  // quieter than both: not played
  EXPECT_EQ(fake.calls, Strings{});
  Play(5, nullptr, nullptr, 0.9f);  // louder than the quieter one: takes its channel
  EXPECT_EQ(fake.calls, (Strings{"Stop 3", "Load 5 100 1 11025", "Play 5"}));
  EXPECT_EQ(ChannelOf(3), -1);
  EXPECT_NE(ChannelOf(4), -1);
}

TEST_F(Channels, StoppingAndAskingByEmitter) {
  Start();
  FakeMobj a, b;
  defsOfSounds[4].group = 9;
  Play(4, a.mo());
  Play(4, b.mo());
  Play(7, nullptr, nullptr, 1, PLAYF_LOOP);
  Play(8, a.mo());
  EXPECT_EQ(Sfx_AnyPlaying(4, a.mo()), 1);
  EXPECT_EQ(Sfx_AnyPlaying(0, nullptr), 1);  // null matches only the unpositioned sound
  EXPECT_EQ(Sfx_AnyPlaying(8, b.mo()), 0);
  Sfx_StopMatching(4, a.mo());
  EXPECT_EQ(Sfx_AnyPlaying(4, a.mo()), 0);
  EXPECT_EQ(Sfx_AnyPlaying(4, b.mo()), 1);
  EXPECT_EQ(Sfx_CountChannelsOfSample(4), 1);
  // 100 samples at 11025 Hz are over within the tic; a repeating sound is not.
  bw_values.gameTic += 1;
  EXPECT_EQ(Sfx_AnyPlaying(8, a.mo()), 0);
  EXPECT_EQ(Sfx_AnyPlaying(7, nullptr), 1);
  // Exclusion groups: of one emitter, then of any.
  Play(4, a.mo());
  Sfx_StopGroupSounds(9, b.mo());
  EXPECT_EQ(Sfx_CountChannelsOfSample(4), 1);
  Sfx_StopGroupSounds(9, nullptr);
  EXPECT_EQ(Sfx_CountChannelsOfSample(4), 0);
  EXPECT_EQ(Sfx_CountChannelsOfSample(8), 1);
  Sfx_StopMatching(0, nullptr);
  EXPECT_EQ(PlayingChannels(), 0);
  // The emitter reset leaves the sounds without emitters.
  Play(4, a.mo());
  S_ClearChannelEmitters();
  EXPECT_EQ(Sfx_AnyPlaying(4, nullptr), 1);
}

// Listener at the origin facing east (+x); 2D channels.
TEST_F(Channels, GainAndPanOf2DSounds) {
  Start();
  Tick();
  const float c1000 = (1000.0f - 256) / (2025 - 256);
  struct Case {
    float x, y;
    int flags;
    bool atListener;
    float gain, pan;
  } cases[] = {
      {100, 0, 0, false, 1, 0},           // ahead, within full volume
      {0, 100, 0, false, 1, -1},          // 90 degrees to the left
      {0, -100, 0, false, 1, 1},          // to the right
      {-100, 0, 0, false, 0.5f, 0},       // exactly behind: half gain, centred
      {-100, 100, 0, false, 0.75f, -0.5f},  // 135 degrees: behind on the left
      {1000, 0, 0, false, 0.125f / (c1000 + 0.125f) * (1 - c1000), 0},
      {3000, 0, 0, false, 0, 0},          // beyond the range: silent
      {3000, 0, PLAYF_FULL_RANGE, false, 1, 0},
      {0, 100, 0, true, 1, 0},            // the listener's own sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const float origin[3] = {c.x, c.y, 0};
    Play(3, c.atListener ? ear.mo() : nullptr, c.atListener ? nullptr : origin, 0.5f, c.flags);
    const SfxBuffer* buf = sfx.channels[ChannelOf(3)].buffer;
    EXPECT_NEAR(fake.props[buf][SBP_VOLUME], c.gain * 0.5f, 1e-4);
    EXPECT_NEAR(fake.props[buf][SBP_PAN], c.pan, 1e-4);
    EXPECT_EQ(fake.props[buf][SBP_RATE_FACTOR], 1);
    Sfx_StopMatching(0, nullptr);
  }
  // sound-volume scales every channel.
  bw_values.sfxVolume = 51;
  const float ahead[3] = {100, 0, 0};
  Play(3, nullptr, ahead);
  EXPECT_NEAR(fake.props[sfx.channels[ChannelOf(3)].buffer][SBP_VOLUME], 0.2f, 1e-4);
}

TEST_F(Channels, SpatialMode) {
  Start();
  sfx3D = 1;
  fake.calls.clear();
  Tick();
  Strings creates = fake.Calls("Create");
  ASSERT_EQ(creates.size(), 16u);
  for (int i = 0; i < 16; i++) EXPECT_EQ(creates[i], i < 4 ? "Create 0 8 11025" : "Create 2 8 11025") << i;
  EXPECT_EQ(fake.listener[SLP_ENVIRONMENT], (std::vector<float>{0, 0, 0, 0}));

  Play(3, nullptr);  // without a position: a 2D channel
  EXPECT_LT(ChannelOf(3), 4);
  FakeMobj thing;
  thing.At(10, 20, 30).facts.isMobj = 1;
  thing.facts.height = 16 << 16;
  thing.facts.mom[0] = 2 << 16;
  Play(4, thing.mo());
  Play(5, nullptr, nullptr, 1, 0);
  const float origin[3] = {1, 2, 3};
  Play(6, nullptr, origin, 1, PLAYF_FULL_RANGE);
  const SfxBuffer* b4 = sfx.channels[ChannelOf(4)].buffer;
  const SfxBuffer* b6 = sfx.channels[ChannelOf(6)].buffer;
  ASSERT_TRUE(b4->flags & BUF_SPATIAL);
  EXPECT_EQ(fake.position[b4], (std::vector<float>{10, 20, 38}));  // raised by half the height
  EXPECT_EQ(fake.props[b4][SBP_VELOCITY], 70);
  EXPECT_EQ(fake.props[b4][SBP_NEAR_DISTANCE], 256);
  EXPECT_EQ(fake.props[b4][SBP_FAR_DISTANCE], 2025);
  EXPECT_EQ(fake.props[b6][SBP_NEAR_DISTANCE], 10000);
  EXPECT_EQ(fake.props[b6][SBP_FAR_DISTANCE], 20000);
  EXPECT_EQ(fake.position[b6], (std::vector<float>{1, 2, 3}));

  // The listener's ear and the reverb of its sector, sent once per sector.
  int sector = 0;
  ear.At(5, 6, 7).facts.height = 41 << 16;
  ear.facts.sector = &sector;
  ear.facts.reverb[0] = 0.5f;
  ear.facts.reverb[3] = 0.25f;
  sfxReverbVolume = 2;
  Tick();
  EXPECT_EQ(fake.listener[SLP_POSITION], (std::vector<float>{5, 6, 43}));
  EXPECT_EQ(fake.listener[SLP_ENVIRONMENT], (std::vector<float>{1, 0, 0, 0.25f}));
  fake.listener.erase(SLP_ENVIRONMENT);
  Tick();
  EXPECT_EQ(fake.listener.count(SLP_ENVIRONMENT), 0u);

  // Back to 2D: every channel is 2D again.
  sfx3D = 0;
  fake.calls.clear();
  Tick();
  EXPECT_EQ(fake.Calls("Create 0").size(), 16u);
}

TEST_F(Channels, MixingFormat) {
  Start();
  Play(3, nullptr);
  sfxRate = 30000;
  fake.calls.clear();
  EXPECT_EQ(Log([this] { Tick(); }), "sound-rate corrected to 11025.\n");
  EXPECT_EQ(sfxRate, 11025);
  EXPECT_EQ(fake.Calls("Create"), Strings{});  // the format in force did not change
  EXPECT_NE(Sfx_FindCacheNode(3), nullptr);

  sfxRate = 22050;
  sfx16Bit = 1;
  Tick();
  EXPECT_EQ(fake.Calls("MixFormat"), Strings{"MixFormat 16 22050"});
  EXPECT_EQ(fake.Calls("Create 0 16 22050").size(), 16u);
  EXPECT_EQ(Sfx_FindCacheNode(3), nullptr);  // the cache was emptied
  Play(3, nullptr);
  EXPECT_EQ(fake.Calls("Load"), Strings{"Load 3 400 2 22050"});
}

TEST_F(Channels, PassEventsAndUpdateIntervals) {
  Start();
  const float origin[3] = {100, 0, 0};
  Play(3, nullptr, origin, 1, PLAYF_LOOP);
  const SfxBuffer* buf = sfx.channels[ChannelOf(3)].buffer;
  Tick();
  fake.calls.clear();
  fake.props[buf].clear();
  Sfx_Tick();  // at once again: the channels are not updated yet
  EXPECT_EQ(fake.calls, Strings{"Event 0"});
  EXPECT_EQ(fake.props[buf].count(SBP_VOLUME), 0u);
  clockMs += 58;  // 2/35 s
  Sfx_Tick();
  EXPECT_EQ(fake.props[buf].count(SBP_VOLUME), 1u);
}

TEST_F(Channels, RefreshThreadIsHeldOffWhileBuffersChange) {
  Start("Kelvarne -sfxchan 8");
  fake.slowRefresh = true;
  int beat = Sfx_Heartbeat();
  bool beatChanged = false;
  for (int round = 0; round < 12; round++) {
    // Every start loads; changing rates destroys and creates buffers, and
    // converting again resets channels.
    for (int id = 1; id < 9; id++)
      Play(id, nullptr, nullptr, 1, PLAYF_LOOP, 200, (round + id) % 2 ? 11025 : 22050, 1 + (id + round) % 2);
    int seen = fake.refreshes;
    for (int wait = 0; wait < 2000 && fake.refreshes == seen; wait++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    beatChanged |= Sfx_Heartbeat() != beat;
  }
  EXPECT_GT(fake.refreshes, 0);
  EXPECT_TRUE(beatChanged);
  EXPECT_EQ(fake.changedWhileRefreshing, 0);
  // Shutdown while sounds play: the thread has ended before any buffer goes.
  Sfx_SetRefreshAllowed(0);
  fake.destroyed = false;
  fake.refreshesAfterDestroy = 0;
  Sfx_SetRefreshAllowed(1);
  Sfx_Terminate();
  EXPECT_EQ(fake.refreshesAfterDestroy, 0);
  EXPECT_EQ(fake.calls.back(), "Shutdown");
  EXPECT_FALSE(sfx.available);
}

}  // namespace

// The channels on the built-in driver, rendered into memory.
class ChannelsOnTheBuiltInDriver : public SfxTest {
 protected:
  double RenderRms(int ms) {
    std::vector<int16_t> block(static_cast<size_t>(2 * 44100 * ms / 1000));
    QS_DSoundRender(block.data(), static_cast<int>(block.size() / 2));
    double sum = 0;
    for (int16_t v : block) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(block.size()));
  }
};

TEST_F(ChannelsOnTheBuiltInDriver, ASoundIsHeardUntilStopped) {
  Sfx_UseDriver(nullptr);
  QS_DSoundUseLoopback(44100);
  ASSERT_EQ(Start("Kelvarne -noeax -sfxchan 4").find("failed"), std::string::npos);
  ASSERT_TRUE(sfx.available);
  // One second of a loud square wave, repeating.
  std::vector<uint8_t> data(11025);
  for (size_t i = 0; i < data.size(); i++) data[i] = (i / 25) % 2 ? 200 : 56;
  SfxSample req{3, data.data(), 11025, 11025, 1, 11025, 0};
  Sfx_PlaySample(&req, 1, 1, nullptr, nullptr, PLAYF_LOOP);
  EXPECT_GT(RenderRms(200), 1500);
  Sfx_StopMatching(3, nullptr);
  RenderRms(50);
  EXPECT_LT(RenderRms(100), 30);
  Log([] { Sfx_Terminate(); });
  QS_DSoundUseLoopback(0);
}
