// Every sound of the game's sound definitions, played from the real IWAD through
// the front end and the sample cache onto the fake driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "engine/audio/tests/sfx_fixture.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "kv/zone_tags.h"
#include "kv_test.h"

namespace {

class GameSounds : public SfxTest {};

TEST_F(GameSounds, EverySoundOfTheDefinitionsPlaysFromTheIwad) {
  REQUIRE_GAME_DATA(data);
  M_ResetCheckedFiles();
  std::string wad = data + "/iwad/Vorn.wad";
  Log([&] { ASSERT_TRUE(W_AddFile(wad.c_str())); });
  // The sound table as the definitions give it, with the IWAD's lumps.
  std::string path = KV_SOURCE_DIR "/data/Defs/Corva/Sounds.qed";
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << path;
  static DefDatabase db;
  QED_InitDatabase(&db);
  ASSERT_TRUE(QED_ReadData(&db, 1, text.data(), text.size(), path.c_str())) << QED_ErrorMessage();
  int count = db.count[DEFK_SOUND].num;
  ASSERT_GT(count, 100);
  std::vector<SoundInfo> table(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const SoundDef& d = db.sounds[i];
    SoundInfo& s = table[static_cast<size_t>(i)];
    snprintf(s.lumpName, sizeof s.lumpName, "%s", d.lumpName);
    s.lumpNum = d.lumpName[0] ? W_FindNumForName(s.lumpName) : -1;
    s.linkPitch = d.linkPitch;
    s.linkVolume = d.linkVolume;
    for (int k = 0; k < count && d.link[0]; k++)
      if (!strcmp(db.sounds[k].id, d.link)) s.link = &table[static_cast<size_t>(k)];
  }
  SoundInfo* fixtureSounds = sounds;
  SoundDef* fixtureDefs = defs.sounds;
  int fixtureCount = countSounds.num;
  sounds = table.data();
  countSounds.num = count;
  defs.sounds = db.sounds;
  Start();
  sfx16Bit = 1;
  sfxRate = 44100;
  Tick();  // mix 16 bits at 44100 Hz: every sample is converted

  int played = 0;
  std::set<int> rates;
  for (int n = 1; n < countSounds.num; n++) {
    if (sounds[n].lumpNum < 0) continue;  // not in this edition
    SCOPED_TRACE(sounds[n].lumpName);
    // The raw lump's header: rate at 2, sample count at 4.
    const uint8_t* raw = static_cast<const uint8_t*>(W_CacheLumpNum(sounds[n].lumpNum, ZONE_CACHE));
    int rate = raw[2] | raw[3] << 8;
    int samples = raw[4] | raw[5] << 8 | raw[6] << 16 | raw[7] << 24;
    int factor = std::max(1, 44100 / rate);
    rates.insert(rate);
    fake.calls.clear();
    S_PlaySoundLocal(n, nullptr);
    SampleCacheEntry* e = Sfx_FindCacheNode(n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sample.bytesPer, 2);
    EXPECT_EQ(e->sample.rate, rate * factor);
    EXPECT_EQ(e->sample.numSamples, samples * factor);
    EXPECT_EQ(e->sample.size, e->sample.numSamples * 2);
    EXPECT_EQ(fake.Calls("Play").size(), 1u);
    played++;
    Sfx_StopMatching(0, nullptr);
  }
  EXPECT_GT(played, 60);
  EXPECT_GT(rates.size(), 1u);  // the edition's sounds come at several rates
  int bytes = 0, entries = 0;
  Sfx_CacheStats(&bytes, &entries);
  EXPECT_EQ(entries, played);

  Log([] { Sfx_Terminate(); });
  F_ShutdownDirec();
  W_Shutdown();
  sounds = fixtureSounds;
  defs.sounds = fixtureDefs;
  countSounds.num = fixtureCount;
}

}  // namespace
