// The classic numbered line specials: one table per trigger (crossing,
// using), each entry naming the action and how the line is used up.
#include "game/rules/specials/p_classic.h"

#include "game/rules/g_local.h"
#include "game/rules/specials/p_spec.h"

namespace {

using C = ClassicSpecial;
// Shorthands: once = W1 or S1 (used up on success), again = WR or SR,
// always = used up or flipped whether or not anything started.
constexpr uint8_t O = CS_ONCE, R = 0, AO = CS_ONCE | CS_ALWAYS, AR = CS_ALWAYS, M = CS_MONSTERS_ONLY;

// Columns are number, action, param, amount, flags. Rows mostly pair a one-time number with its
// repeating twin: 4 and 90 both open door type 0, but only 4 carries CS_ONCE. Not each pair
// matches, so do not derive one from the other: 40 moves just the ceiling while 151 also moves the
// floor, and 54 is used up even when nothing started while 89 has no flags. A number entered twice
// would never reach its second row, because Find stops at the first match.
constexpr C kWalk[] = {
    {4, CA_DOOR, 0, 0, O}, {90, CA_DOOR, 0, 0, R}, {16, CA_DOOR, 1, 0, O}, {76, CA_DOOR, 1, 0, R},
    {3, CA_DOOR, 2, 0, O}, {75, CA_DOOR, 2, 0, R}, {2, CA_DOOR, 3, 0, O}, {86, CA_DOOR, 3, 0, R},
    {108, CA_DOOR, 5, 0, O}, {105, CA_DOOR, 5, 0, R}, {109, CA_DOOR, 6, 0, O}, {106, CA_DOOR, 6, 0, R},
    {110, CA_DOOR, 7, 0, O}, {107, CA_DOOR, 7, 0, R},
    {38, CA_FLOOR, 1, 0, O}, {82, CA_FLOOR, 1, 0, R}, {19, CA_FLOOR, 0, 0, O}, {83, CA_FLOOR, 0, 0, R},
    {36, CA_FLOOR, 2, 0, O}, {98, CA_FLOOR, 2, 0, R}, {37, CA_FLOOR, 9, 0, O}, {84, CA_FLOOR, 9, 0, R},
    {219, CA_FLOOR, 5, 0, O}, {220, CA_FLOOR, 5, 0, R}, {5, CA_FLOOR, 3, 0, O}, {91, CA_FLOOR, 3, 0, R},
    {56, CA_FLOOR, 13, 0, O}, {94, CA_FLOOR, 13, 0, R}, {119, CA_FLOOR, 4, 0, O}, {128, CA_FLOOR, 4, 0, R},
    {130, CA_FLOOR, 14, 0, O}, {129, CA_FLOOR, 14, 0, R}, {30, CA_FLOOR, 8, 0, O}, {96, CA_FLOOR, 8, 0, R},
    {58, CA_FLOOR, 10, 0, O}, {92, CA_FLOOR, 10, 0, R}, {59, CA_FLOOR, 12, 0, O}, {93, CA_FLOOR, 12, 0, R},
    {142, CA_FLOOR, 16, 0, O}, {147, CA_FLOOR, 16, 0, R},
    {153, CA_FLOORTEX, 0, 0, O}, {154, CA_FLOORTEX, 0, 0, R}, {239, CA_FLOORTEX, 1, 0, O}, {240, CA_FLOORTEX, 1, 0, R},
    {145, CA_CEILING, 0, 0, O}, {152, CA_CEILING, 0, 0, R}, {40, CA_CEILING, 1, 0, O}, {151, CA_CEILING_AND_FLOOR, 1, 0, R},
    {199, CA_CEILING, 2, 0, O}, {201, CA_CEILING, 2, 0, R}, {200, CA_CEILING, 3, 0, O}, {202, CA_CEILING, 3, 0, R},
    {44, CA_CEILING, 4, 0, O}, {72, CA_CEILING, 4, 0, R}, {25, CA_CEILING, 5, 0, O}, {73, CA_CEILING, 5, 0, R},
    {6, CA_CEILING, 6, 0, O}, {77, CA_CEILING, 6, 0, R}, {141, CA_CEILING, 7, 0, O}, {150, CA_CEILING, 7, 0, R},
    {57, CA_STOP_CEILINGS, 0, 0, O}, {74, CA_STOP_CEILINGS, 0, 0, R},
    {10, CA_PLAT, 1, 0, O}, {88, CA_PLAT, 1, 0, R}, {121, CA_PLAT, 4, 0, O}, {120, CA_PLAT, 4, 0, R},
    {53, CA_PLAT, 0, 0, O}, {87, CA_PLAT, 0, 0, R}, {22, CA_PLAT, 3, 0, O}, {95, CA_PLAT, 3, 0, R},
    {143, CA_PLAT, 2, 24, O}, {148, CA_PLAT, 2, 24, R}, {144, CA_PLAT, 2, 32, O}, {149, CA_PLAT, 2, 32, R},
    {212, CA_PLAT, 7, 0, R}, {54, CA_STOP_PLATS, 0, 0, AO}, {89, CA_STOP_PLATS, 0, 0, R},
    {8, CA_STAIRS, 0, 0, O}, {256, CA_STAIRS, 0, 0, R}, {100, CA_STAIRS, 2, 0, O}, {257, CA_STAIRS, 2, 0, R},
    {146, CA_DONUT, 0, 0, O}, {155, CA_DONUT, 0, 0, R},
    {227, CA_ELEVATOR, 0, 0, O}, {228, CA_ELEVATOR, 0, 0, R}, {231, CA_ELEVATOR, 1, 0, O}, {232, CA_ELEVATOR, 1, 0, R},
    {235, CA_ELEVATOR, 2, 0, O}, {236, CA_ELEVATOR, 2, 0, R},
    {12, CA_LIGHT, 0, 0, AO}, {80, CA_LIGHT, 0, 0, R}, {13, CA_LIGHT, 1, 0, AO}, {81, CA_LIGHT, 1, 0, R},
    {35, CA_LIGHT, 2, 0, AO}, {79, CA_LIGHT, 2, 0, R}, {104, CA_LIGHTS_OFF, 0, 0, AO}, {157, CA_LIGHTS_OFF, 0, 0, R},
    {17, CA_STROBE, 0, 0, AO}, {156, CA_STROBE, 0, 0, R},
    {39, CA_TELEPORT, 0, 0, O}, {97, CA_TELEPORT, 0, 0, R}, {125, CA_TELEPORT, 0, 0, O | M}, {126, CA_TELEPORT, 0, 0, M},
    {207, CA_SILENT_TELEPORT, 0, 0, O}, {208, CA_SILENT_TELEPORT, 0, 0, R},
    {268, CA_SILENT_TELEPORT, 0, 0, O | M}, {269, CA_SILENT_TELEPORT, 0, 0, M},
    {243, CA_LINE_TELEPORT, 0, 0, O}, {244, CA_LINE_TELEPORT, 0, 0, R},
    {262, CA_LINE_TELEPORT, 1, 0, O}, {263, CA_LINE_TELEPORT, 1, 0, R},
    {266, CA_LINE_TELEPORT, 0, 0, O | M}, {267, CA_LINE_TELEPORT, 0, 0, M},
    {264, CA_LINE_TELEPORT, 1, 0, O | M}, {265, CA_LINE_TELEPORT, 1, 0, M},
    {52, CA_EXIT, 0, 0, R}, {124, CA_SECRET_EXIT, 0, 0, R},
};

// The ten manual door numbers share one identical entry because P_UseDoor reads the number from
// the line again to pick key, speed and type. The six locked doors likewise differ only in
// CS_ONCE, and P_UseLockedDoor picks the key. A new keyed number therefore needs a case there as
// well as a row here, or it opens without a key. Light numbers that repeat carry CS_ALWAYS here
// but not in kWalk.
constexpr C kUse[] = {
    {1, CA_MANUAL_DOOR, 0, 0, R}, {26, CA_MANUAL_DOOR, 0, 0, R}, {27, CA_MANUAL_DOOR, 0, 0, R},
    {28, CA_MANUAL_DOOR, 0, 0, R}, {31, CA_MANUAL_DOOR, 0, 0, R}, {32, CA_MANUAL_DOOR, 0, 0, R},
    {33, CA_MANUAL_DOOR, 0, 0, R}, {34, CA_MANUAL_DOOR, 0, 0, R}, {117, CA_MANUAL_DOOR, 0, 0, R},
    {118, CA_MANUAL_DOOR, 0, 0, R},
    {29, CA_DOOR, 0, 0, O}, {63, CA_DOOR, 0, 0, R}, {175, CA_DOOR, 1, 0, O}, {196, CA_DOOR, 1, 0, R},
    {50, CA_DOOR, 2, 0, O}, {42, CA_DOOR, 2, 0, R}, {103, CA_DOOR, 3, 0, O}, {61, CA_DOOR, 3, 0, R},
    {111, CA_DOOR, 5, 0, O}, {114, CA_DOOR, 5, 0, R}, {112, CA_DOOR, 6, 0, O}, {115, CA_DOOR, 6, 0, R},
    {113, CA_DOOR, 7, 0, O}, {116, CA_DOOR, 7, 0, R},
    {133, CA_LOCKED_DOOR, 6, 0, O}, {135, CA_LOCKED_DOOR, 6, 0, O}, {137, CA_LOCKED_DOOR, 6, 0, O},
    {99, CA_LOCKED_DOOR, 6, 0, R}, {134, CA_LOCKED_DOOR, 6, 0, R}, {136, CA_LOCKED_DOOR, 6, 0, R},
    {23, CA_FLOOR, 1, 0, O}, {60, CA_FLOOR, 1, 0, R}, {102, CA_FLOOR, 0, 0, O}, {45, CA_FLOOR, 0, 0, R},
    {71, CA_FLOOR, 2, 0, O}, {70, CA_FLOOR, 2, 0, R}, {159, CA_FLOOR, 9, 0, O}, {177, CA_FLOOR, 9, 0, R},
    {221, CA_FLOOR, 5, 0, O}, {222, CA_FLOOR, 5, 0, R}, {101, CA_FLOOR, 3, 0, O}, {64, CA_FLOOR, 3, 0, R},
    {55, CA_FLOOR, 13, 0, O}, {65, CA_FLOOR, 13, 0, R}, {18, CA_FLOOR, 4, 0, O}, {69, CA_FLOOR, 4, 0, R},
    {131, CA_FLOOR, 14, 0, O}, {132, CA_FLOOR, 14, 0, R}, {158, CA_FLOOR, 8, 0, O}, {176, CA_FLOOR, 8, 0, R},
    {161, CA_FLOOR, 10, 0, O}, {180, CA_FLOOR, 10, 0, R}, {160, CA_FLOOR, 12, 0, O}, {179, CA_FLOOR, 12, 0, R},
    {140, CA_FLOOR, 16, 0, O}, {178, CA_FLOOR, 16, 0, R},
    {189, CA_FLOORTEX, 0, 0, O}, {190, CA_FLOORTEX, 0, 0, R}, {241, CA_FLOORTEX, 1, 0, O}, {78, CA_FLOORTEX, 1, 0, R},
    {41, CA_CEILING, 0, 0, O}, {43, CA_CEILING, 0, 0, R},
    {166, CA_CEILING_ELSE_FLOOR, 1, 0, O}, {186, CA_CEILING_ELSE_FLOOR, 1, 0, R},
    {203, CA_CEILING, 2, 0, O}, {205, CA_CEILING, 2, 0, R}, {204, CA_CEILING, 3, 0, O}, {206, CA_CEILING, 3, 0, R},
    {167, CA_CEILING, 4, 0, O}, {187, CA_CEILING, 4, 0, R}, {49, CA_CEILING, 5, 0, O}, {184, CA_CEILING, 5, 0, R},
    {164, CA_CEILING, 6, 0, O}, {183, CA_CEILING, 6, 0, R}, {165, CA_CEILING, 7, 0, O}, {185, CA_CEILING, 7, 0, R},
    {168, CA_STOP_CEILINGS, 0, 0, O}, {188, CA_STOP_CEILINGS, 0, 0, R},
    {21, CA_PLAT, 1, 0, O}, {62, CA_PLAT, 1, 0, R}, {122, CA_PLAT, 4, 0, O}, {123, CA_PLAT, 4, 0, R},
    {162, CA_PLAT, 0, 0, O}, {181, CA_PLAT, 0, 0, AR}, {20, CA_PLAT, 3, 0, O}, {68, CA_PLAT, 3, 0, R},
    {15, CA_PLAT, 2, 24, O}, {66, CA_PLAT, 2, 24, R}, {14, CA_PLAT, 2, 32, O}, {67, CA_PLAT, 2, 32, R},
    {211, CA_PLAT, 7, 0, R}, {163, CA_STOP_PLATS, 0, 0, AO}, {182, CA_STOP_PLATS, 0, 0, AR},
    {7, CA_STAIRS, 1, 0, O}, {127, CA_STAIRS, 2, 0, O}, {259, CA_STAIRS, 2, 0, R}, {258, CA_STAIRS, 0, 0, R},
    {9, CA_DONUT, 0, 0, O}, {191, CA_DONUT, 0, 0, R},
    {229, CA_ELEVATOR, 0, 0, O}, {230, CA_ELEVATOR, 0, 0, R}, {233, CA_ELEVATOR, 1, 0, O}, {234, CA_ELEVATOR, 1, 0, R},
    {237, CA_ELEVATOR, 2, 0, O}, {238, CA_ELEVATOR, 2, 0, R},
    {169, CA_LIGHT, 0, 0, AO}, {192, CA_LIGHT, 0, 0, AR}, {171, CA_LIGHT, 1, 0, AO}, {138, CA_LIGHT, 1, 0, AR},
    {170, CA_LIGHT, 2, 0, AO}, {139, CA_LIGHT, 2, 0, AR}, {173, CA_LIGHTS_OFF, 0, 0, AO}, {194, CA_LIGHTS_OFF, 0, 0, AR},
    {172, CA_STROBE, 0, 0, AO}, {193, CA_STROBE, 0, 0, AR},
    {174, CA_TELEPORT, 0, 0, O}, {195, CA_TELEPORT, 0, 0, R},
    {209, CA_SILENT_TELEPORT, 0, 0, O}, {210, CA_SILENT_TELEPORT, 0, 0, R},
    {11, CA_EXIT, 0, 0, O}, {51, CA_SECRET_EXIT, 0, 0, O},
};

// Only 46 repeats, and its CS_ALWAYS makes the line count as activated even if no door could
// start. The other four are used up on success only.
constexpr C kShoot[] = {
    {24, CA_FLOOR, 3, 0, O}, {46, CA_DOOR, 3, 0, AR}, {47, CA_PLAT, 3, 0, O},
    {197, CA_EXIT, 0, 0, O}, {198, CA_SECRET_EXIT, 0, 0, O},
};

// The array is taken by reference so that N is deduced, and a table can grow without a count to
// maintain. The returned pointer refers to a constant table entry, so it stays valid and is not
// the caller's to free.
template <size_t N>
const ClassicSpecial* Find(const C (&table)[N], unsigned special) {
  for (const C& c : table)
    if (c.number == special) return &c;
  return nullptr;
}

// Indexed by the param of CA_LIGHT without a bounds check, so that param must stay within 0 to 2.
// Number 13 has param 1 and passes 255. The leading 0 does not mean darkness but asks for the
// brightest neighbour.
constexpr int kLightLevels[3] = {0, 255, 35};

}  // namespace

// The trigger picks the table before the number is looked up, so a number means nothing under a
// trigger that does not list it: 46 is found for CT_SHOOT but gives null for CT_WALK. The flags
// are only handed over. Neither this nor P_RunClassicSpecial acts on them, so using up the line
// and holding back players is up to the caller.
const ClassicSpecial* P_ClassicSpecial(int trigger, unsigned special) {
  switch (trigger) {
    case CT_WALK: return Find(kWalk, special);
    case CT_USE: return Find(kUse, special);
    case CT_SHOOT: return Find(kShoot, special);
    default: return nullptr;
  }
}

// The result is what CS_ONCE depends on: 0 means the line was not spent and can be tried again.
// Actions whose starter returns nothing report 1 unconditionally. The side and thing matter just
// to the doors that check a user and to the teleports.
int P_RunClassicSpecial(const ClassicSpecial& c, Line* line, int side, Mobj* thing) {
  switch (c.action) {
    case CA_DOOR: return P_StartDoors(line, c.param);
    // This reports 1 even when the door was refused for lack of a key. One-time manual doors do
    // not rely on CS_ONCE: P_UseDoor clears the line's special itself once the door has started.
    case CA_MANUAL_DOOR: P_UseDoor(line, thing); return 1;
    // A missing key gives 0, so a one-time number such as 133 is not spent by a player who cannot
    // open it yet.
    case CA_LOCKED_DOOR: return P_UseLockedDoor(line, c.param, thing);
    case CA_FLOOR: return P_StartFloors(line, c.param);
    case CA_FLOORTEX: return P_ChangeFloorTextures(line, c.param);
    case CA_CEILING: return P_StartCeilings(line, c.param);
    case CA_CEILING_AND_FLOOR: {
      // Both starters run before their results are combined. Joining the calls with a logical or
      // would skip the floor whenever a ceiling had started.
      int ceiling = P_StartCeilings(line, 1);
      int floor = P_StartFloors(line, 1);
      return ceiling | floor;
    }
    // Here the short circuit is the point: floors are started only if no ceiling could be. Both
    // starters get a fixed type 1 rather than the param.
    case CA_CEILING_ELSE_FLOOR: return P_StartCeilings(line, 1) || P_StartFloors(line, 1);
    case CA_STOP_CEILINGS: return P_StopCeilings(line);
    case CA_PLAT: return P_StartPlats(line, c.param, c.amount);
    case CA_STOP_PLATS: P_StopPlats(line); return 1;
    case CA_STAIRS: return P_BuildStairs(line, c.param);
    case CA_DONUT: return P_StartDonut(line);
    case CA_ELEVATOR: return P_StartElevator(line, c.param);
    case CA_LIGHT: P_LightTaggedSectors(line, kLightLevels[c.param]); return 1;
    case CA_LIGHTS_OFF: P_DimTaggedLights(line); return 1;
    case CA_STROBE: P_StrobeTaggedLights(line); return 1;
    case CA_TELEPORT: return P_TeleportToMarker(line, side, thing);
    case CA_SILENT_TELEPORT: return P_SilentTeleportToMarker(line, side, thing);
    // The param is the reversed flag: 243 passes 0 and 262 passes 1.
    case CA_LINE_TELEPORT: return P_SilentLineTeleport(line, side, thing, c.param);
    case CA_EXIT: G_RequestExit(); return 1;
    case CA_SECRET_EXIT: G_RequestSecretExit(); return 1;
    // An action without a case starts nothing, and 0 keeps a CS_ONCE line from being spent on it.
    default: return 0;
  }
}
