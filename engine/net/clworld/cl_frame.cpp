// The reader of psv_frame: the delta sets of a frame, checked whole against
// the packet and the world before any of it is applied, then acknowledged.
#include <cstring>

#include "engine/core/modules/bw_values.h"
#include "engine/net/clworld/cl_internal.h"
#include "engine/net/core/net_send.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"

namespace {
FrameRead reader;

constexpr uint8_t KNOWN_SECTIONS = DSET_MOBJS | DSET_PLAYERS | DSET_SECTORS | DSET_SIDES | DSET_POLYS | DSET_LUMPS;

bool ReadSection(uint8_t section, FrameRead& r) {
  switch (section) {
    case DSET_MOBJS: return Cl_ReadMobjSection(r);
    case DSET_PLAYERS: return Cl_ReadPlayerSection(r);
    case DSET_LUMPS: return Cl_ReadLumpSection(r);
    case DSET_SECTORS: return Cl_ReadSectorSection(r);
    case DSET_SIDES: return Cl_ReadSideSection(r);
    case DSET_POLYS: return Cl_ReadPolySection(r);
    default: return false;
  }
}

// One pass over the frame's sets; the set ids go into ids (at most
// DELTA_MAX_ACKS).
bool ReadSets(FrameRead& r, uint8_t* ids, int* idCount) {
  netBuffer.readShort = 0;
  Net_ReadByte();  // the server's game tic: not used
  *idCount = 0;
  while (!Net_MessageEnded()) {
    const int mask = Net_ReadByte();
    const int id = Net_ReadByte();
    if (netBuffer.readShort) return r.Fail("a set header cut short");
    if (mask & ~KNOWN_SECTIONS) return r.Fail("a set with an unknown section");
    if (*idCount < DELTA_MAX_ACKS) ids[(*idCount)++] = static_cast<uint8_t>(id);
    for (uint8_t section : DSET_ORDER)
      if ((mask & section) && !ReadSection(section, r)) return false;
  }
  return !netBuffer.readShort || r.Fail("cut short");
}
}  // namespace

void Cl_ReadFrame() {
  uint8_t* start = netBuffer.cursor;
  uint8_t ids[DELTA_MAX_ACKS];
  int idCount = 0;
  reader.apply = false;
  reader.error = nullptr;
  memset(reader.seen, 0, sizeof reader.seen);
  if (!ReadSets(reader, ids, &idCount)) {
    Con_Log("Cl_ReadFrame: a frame from the server was dropped: %s.\n", reader.error ? reader.error : "damaged");
    return;
  }
  netBuffer.cursor = start;
  reader.apply = true;
  ReadSets(reader, ids, &idCount);
  bw_values.gotFrame = 1;

  Net_BeginMessage(pcl_acks);
  for (int i = 0; i < idCount; i++) Net_WriteByte(ids[i]);
  Net_TransmitBuffer(0, 0);
  Cl_FramePredictionRestart();
}
