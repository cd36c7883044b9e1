// The angle clipper: which horizontal view directions are already hidden
// behind solid walls (clip ranges), and which parts of the others are hidden
// above a ceiling edge or below a floor edge (occlusion ranges). Angles are
// 16-bit binary angles (0x10000 a turn) around the viewer.
#pragma once

#include <cstdint>

#include "engine/render/bsp/r_polygon.h"

constexpr int MAX_CLIPNODES = 128;
constexpr int MIN_OCCLUSION_RANGES = 2048;

struct ClipNode {
  int32_t used;
  ClipNode* prev;
  ClipNode* next;
  uint16_t start, end;
};

enum { ORF_USED = 0x1, ORF_TOP = 0x2 };

struct OcclusionRange {
  OcclusionRange* next;
  OcclusionRange* prev;
  uint8_t flags;
  uint16_t start, end;
  float normal[3];
};

extern ClipNode* clipHead;
extern OcclusionRange* occlusionHead;
extern int occlusionPoolSize;

void C_InitPools();
void C_ClearAll();
ClipNode* C_NewRange(uint16_t start, uint16_t end);
void C_UnlinkRange(ClipNode* node);
int C_AddAngleRange(uint16_t start, uint16_t end);
void C_AddOrderedRange(uint16_t start, uint16_t end);
void C_AddSegRange(float x1, float y1, float x2, float y2);
OcclusionRange* C_NewOcclusionRange(uint16_t start, uint16_t end, const float normal[3], int top);
void C_UnlinkOcclusion(OcclusionRange* range);
void C_InsertOcclusion(uint16_t start, uint16_t end, const float normal[3], int top);
void C_AddOcclusion(uint16_t start, uint16_t end, const float normal[3], int top);
void C_AddOcclusionPlane(const PolyVertex& first, const PolyVertex& second, float height, int top);
void C_CutOcclusions(uint16_t start, uint16_t end);
void C_PruneOcclusions();
int C_IsOrderedSpanOpen(uint16_t start, uint16_t end);
int C_IsSpanOpen(uint16_t start, uint16_t end);
int C_IsSegOpen(float x1, float y1, float x2, float y2);
int C_IsAngleOpen(uint16_t angle);
uint16_t C_PointAngle(float x, float y);       // view-relative point
uint16_t C_MapPointAngle(float x, float y);    // map point
int C_IsPointOccluded(float x, float y, float z);  // view-relative point
int C_IsPointOpen(float x, float y, float z);      // map point
int C_IsPolygonOpen(const PolyVertex* poly, int count);
// 1 when the clip list is the single range 0..0xFFFF: nothing more is visible.
int C_IsFull();
