// File utilities: the base-directory rule, base names and extensions,
// directories, whole files (packed first, then plain), the registry of files
// already read and the path identity.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/files/f_path.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/base/z_zone.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"
#include "platform/lzss/lzss.h"

namespace {

namespace fs = std::filesystem;

// Checks path rewriting, directory creation, loading and saving of whole files, and the registry
// behind CheckFile, mostly against real files in temporary directories. Loads run over plain and
// packed input, into zone and heap, and the WholeFiles fixture sets up the zone they need. The
// base directory and the registry outlive a single test, so a test that changes the base directory
// clears it afterwards, and the registry test starts from a reset. Resolve wraps M_ResolvePath to
// return its text and, if asked, its number.
std::string Resolve(const std::string& in, int* result = nullptr) {
  char dest[M_PATH_MAX + 1];
  int r = M_ResolvePath(in.c_str(), dest);
  if (result) *result = r;
  return dest;
}

TEST(Paths, ResolveAndPrefixTheBaseDirectory) {
  FS_SetBaseDir("..\\..\\");
  const std::string base = FS_BaseDir();
  const std::string longPath(300, 'a');
  // Result 0 goes with a ">" or "}" prefix. Without one the text is copied and the result is its
  // length plus 1: 6 for the five characters of "demo\", and M_PATH_MAX + 1 for 300 letters cut to
  // M_PATH_MAX.
  struct Case {
    std::string in, out;
    int result;
  } cases[] = {
      {">Data\\KeyMaps\\", base + "Data\\KeyMaps\\", 0},
      {"}Defs\\Ostyl.qed", base + "Defs\\Ostyl.qed", 0},
      {"demo\\", "demo\\", 6},
      {"}C:\\Vorn\\vorn.wad", "C:\\Vorn\\vorn.wad", 0},
      {">\\abs\\x", "\\abs\\x", 0},
      {">/abs/x", "/abs/x", 0},
      {"", "", 1},
      {longPath, longPath.substr(0, M_PATH_MAX), M_PATH_MAX + 1},
  };
  for (const Case& c : cases) {
    int result;
    EXPECT_EQ(Resolve(c.in, &result), c.out) << c.in;
    EXPECT_EQ(result, c.result) << c.in;
  }

  char dest[M_PATH_MAX + 1];
  M_PrefixBaseDir("Data\\x.lmp", dest);
  EXPECT_EQ(std::string(dest), base + "Data\\x.lmp");
  M_PrefixBaseDir("D:\\x.lmp", dest);
  EXPECT_STREQ(dest, "D:\\x.lmp");
  FS_SetBaseDir("");
}

TEST(Paths, BaseNameAndExtension) {
  struct Case {
    const char* path;
    // Shorter names leave zeros up to the ninth element, so comparing eight bytes also checks that
    // M_FileBaseName pads with zeros.
    const char name[9];
  } cases[] = {
      {"C:\\Vorn\\maps\\map01.wad", "MAP01"}, {"demo/Demo1.lmp", "DEMO1"}, {"noext", "NOEXT"},
      {"x\\abcdefgh.wad", "ABCDEFGH"},       {"dir.d\\a.b.c", "A"},         {"dir\\", ""},
  };
  // The name runs from the last separator to the first dot after it: "dir.d\a.b.c" gives A.
  for (const Case& c : cases) {
    char dest[9];
    memset(dest, 'z', sizeof dest);
    M_FileBaseName(c.path, dest);
    EXPECT_EQ(std::string(dest, 8), std::string(c.name, 8)) << c.path;
    EXPECT_EQ(dest[8], 'z') << "only 8 bytes are written";
  }
  char dest[8];
  EXPECT_FATAL(M_FileBaseName("maps\\abcdefghi.wad", dest), "Filename base of maps\\abcdefghi.wad > 8 chars");

  char ext[16];
  M_LowerExtension("FILE.WAD", ext);
  EXPECT_STREQ(ext, "wad");
  // The extension starts after the last dot, unlike the base name, which ends at the first.
  M_LowerExtension("a.b.TxT", ext);
  EXPECT_STREQ(ext, "txt");
  M_LowerExtension("README", ext);
  EXPECT_STREQ(ext, "");
}

TEST(Paths, MakeDirectoriesAndReadable) {
  TempDir tmp;
  const std::string demo = tmp.path() + "\\demo\\";
  EXPECT_EQ(M_MakeDirectories(demo.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(tmp.file("demo")));
  // 0 means directories were made, 1 that the path was already there.
  EXPECT_EQ(M_MakeDirectories(demo.c_str()), 1);

  // Every missing level, with either separator; existing ones found in any case.
  EXPECT_EQ(M_MakeDirectories((tmp.path() + "/DEMO\\a/b\\c").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(tmp.file("demo/a/b/c")));
  // The DEMO level matched the existing demo, so no second folder appeared beside it.
  EXPECT_FALSE(fs::exists(tmp.file("DEMO")));

  std::ofstream(tmp.file("demo/f.txt")) << "x";
  EXPECT_EQ(M_FileReadable((tmp.path() + "\\Demo\\F.TXT").c_str()), 1);
  EXPECT_EQ(M_FileReadable(tmp.file("demo/none.txt").c_str()), 0);
  FS_SetBaseDir(tmp.path().c_str());
  EXPECT_EQ(M_FileReadable(">demo\\f.txt"), 1);
  FS_SetBaseDir("");
}

// Whole files need the zone for the zone form.
class WholeFiles : public ::testing::Test {
 protected:
  void SetUp() override { Z_InitWithSize(8 * 1024 * 1024); }
  void TearDown() override { Z_Shutdown(); }
  TempDir tmp;

  void WritePacked(const std::string& path, const std::vector<uint8_t>& data) {
    LZFile* f = LZ_Open(path.c_str(), "wp");
    ASSERT_NE(f, nullptr);
    LZ_Write(data.data(), data.size(), f);
    ASSERT_EQ(LZ_Close(f), 0);
  }
};

// A fixed seed gives the same bytes on each run. About six draws in seven pick among four values,
// which lets the data pack.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& c : b) c = uint8_t(rng() % 7 ? rng() % 4 : rng());  // packs a little
  return b;
}

TEST_F(WholeFiles, PlainAndPackedIntoZoneAndHeap) {
  // Line ends, a zero, 0x1A and 0xFF would show up a load or save that treated the file as text.
  const std::vector<uint8_t> plain = {'a', '\r', '\n', 0, 'b', 0x1A, 0xFF};
  ASSERT_EQ(M_SaveFile(tmp.file("plain.bin").c_str(), plain.data(), int(plain.size())), 1);
  const std::vector<uint8_t> big = Bytes(300000, 1);
  WritePacked(tmp.file("big.pck"), big);
  // Proves that the file is really packed, so the second case goes through unpacking.
  ASSERT_LT(fs::file_size(tmp.file("big.pck")), big.size());

  struct Case {
    std::string path;
    const std::vector<uint8_t>* data;
  } cases[] = {{tmp.file("plain.bin"), &plain}, {tmp.path() + "\\BIG.PCK", &big}};
  for (const Case& c : cases) {
    for (bool zone : {false, true}) {
      uint8_t* data = nullptr;
      int size = zone ? M_LoadFileZone(c.path.c_str(), &data) : M_LoadFileHeap(c.path.c_str(), &data);
      ASSERT_EQ(size, int(c.data->size())) << c.path;
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(memcmp(data, c.data->data(), size_t(size)), 0) << c.path;
      if (zone) {
        // The two forms are released differently: a zone block goes back with Z_Free, a heap block
        // with M_HeapFree.
        EXPECT_EQ(Z_GetTag(data), ZONE_STATIC);
        Z_Free(data);
      } else {
        M_HeapFree(data);
      }
    }
  }
}

TEST_F(WholeFiles, EmptyFilesAndFailures) {
  WritePacked(tmp.file("empty.pck"), {});
  uint8_t dummy = 0;
  // Starting from a pointer that is not NULL shows that the load itself stores NULL for an empty
  // packed file.
  uint8_t* data = &dummy;
  EXPECT_EQ(M_LoadFileHeap(tmp.file("empty.pck").c_str(), &data), 0);
  EXPECT_EQ(data, nullptr);
  data = &dummy;
  EXPECT_EQ(M_LoadFileZone(tmp.file("empty.pck").c_str(), &data), 0);
  EXPECT_EQ(data, nullptr);

  // A plain empty file reads as 0 bytes too (into a block of its own).
  std::ofstream(tmp.file("empty.txt")).close();
  EXPECT_EQ(M_LoadFileHeap(tmp.file("empty.txt").c_str(), &data), 0);
  M_HeapFree(data);

  EXPECT_FATAL(M_LoadFileHeap(tmp.file("missing").c_str(), &data), "Couldn't read file ");
  EXPECT_FATAL(M_LoadFileZone(tmp.path().c_str(), &data), "Couldn't read file ");  // a directory

  // A damaged packed file is a read failure, not a shorter file.
  WritePacked(tmp.file("cut.pck"), Bytes(5000, 2));
  fs::resize_file(tmp.file("cut.pck"), fs::file_size(tmp.file("cut.pck")) - 20);
  EXPECT_FATAL(M_LoadFileHeap(tmp.file("cut.pck").c_str(), &data), "Couldn't read file ");
}

TEST_F(WholeFiles, SaveFileReports) {
  const char text[] = "line\r\n";
  EXPECT_EQ(M_SaveFile(tmp.file("a.txt").c_str(), text, 6), 1);
  EXPECT_EQ(fs::file_size(tmp.file("a.txt")), 6u);  // raw bytes
  EXPECT_EQ(M_SaveFile(tmp.file("a.txt").c_str(), text, 2), 1);
  EXPECT_EQ(fs::file_size(tmp.file("a.txt")), 2u);  // truncated first
  EXPECT_EQ(M_SaveFile(tmp.file("no/dir.txt").c_str(), text, 6), 0);
  // On Linux, writes to /dev/full fail for lack of space; systems without the device skip the
  // check.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(M_SaveFile("/dev/full", text, 6), 0);  // short write
  }
}

TEST(PathIdentity, SameFileSameNumber) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here(cwd);
  EXPECT_EQ(F_PathChecksum("Data\\Vorn.wad"), F_PathChecksum((here + "/data/VORN.WAD").c_str()));
  EXPECT_EQ(F_PathChecksum("x/../Data/./vorn.wad"), F_PathChecksum("DATA\\vorn.wad"));
  EXPECT_NE(F_PathChecksum("Data\\Vorn.wad"), F_PathChecksum("Data\\Vorn.wa"));
  // Each character is added to one byte of the start value, with no carry.
  EXPECT_EQ(F_PathChecksum("/a"), 0x5C33323Du);
  // The number above follows from this one by adding the two characters of "/A". The lowest byte
  // is 0x0E + 0x2F = 0x3D; the next is 0xF1 + 0x41 = 0x132, kept as 0x32, and the 0x33 above it
  // stays as it was.
  EXPECT_EQ(F_PathChecksum(""), 0x5C33F10Eu);

  EXPECT_EQ(F_IsAbsolutePath("\\x"), 1);
  EXPECT_EQ(F_IsAbsolutePath("/x"), 1);
  EXPECT_EQ(F_IsAbsolutePath("C:x"), 1);
  EXPECT_EQ(F_IsAbsolutePath("dir\\file.txt"), 0);
  EXPECT_EQ(F_IsAbsolutePath(nullptr), 0);
}

TEST(CheckFile, OncePerFileAndAtMost500) {
  TempDir tmp;
  M_ResetCheckedFiles();
  std::ofstream(tmp.file("a.wad")) << "x";
  EXPECT_EQ(CheckFile(tmp.file("a.wad").c_str()), 1);
  EXPECT_EQ(CheckFile(tmp.file("a.wad").c_str()), 0);
  EXPECT_EQ(CheckFile((tmp.path() + "\\A.WAD").c_str()), 0) << "another spelling of the same file";
  EXPECT_EQ(CheckFile(tmp.file("missing.wad").c_str()), 0);
  EXPECT_EQ(CheckFile(tmp.path().c_str()), 0) << "a directory is not a file";
  // Names whose checksums collide are still two files.
  std::ofstream(tmp.file("AxxxB.wad")) << "x";
  std::ofstream(tmp.file("BxxxA.wad")) << "x";
  EXPECT_EQ(CheckFile(tmp.file("AxxxB.wad").c_str()), 1);
  EXPECT_EQ(CheckFile(tmp.file("BxxxA.wad").c_str()), 1);

  // Three files are registered by now (a.wad, AxxxB.wad and BxxxA.wad), so starting at 3 fills the
  // registry to exactly M_MAX_CHECKED_FILES.
  for (int i = 3; i < M_MAX_CHECKED_FILES; i++) {
    std::string name = tmp.file("f" + std::to_string(i));
    std::ofstream(name) << "x";
    ASSERT_EQ(CheckFile(name.c_str()), 1) << i;
  }
  std::ofstream(tmp.file("last")) << "x";
  testing::internal::CaptureStdout();
  // With the registry full a new file gets 0, the same result as a known one; the printed line
  // tells the two cases apart.
  EXPECT_EQ(CheckFile(tmp.file("last").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CheckFile: Too many files.\n");

  M_ResetCheckedFiles();
  EXPECT_EQ(CheckFile(tmp.file("a.wad").c_str()), 1);
}

}  // namespace
