// The engine's own console variables: every name of its three lists and the
// renderer's halo settings is registered once the console has started, and
// the rows whose flags, type, default or limits matter are as given.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "kv/console.h"

namespace {

// The general list.
const char* const kGeneralNames[] = {
    "bgAlpha", "bgLight", "CompletionMode", "ConsoleDump", "ConsoleKey", "ConsoleShowKeys", "SilentCVars",
    "dlBlend", "dlClip", "dlFactor", "DynLights", "WallGlow", "GlowHeight", "i_JoySensi", "i_MouseInvY",
    "i_mWheelSensi", "i_KeyWait1", "i_KeyWait2", "i_MouseDisX", "i_MouseDisY", "MaxDl", "n_ServerName",
    "n_ServerInfo", "n_PlrName", "npt_Active", "npt_IPAddress", "npt_IPPort", "npt_Modem", "npt_PhoneNum",
    "npt_SerialPort", "npt_SerialBaud", "npt_SerialStopBits", "npt_SerialParity", "npt_SerialFlowCtrl",
    "r_Ambient", "r_FOV", "r_Gamma", "r_SmoothRaw", "r_Mipmapping", "r_SkyDetail", "r_SkyRows", "r_SkyDist",
    "r_FullSky", "r_Paletted", "r_SpriteFilter", "r_Textures", "r_TexQuality", "r_MaxSpriteAngle",
    "r_dlMaxRad", "r_dlRadFactor", "r_TexGlow", "r_WeaponOffsetScale", "r_NoSpriteZ", "r_Precache",
    "r_UseSRVO", "r_UseVisAngle", "r_Detail", "DefaultWads", "DefResX", "DefResY", "SimpleSky", "SprAlign",
    "SprBlend", "SprLight", "s_VolMIDI", "s_VolSFX", "UseModels", "UseParticles", "MaxParticles",
    "PtcSpawnRate", "ModelLight", "ModelInter", "ModelAspectMod", "ModelMaxZ", "PredictTics",
    "MaxQueuePackets", "sv_MasterAware", "MasterAddress", "MasterPort", "vid_Gamma", "vid_Contrast",
    "vid_Bright", "con-alpha", "con-light", "con-completion", "con-dump", "con-key-activate", "con-key-show",
    "con-var-silent", "con-progress", "con-fps", "con-text-shadow", "ui-panel-help", "ui-panel-tips",
    "vid-res-x", "vid-res-y", "vid-gamma", "vid-contrast", "vid-bright", "rend-info-tris",
    "rend-light-ambient", "rend-light", "rend-light-blend", "rend-light-clip", "rend-light-bright",
    "rend-light-num", "rend-light-shrink", "rend-light-radius-scale", "rend-light-radius-max", "rend-glow",
    "rend-glow-wall", "rend-glow-height", "rend-halo", "rend-halo-bright", "rend-halo-occlusion",
    "rend-halo-size", "rend-halo-secondary-limit", "rend-halo-fade-far", "rend-halo-fade-near",
    "rend-camera-fov", "rend-camera-smooth", "rend-tex", "rend-tex-gamma", "rend-tex-mipmap",
    "rend-tex-paletted", "rend-tex-quality", "rend-tex-filter-sprite", "rend-tex-filter-raw",
    "rend-tex-detail", "rend-tex-detail-scale", "rend-tex-detail-strength", "rend-tex-detail-far",
    "rend-sky-detail", "rend-sky-rows", "rend-sky-distance", "rend-sky-full", "rend-sky-simple",
    "rend-sprite-align-angle", "rend-sprite-noz", "rend-sprite-precache", "rend-sprite-align",
    "rend-sprite-blend", "rend-sprite-lit", "rend-model", "rend-model-lights", "rend-model-inter",
    "rend-model-aspect", "rend-model-distance", "rend-model-precache", "rend-model-shiny-near",
    "rend-model-shiny-far", "rend-model-lod", "rend-hud-offset-scale", "rend-mobj-smooth-move",
    "rend-mobj-smooth-turn", "rend-particle", "rend-particle-max", "rend-particle-rate",
    "rend-particle-diffuse", "rend-particle-visible-near", "rend-shadow", "rend-shadow-darkness",
    "rend-shadow-far", "rend-shadow-radius-max", "server-name", "server-info", "server-public",
    "client-predict", "net-name", "net-protocol", "net-ip-address", "net-ip-port", "net-modem",
    "net-modem-phone", "net-serial-port", "net-serial-baud", "net-serial-stopbits", "net-serial-parity",
    "net-serial-flowctrl", "net-master-address", "net-master-port", "net-queue-packets", "sound-volume",
    "sound-info", "sound-rate", "sound-16bit", "sound-3d", "sound-reverb-volume", "music-volume",
    "music-source", "input-key-wait1", "input-key-wait2", "input-key-show-scancodes", "input-joy-sensi",
    "input-joy-deadzone", "input-mouse-wheel-sensi", "input-mouse-x-disable", "input-mouse-y-disable",
    "input-mouse-y-inverse", "file-startup"};

// The network list.
const char* const kNetworkNames[] = {
    "net_MSQ", "net_TimeRefresh", "net_Latencies", "net_StressDampen", "net_StressMargin", "net_SkewDampen",
    "net_ShowSkew", "net_Dev", "net_DontSleep", "net_FrameInterval", "net_ResendTime", "net_Password",
    "net_ShowSets", "net_MaxDif", "net_MinSecUpdate", "net_FullSecUpdate", "net_MaxSecUpdate",
    "net-queue-show", "net-stress-dampen", "net-stress-margin", "net-dev", "net-nosleep",
    "client-skew-dampen", "client-skew-show", "client-pos-interval", "client-connect-timeout",
    "server-password", "server-delta-show", "server-refresh-show", "server-latencies",
    "server-frame-interval", "server-frame-resend", "server-dif-max", "server-sector-min",
    "server-sector-full", "server-sector-max"};

// The joystick list.
const char* const kJoystickNames[] = {
    "i_JoyDevice", "i_UseJoystick", "input-joy-device", "input-joy", "input-joy-x-inverse",
    "input-joy-y-inverse", "input-joy-z-inverse", "input-joy-rx-inverse", "input-joy-ry-inverse",
    "input-joy-rz-inverse", "input-joy-slider1-inverse", "input-joy-slider2-inverse"};

// The halo settings the renderer registers when the console starts.
const char* const kHaloNames[] = {"rend-halo-zmag-div", "rend-halo-radius-min", "rend-halo-dim-near",
                                  "rend-halo-dim-far"};

// A view of one name array with its length, so that the four arrays of different sizes can go
// through the same loops. It owns nothing; the arrays are constants that outlive it.
struct NameList {
  const char* const* names;
  size_t count;
};
// The lists stay separate instead of forming one long array because the old-name test looks for a
// partner only within the same list. The counts come from the arrays themselves, so a name added
// above is covered without a change here.
const NameList kLists[] = {{kGeneralNames, std::size(kGeneralNames)},
                           {kNetworkNames, std::size(kNetworkNames)},
                           {kJoystickNames, std::size(kJoystickNames)},
                           {kHaloNames, std::size(kHaloNames)}};

// Gathers the absent names into one string instead of failing at the first, so a single run
// reports them all. The string stays empty when every lookup succeeds.
TEST_F(ConsoleTest, EveryEngineVariableOfTheListsIsRegistered) {
  std::string missing;
  for (const NameList& list : kLists)
    for (size_t i = 0; i < list.count; i++)
      if (!Con_FindVariable(list.names[i])) missing += std::string(" ") + list.names[i];
  EXPECT_EQ(missing, "") << "not registered";
}

// The old names are hidden and not saved, and share their storage with a
// dashed name of their list.
TEST_F(ConsoleTest, OldNamesAreHiddenUnsavedAndShareADashedName) {
  // Tells an old name by its spelling alone: a capital first letter, as in MaxDl, or one of the
  // prefixes. Each prefix ends in an underscore, so net_Dev counts as old while net-dev does not.
  auto isOld = [](const char* name) {
    static const char* const prefixes[] = {"r_", "i_", "n_", "npt_", "net_", "s_", "sv_"};
    // The cast is needed because isupper is undefined for a negative value other than EOF, which a
    // plain char can hold.
    if (isupper(static_cast<unsigned char>(name[0]))) return true;
    for (const char* p : prefixes)
      if (!strncmp(name, p, strlen(p))) return true;
    return false;
  };
  for (const NameList& list : kLists)
    for (size_t i = 0; i < list.count; i++) {
      if (!isOld(list.names[i])) continue;
      // Looked up once for both checks below, the flags and the shared storage.
      Cvar* var = Con_FindVariable(list.names[i]);
      if (!var) continue;  // reported by the test above
      // Masking and then comparing with the whole constant demands every bit of CVF_OLD_NAME; a
      // plain non-zero test would pass with just one of them set. Other flags on the variable
      // don't matter here.
      EXPECT_EQ(var->flags & CVF_OLD_NAME, CVF_OLD_NAME) << list.names[i];
      bool shared = false;
      // Tries the names of the same list until one shares the storage; the condition on shared
      // ends the search at the first hit.
      for (size_t j = 0; j < list.count && !shared; j++) {
        // Only names with a dash are looked up. Without that condition the old name would meet
        // itself in the list and the check would always pass. A dashed name that isn't registered
        // gives null and is passed over.
        Cvar* other = strchr(list.names[j], '-') ? Con_FindVariable(list.names[j]) : nullptr;
        // Compares the addresses the two variables point at, not their values: two separate
        // variables that both hold 0 would not count as shared.
        shared = other && other->ptr == var->ptr;
      }
      EXPECT_TRUE(shared) << list.names[i] << " shares no storage with a dashed name";
    }
}

// Checks a table of numeric variables and then one of strings. The values are read straight after
// the fixture's set-up, so the rows describe defaults, and a default changed in the engine needs
// its row changed here.
TEST_F(ConsoleTest, TellingRowsOfTheEngineListsHaveTheirFlagsTypesAndLimits) {
  // Marks a limit that is not to be checked. Zero could not serve, being a real lower limit in
  // rows such as rend-tex. NAN is unequal even to itself, so it has to be found with std::isnan
  // and not with ==.
  constexpr float kNone = NAN;
  // One expected variable. For example, vid-res-x must be an integer of 640 with a lower limit of
  // 320, and its upper limit is left unchecked because the row gives kNone.
  struct Row {
    const char* name;
    int flags, type;
    float value, min, max;  // value NAN: a string
  } rows[] = {
      {"vid-res-x", CVF_NO_MAX, CVT_INT, 640, 320, kNone},
      {"vid-res-y", CVF_NO_MAX, CVT_INT, 480, 240, kNone},
      {"rend-tex", CVF_NO_ARCHIVE, CVT_BYTE, 1, 0, 1},
      {"rend-tex-gamma", CVF_PROTECTED, CVT_INT, 0, 0, 4},
      {"rend-tex-mipmap", CVF_PROTECTED, CVT_INT, 3, 0, 5},
      {"rend-tex-paletted", CVF_PROTECTED, CVT_BYTE, 0, 0, 1},
      {"rend-tex-filter-raw", CVF_PROTECTED, CVT_INT, 1, 0, 1},
      {"rend-sky-detail", CVF_PROTECTED, CVT_INT, 6, 3, 7},
      {"rend-sky-rows", CVF_PROTECTED, CVT_INT, 3, 1, 8},
      {"rend-tex-detail-scale", CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, 4, kNone, kNone},
      {"rend-model-aspect", CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, 5.0f / 6, kNone, kNone},
      {"input-joy-device", CVF_PROTECTED | CVF_NO_MAX, CVT_INT, 0, 0, kNone},
      {"sound-rate", 0, CVT_INT, 11025, 11025, 44100},
      {"music-source", 0, CVT_INT, 1, 0, 2},
      {"server-frame-resend", CVF_NO_MAX, CVT_INT, 70, 0, kNone},
  };
  for (const Row& r : rows) {
    Cvar* var = Con_FindVariable(r.name);
    // An assertion that ends the test, since the lines below dereference var; the rows after a
    // missing variable are then not checked.
    ASSERT_NE(var, nullptr) << r.name;
    // CVF_CAN_FREE is masked out, so a variable passes with or without it. The remaining flags
    // must match exactly: the 0 of sound-rate means that no other flag is set.
    EXPECT_EQ(var->flags & ~CVF_CAN_FREE, r.flags) << r.name;
    EXPECT_EQ(var->type, r.type) << r.name;
    // The type of the row picks the getter, because an integer could not hold the 5/6 of
    // rend-model-aspect. Byte and integer rows are read as int and converted; their values are
    // small enough for a float to hold exactly.
    float value = r.type == CVT_FLOAT ? Con_GetFloat(r.name) : static_cast<float>(Con_GetInt(r.name));
    // The tolerance absorbs rounding in fractions such as 5/6. For whole numbers it amounts to
    // equality, as they differ by at least 1.
    EXPECT_NEAR(value, r.value, 1e-5) << r.name;
    // Exact comparison is fine for the limits, which are whole numbers wherever a row gives one.
    if (!std::isnan(r.min)) EXPECT_EQ(var->min, r.min) << r.name;
    if (!std::isnan(r.max)) EXPECT_EQ(var->max, r.max) << r.name;
  }
  // Strings have a table of their own because they are read with another getter and have no limits
  // to compare.
  struct Text {
    const char* name;
    const char* value;
  } texts[] = {{"server-name", "Brimwold"}, {"net-name", "Player"}, {"net-master-address", ""}};
  for (const Text& t : texts) {
    Cvar* var = Con_FindVariable(t.name);
    // Stops here on a missing name for the same reason as above: var is dereferenced next.
    ASSERT_NE(var, nullptr) << t.name;
    EXPECT_EQ(var->type, CVT_CHARPTR) << t.name;
    // Compares the characters; EXPECT_EQ on two char pointers would compare their addresses.
    EXPECT_STREQ(Con_GetString(t.name), t.value) << t.name;
  }
}

}  // namespace
