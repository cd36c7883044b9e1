// AnalyzeMap: the buffers, the passes in their fixed order, the node
// analysis, the timings and the final pass over the subsectors.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/driver/mf_passes.h"
#include "game/mapfix/mapfix.h"
#include "kv/imports.h"

using namespace mapfix;

namespace {

// Runs the whole analysis of a level. Control goes from the checked view of the map to the work
// buffers, then through the step table from top to bottom, then the node passes, and last a walk
// over the subsectors that stores their lowest floor and light sector. The steps take no arguments
// and hand results on through mf and the map records, so the table order is part of the logic. The
// level flags reach the glow step through this pointer, which is set before the first step and
// cleared at the end.
uint8_t* levelFlagsByte;

void MarkClosedOutlines() {
  for (int s = 0; s < mf.numSectors; s++) MarkClosedOutline(s);
}
void ClassifyGlowPass() { ClassifyGlow(levelFlagsByte); }
// Bits 0x10 and 0x20 record the answers for kinds 3 and 4 separately, so a sector can carry both.
// The loop only adds bits; a negative answer does not clear one set before.
void ClosedClassLoopTests() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (ClosedClassLoopTest(s, 3)) S(s).flags |= 0x0010;
    if (ClosedClassLoopTest(s, 4)) S(s).flags |= 0x0020;
  }
}

struct Pass {
  const char* name;
  void (*run)();
};

#define PASS(name) {#name, name}
const Pass passes[] = {
    PASS(BuildTagChains),
    PASS(CountVertexLines),
    PASS(MarkLineSpecialSectors),
    {"MarkClosedOutline", MarkClosedOutlines},
    PASS(ClassifyLines),
    PASS(MarkSectorsWithoutWallSteps),
    PASS(FindStructureSectors),
    PASS(MarkSelfReferencingSectors),
    PASS(LinkCloseSectorsToRing),
    PASS(LinkClass28Rings),
    PASS(LinkMiddleTextureRings),
    PASS(MarkSectorSideTextures),
    PASS(AnalyzeTaggedSectors),
    PASS(LinkLiftSectors),
    PASS(LinkInsetSectors),
    PASS(LinkClass2And26Rings),
    PASS(FloodLiquidFloors),
    PASS(LinkDoorTrackSectors),
    PASS(ClassifyStepLines),
    PASS(LinkPlatformRingSectors),
    PASS(ClassifyStepTextures),
    PASS(LinkClass5Structures),
    PASS(LinkMovingStructures),
    PASS(CopyStairStructureFloors),
    {"ClosedClassLoopTest", ClosedClassLoopTests},
    PASS(ReclassifyClass4Loops),
    PASS(LinkClass1Chains),
    PASS(LinkClass10Chains),
    PASS(LinkLadderGroups),
    PASS(LinkClass6Lines),
    PASS(LinkClass8Light),
    PASS(CopyClass30Floors),
    PASS(ResolveClass36Links),
    PASS(LinkClassRenderSectors),
    PASS(LinkTriggerLines),
    PASS(LinkMoverNeighbours),
    PASS(LinkBridgeRings),
    PASS(ComputeSkyFix),
    {"ClassifyGlow", ClassifyGlowPass},
    PASS(LinkSelfRefLines),
    PASS(LinkClass34Lines),
    PASS(ReclassifyPlainLines),
    PASS(LinkStairRuns),
    PASS(LinkSkyStairRuns),
    PASS(LinkMoverStairs),
    PASS(LinkSelfRefChains),
    PASS(LinkSubsectorLight),
    PASS(LinkTriangleSectors),
    PASS(LinkStructureClasses),
    PASS(LinkUnlinkedSectorClasses),
    PASS(DropStepRenderLinks),
    PASS(TidyRenderLinks),
    PASS(ReclassifySingleLines),
    PASS(LinkSelfRefPolygons),
    PASS(CopyClass26Ceilings),
    PASS(LinkEnclosedRingSectors),
    PASS(MarkSubsectorsInRing),
    PASS(CopyRingCeilingSources),
    PASS(LinkWholeSectorClasses),
    PASS(CopySelfFloorSources),
    PASS(ClassifyFakeHeightLines),
    PASS(ReclassifyClass49Sectors),
    PASS(CopyLowerNeighbourFloors),
    PASS(LinkBoxedSelfRefSectors),
    PASS(LinkTwoClassRings),
    PASS(CopyEnclosingSources),
    PASS(RetargetClass3Lines),
    PASS(MarkSelfRefStructureFlags),
};
// Ties the table to the constant in the header: adding or dropping a step without changing
// MF_NUM_STEPS stops the build, and MF_RunSteps relies on that constant as its upper bound.
static_assert(sizeof(passes) / sizeof(passes[0]) == MF_NUM_STEPS, "sixty-eight steps");

// The driver passes the indent string and then the count, so each format must hold %s followed by
// %i.
struct NodePass {
  const char* name;
  int (*run)();
  const char* format;
};
const NodePass nodePasses[] = {
    {"FixWrongHeightSubsectors", FixWrongHeightSubsectors, "%s%i ptrs changed with wrong height.\n"},
    {"FixStepSubsectors1", FixStepSubsectors1, "%s%i ptrs changed for step lines[1].\n"},
    {"FixStepSubsectors2", FixStepSubsectors2, "%s%i ptrs changed for step lines[2].\n"},
    {"FixWrongSectorSubsectors", FixWrongSectorSubsectors, "%s%i ptrs corrected for wrong sector.\n"},
    {"FixCrossingLines", FixCrossingLines, "%s%i ptrs corrected at crossing point.\n"},
    {"FixOrphanedSubsectors", FixOrphanedSubsectors, "%s%i ptrs corrected for orphaned sectors.\n"},
    {"FixReversedDoorSubsectors", FixReversedDoorSubsectors,
     "%s%i ptrs corrected for reversed door line.\n"},
};

// Must follow the node passes, because subsectorSector may still change there, and must come
// before the buffers are freed, because it reads sectorInfo and lightSource.
void FinalSubsectorPass() {
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    Subsector& sub = mf.subsectors[ss];
    int sector = mf.subsectorSector[ss];
    // With bit 0x10 set the segs' floors are not gathered, and lowestFloor ends as INT_MAX, the
    // same value as for a subsector with no usable seg.
    bool include = !(mf.sectorInfo[sector] & 0x10);
    int32_t lowest = INT_MAX;
    int light = -1;
    int first = sub.firstSeg, count = SubsectorSegCount(ss);
    for (int k = 0; k < count; k++) {
      int seg = first + k;
      int line = SegLine(seg);
      // Minisegs have no line, so they add neither a floor, a flag nor a light.
      if (line < 0) continue;
      if (include && mf.segFront[seg] >= 0) lowest = std::min(lowest, FloorH(mf.segFront[seg]));
      if (L(line).lineClass == 57) sub.analysisFlags |= 0x0C;
      int c = L(line).lineClass;
      if (c == 12 || c == 13 || c == 32 || L(line).renderSector != -1) sub.analysisFlags |= 0x08;
      // The first line with a light source decides, front sector before back. Later lines are then
      // no longer asked, though they still count for the floor and the flags.
      if (light < 0) {
        if (mf.lightSource[Front(line)] != -1)
          light = mf.lightSource[Front(line)];
        else if (Back(line) >= 0 && mf.lightSource[Back(line)] != -1)
          light = mf.lightSource[Back(line)];
      }
    }
    sub.lowestFloor = lowest;
    // The light is stored in the subsector and also in its sector. When several subsectors of one
    // sector find different lights, the sector keeps that of the highest subsector index.
    if (light >= 0 && ValidSector(light)) {
      sub.lightSector = light;
      S(sector).floorLightSector = light;
      S(sector).ceilingLightSector = light;
    }
  }
}

}  // namespace

void AnalyzeMap(uint8_t* levelFlags) {
  if (!MF_OpenMap()) return;
  MF_AnalyzeOpenMap(levelFlags);
}

namespace mapfix {

// Example: lastStep 5 runs BuildTagChains through ClassifyLines and leaves the buffers allocated
// for inspection. Zero or less only allocates, and a value above the table length runs the whole
// table.
void MF_RunSteps(uint8_t* levelFlags, int lastStep) {
  levelFlagsByte = levelFlags;
  MF_AllocBuffers();
  for (int step = 0; step < lastStep && step < MF_NUM_STEPS; step++) {
    passes[step].run();
  }
}

void MF_AnalyzeOpenMap(uint8_t* levelFlags) {
  Con_Log("  2) Map  Analysis....\n");
  double mapStart = Sys_ElapsedSeconds();
  MF_RunSteps(levelFlags, MF_NUM_STEPS);
  double mapEnd = Sys_ElapsedSeconds();
  Con_Log("  3) Node Analysis....\n");
  double nodeStart = Sys_ElapsedSeconds();
  for (const NodePass& pass : nodePasses) {
    int count = pass.run();
    if (count > 0) Con_Log(pass.format, "     ", count);
  }
  Con_Log("\nKV TIMINGS (overhead added to BW);\n   Create blockmap  : %.3f seconds.\n", blockmapBuildTime);
  Con_Log("   Map  analysis    : %.3f seconds.\n", mapEnd - mapStart);
  Con_Log("   Node analysis    : %.3f seconds.\n\n", Sys_ElapsedSeconds() - nodeStart);
  int empty = 0;
  for (int s = 0; s < mf.numSectors; s++)
    if (NumLinesOf(s) == 0) empty++;
  if (empty > 0) Con_Log("Map has %i empty sectors\n", empty);
  // The last reader of the work buffers, hence its place directly before they are freed.
  FinalSubsectorPass();
  MF_FreeBuffers();
  levelFlagsByte = nullptr;
}

}  // namespace mapfix
