// MUS scores become MIDI stream events: each event kind, the delays, the
// controller map and the channel swap; broken scores are refused without
// reading outside them; long scores are cut at the last buffer.
#include <cstdlib>
#include <cstring>

#include "engine/audio/tests/mus_fixture.h"

namespace {

using namespace mus_test;

// The event code sits in the top byte and the tempo, in microseconds per quarter note, in the 24
// bits below it, so a quarter note lasts one second here.
constexpr uint32_t kTempo = (MEVT_TEMPO << 24) | 1000000;

// Packs a short message with the status in the lowest byte: Msg(0x91, 60, 100) is 0x643C91.
uint32_t Msg(int status, int d1, int d2 = 0) { return status | d1 << 8 | d2 << 16; }

// One conv serves a whole test and is released only in TearDown, so a test that calls Convert more
// than once also relies on a filled conv being accepted again.
class MusScore : public testing::Test {
 protected:
  void TearDown() override { MUS_ReleaseConversion(&conv); }
  int Convert(const Bytes& score, bool doubled = false) {
    // An exact-size copy, so that reading past the end is caught.
    data.assign(score.begin(), score.end());
    return MUS_ConvertScore(data.data(), static_cast<int>(data.size()), &conv, doubled);
  }
  MusConversion conv{};
  Bytes data;
};

// In an event byte the low four bits are the channel, the next three the type, and the top bit
// announces a delay after the event: 0x90 is type 1, a note, on channel 0 with a delay to follow.
// The top bit of a note byte likewise announces a volume, which the channel keeps for its later
// notes. Delay bytes carry seven bits each, so 0x81 0x00 is 1 * 128 + 0 = 128.
TEST_F(MusScore, EventsDelaysAndControllers) {
  struct Case {
    const char* what;
    // A pitch wheel byte is multiplied by 64 and split into two 7-bit halves, low half first: 255
    // gives 16320, sent as 0x40 and 0x7F. Doubling turns volume 100 into 200, cut to 127, and 50
    // into 100.
    Bytes body;
    bool doubled;
    std::vector<Event> events;  // after the tempo event
  } cases[] = {
      {"note with volume, then one without takes it",
       {0x11, 0x80 | 60, 100, 0x11, 62, 0x60},
       false,
       {{0, Msg(0x91, 60, 100)}, {0, Msg(0x91, 62, 100)}}},
      {"a note before any volume uses 64", {0x10, 60, 0x60}, false, {{0, Msg(0x90, 60, 64)}}},
      {"doubled volumes are limited to 127",
       {0x10, 0x80 | 60, 100, 0x10, 0x80 | 61, 50, 0x60},
       true,
       {{0, Msg(0x90, 60, 127)}, {0, Msg(0x90, 61, 100)}}},
      {"release", {0x02, 60, 0x60}, false, {{0, Msg(0x82, 60, 0)}}},
      {"pitch wheel 128 is the centre; 0 the bottom; 255 near the top",
       {0x20, 128, 0x20, 0, 0x20, 255, 0x60},
       false,
       {{0, Msg(0xE0, 0x00, 0x40)}, {0, Msg(0xE0, 0, 0)}, {0, Msg(0xE0, 0x40, 0x7F)}}},
      {"system events through the controller map",
       {0x30, 10, 0x30, 11, 0x30, 12, 0x30, 13, 0x30, 14, 0x60},
       false,
       {{0, Msg(0xB0, 120)}, {0, Msg(0xB0, 123)}, {0, Msg(0xB0, 126)}, {0, Msg(0xB0, 127)}, {0, Msg(0xB0, 121)}}},
      {"controller 0 is a program change; the others are mapped",
       {0x40, 0, 30, 0x40, 1, 5, 0x40, 3, 90, 0x40, 4, 64, 0x40, 5, 1, 0x40, 6, 2, 0x40, 7, 3, 0x40, 8, 127, 0x40, 9, 4,
        0x60},
       false,
       {{0, Msg(0xC0, 30)},
        {0, Msg(0xB0, 0, 5)},
        {0, Msg(0xB0, 7, 90)},
        {0, Msg(0xB0, 10, 64)},
        {0, Msg(0xB0, 11, 1)},
        {0, Msg(0xB0, 91, 2)},
        {0, Msg(0xB0, 93, 3)},
        {0, Msg(0xB0, 64, 127)},
        {0, Msg(0xB0, 67, 4)}}},
      {"channels 15 and 9 change places", {0x1F, 36, 0x19, 37, 0x60}, false, {{0, Msg(0x99, 36, 64)}, {0, Msg(0x9F, 37, 64)}}},
      {"a delay (one byte, then two bytes) belongs to the next event",
       {0x90, 60, 70, 0x80, 60, 0x81, 0x00, 0x10, 61, 0x60},
       false,
       {{0, Msg(0x90, 60, 64)}, {70, Msg(0x80, 60)}, {128, Msg(0x90, 61, 64)}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Convert(Score(c.body), c.doubled), 1) << c.what;
    std::vector<Event> expected = {{0, kTempo}};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(Events(conv), expected) << c.what;
    EXPECT_TRUE(conv.headers[0].flags & MHDR_PREPARED) << c.what;
  }
}

// If the volume 20 of the first score outlived its conversion, the second note would carry it
// instead of 64.
TEST_F(MusScore, EachScoreStartsWithItsOwnVolumes) {
  ASSERT_EQ(Convert(Score({0x10, 0x80 | 60, 20, 0x60})), 1);
  ASSERT_EQ(Convert(Score({0x10, 60, 0x60})), 1);  // what the song before set does not carry over
  EXPECT_EQ(Events(conv).back(), (Event{0, Msg(0x90, 60, 64)}));
}

// Positions in the messages count from the start of the lump. The body begins at 16, so a two-byte
// body runs out at 18 and a three-byte one at 19. Controller 200 without its value is reported as
// a cut, so the missing byte has to be noticed before the number is checked against the map.
TEST_F(MusScore, BrokenScoresAreRefused) {
  struct Case {
    const char* what;
    Bytes score;
    const char* log;
  } cases[] = {
      {"no end event", Score({0x10, 60}), "MUS_SongPlayer: The score ends without its end event (at 18).\n"},
      {"cut inside a note", Score({0x10, 0x80 | 60}), "MUS_SongPlayer: The score ends without its end event (at 18).\n"},
      {"cut inside a controller", Score({0x40, 3}), "MUS_SongPlayer: The score ends without its end event (at 18).\n"},
      {"cut after a controller number beyond the map", Score({0x40, 200}),
       "MUS_SongPlayer: The score ends without its end event (at 18).\n"},
      {"cut inside a delay", Score({0x90, 60, 0x81}), "MUS_SongPlayer: The score ends without its end event (at 19).\n"},
      {"event type 5", Score({0x50, 0x60}), "MUS_SongPlayer: Unknown MUS event 5.\n"},
      {"event type 7", Score({0x70, 0x60}), "MUS_SongPlayer: Unknown MUS event 7.\n"},
      {"controller beyond the map", Score({0x40, 15, 1, 0x60}), "MUS_SongPlayer: Bad MUS controller 15.\n"},
      {"system event 0", Score({0x30, 0, 0x60}), "MUS_SongPlayer: Bad MUS controller 0.\n"},
      {"score start beyond the lump", {'M', 'U', 'S', 0x1A, 0, 0, 0xFF, 0x7F}, "MUS_SongPlayer: The score ends without its end event (at 32767).\n"},
      {"shorter than a header", {'M', 'U', 'S', 0x1A, 0}, "MUS_SongPlayer: The score is too short.\n"},
  };
  for (const Case& c : cases) {
    // Neither 0 nor 1, so the 0 expected below must come from the call itself.
    int result = -1;
    EXPECT_EQ(Captured([&] { result = Convert(c.score); }), c.log) << c.what;
    EXPECT_EQ(result, 0) << c.what;
    // No buffer may stay in use after a refusal, even where a valid note came before the fault.
    for (int i = 0; i < MUS_MAX_HEADERS; i++) EXPECT_FALSE(conv.used[i]) << c.what;
  }
}

// With the tempo event there are 50001 events, but eight buffers hold 8 * 5120 = 40960, so 40959
// notes are kept and the conversion still returns 1.
TEST_F(MusScore, LongScoreFillsEightBuffersAndIsCut) {
  Bytes body;
  for (int i = 0; i < 50000; i++) body.insert(body.end(), {0x10, 60});
  body.push_back(0x60);
  ASSERT_EQ(Convert(Score(body)), 1);
  size_t events = 0;
  for (int i = 0; i < MUS_MAX_HEADERS; i++) {
    ASSERT_TRUE(conv.used[i]);
    const MidiStreamHeader& h = conv.headers[i];
    EXPECT_LE(h.bufferLength, 61440u);
    // Buffers grow in steps of 4096 bytes; the limit of 61440 is fifteen steps.
    EXPECT_EQ(h.bufferLength % 4096, 0u);
    EXPECT_LE(h.bytesRecorded, h.bufferLength);
    EXPECT_TRUE(h.flags & MHDR_PREPARED);
    // An event takes 12 bytes, three 32-bit words: the delay, the stream and the message.
    events += h.bytesRecorded / 12;
  }
  EXPECT_EQ(events, 8u * 5120);  // 61440 bytes of events in each buffer
  std::vector<Event> all = Events(conv);
  EXPECT_EQ(all.front().event, kTempo);
  EXPECT_EQ(all.back().event, Msg(0x90, 60, 64));
}

TEST_F(MusScore, ShortScoreStaysInOneGrowingBuffer) {
  Bytes body;
  for (int i = 0; i < 400; i++) body.insert(body.end(), {0x00, 60});  // 401 events: 4812 bytes
  body.push_back(0x60);
  ASSERT_EQ(Convert(Score(body)), 1);
  EXPECT_TRUE(conv.used[0]);
  EXPECT_FALSE(conv.used[1]);
  // 4812 bytes do not fit in one step of 4096, so the buffer has grown to two; bytesRecorded tells
  // how much of it holds events.
  EXPECT_EQ(conv.headers[0].bufferLength, 8192u);
  EXPECT_EQ(conv.headers[0].bytesRecorded, 401u * 12);
}

// Out of memory while the score grows: the score is cut where the memory
// ended, the events before kept; with no first block it is refused.
int g_reallocsLeft = 0;
// The count is tested before it drops, so a value of 1 lets one call through and fails those after
// it. A failure leaves p alone, as realloc does, so the block already filled stays valid.
void* LimitedRealloc(void* p, size_t n) { return g_reallocsLeft-- > 0 ? realloc(p, n) : nullptr; }

TEST_F(MusScore, OutOfMemoryCutsTheScoreOrRefusesIt) {
  Bytes body;
  for (int i = 0; i < 400; i++) body.insert(body.end(), {0x00, 60});  // grows past the first block
  body.push_back(0x60);
  MUS_SetBlockRealloc(LimitedRealloc);
  g_reallocsLeft = 1;  // the first block only
  ASSERT_EQ(Convert(Score(body)), 1);
  EXPECT_TRUE(conv.used[0]);
  EXPECT_EQ(conv.headers[0].bufferLength, 4096u);
  // 341 * 12 is 4092, and the 4 bytes left cannot hold another event. The tempo event is one of
  // the 341, so 340 of the 400 releases remain.
  EXPECT_EQ(conv.headers[0].bytesRecorded, 341u * 12);  // as many events as fit in 4096 bytes
  EXPECT_TRUE(conv.headers[0].flags & MHDR_PREPARED);
  g_reallocsLeft = 0;
  int result = -1;
  EXPECT_EQ(Captured([&] { result = Convert(Score(body)); }), "MUS_SongPlayer: Out of memory for the score.\n");
  EXPECT_EQ(result, 0);
  for (int i = 0; i < MUS_MAX_HEADERS; i++) EXPECT_FALSE(conv.used[i]);
  // The hook is not tied to conv; left in place, it would make conversions in later tests run out
  // of memory too.
  MUS_SetBlockRealloc(nullptr);
}

}  // namespace
