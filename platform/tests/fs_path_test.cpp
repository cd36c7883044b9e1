// The path layer: separators, drive letters, the base directory and names
// found regardless of case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kv_test.h"
#include "platform/fs/fs_path.h"

namespace {

TEST(FsPath, NativeForm) {
  FS_SetBaseDir("..\\..\\");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data\\KeyMaps\\us.qkm", "Data/KeyMaps/us.qkm"},
      {">Data\\Brimwold.wad", "../../Data/Brimwold.wad"},
      {"}Defs\\Ostyl.qed", "../../Defs/Ostyl.qed"},
      {"C:\\Games\\Vorn\\vorn.wad", "/Games/Vorn/vorn.wad"},
      {"}C:\\abs\\file", "/abs/file"},
      {"demo\\", "demo/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FS_NativePath(c.in), c.out) << c.in;
  FS_SetBaseDir("");
}

TEST(FsPath, FindsNamesRegardlessOfCase) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.file("Data/KeyMaps"));
  std::ofstream(tmp.file("Data/KeyMaps/US.qkm")) << "x";

  EXPECT_EQ(FS_FindPath((tmp.path() + "\\data\\keymaps\\us.QKM").c_str()), tmp.file("Data/KeyMaps/US.qkm"));
  // A missing file keeps its name; the folders before it are still found.
  EXPECT_EQ(FS_FindPath((tmp.path() + "/DATA/new.cfg").c_str()), tmp.file("Data/new.cfg"));
  // Below a missing folder nothing is looked up.
  EXPECT_EQ(FS_FindPath((tmp.path() + "/nope/keymaps").c_str()), tmp.file("nope/keymaps"));

  FS_SetBaseDir(tmp.path().c_str());
  FILE* f = FS_Open(">DATA\\KEYMAPS\\us.qkm", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), 'x');
  fclose(f);
  EXPECT_TRUE(FS_IsDirectory(">data\\keymaps\\"));
  EXPECT_FALSE(FS_Exists(">data\\missing.txt"));
  FS_SetBaseDir("");
}

}  // namespace
