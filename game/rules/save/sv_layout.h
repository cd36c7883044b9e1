// The stored byte layouts of the specials: one walk over a record's fields
// (offset, width, and whether the field is a sector or line reference or a
// pointer slot stored as zero) that the writer, the decoder's checks and
// the loader share.
#pragma once

#include <cstdint>

#include "game/rules/save/sv_local.h"
#include "game/rules/specials/p_spec.h"

namespace sv_layout {
// Reads and writes little-endian numbers at byte offsets, and ties each special's class to the
// offsets of its stored fields. Fields holds that table and calls one operation of op per field;
// the op decides what happens there. The helpers work byte by byte, so offsets need no alignment.
// They test no bounds: the buffer must cover the class's full stored size.
inline uint32_t Get32(const uint8_t* b, int at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// The cast brings the sign back: bytes FF FF give -1, not 65535, so a range check from 0 refuses
// them.
inline int16_t Get16(const uint8_t* b, int at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
inline void Put32(uint8_t* b, int at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Keeps the low 16 bits only: 65537 is stored as 1, and -2 as FE FF, which Get16 reads as -2.
inline void Put16(uint8_t* b, int at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}


// The layouts, after the 16-byte thinker header.
template <typename Op, typename R>
void Fields(Op& op, int cls, R& rec) {
  // rec is reinterpreted by cls alone, so the two must match, or rec must be a buffer large enough
  // for the class. The last offset plus its width has to equal the class's entry in kSpecialSize:
  // a ceiling ends at 66 + 4 = 70.
  switch (cls) {
    case SC_CEILING: {
      auto& c = reinterpret_cast<Ceiling&>(rec);
      op.I32(16, c.type), op.SectorRef(20, c.sector), op.I32(24, c.bottomHeight), op.I32(28, c.topHeight);
      op.I32(32, c.speed), op.I32(36, c.oldSpeed), op.I32(40, c.crush), op.I32(44, c.newSpecial);
      // No padding follows the 16-bit texture at 52, so the 32-bit fields from 54 on sit off a
      // 4-byte boundary.
      op.I32(48, c.newSpecial2), op.I16(52, c.texture), op.I32(54, c.direction), op.I32(58, c.tag);
      op.I32(62, c.oldDirection), op.Zero(66);
      break;
    }
    case SC_DOOR: {
      auto& d = reinterpret_cast<Door&>(rec);
      op.I32(16, d.type), op.SectorRef(20, d.sector), op.I32(24, d.topHeight), op.I32(28, d.speed);
      op.I32(32, d.direction), op.I32(36, d.topWait), op.I32(40, d.countdown), op.LineRef(44, d.line);
      op.I32(48, d.lightTag);
      break;
    }
    case SC_FLOOR: {
      auto& f = reinterpret_cast<Floor&>(rec);
      op.I32(16, f.type), op.I32(20, f.crush), op.SectorRef(24, f.sector), op.I32(28, f.direction);
      op.I32(32, f.newSpecial), op.I32(36, f.newSpecial2), op.I16(40, f.texture), op.I32(42, f.destHeight);
      op.I32(46, f.speed);
      break;
    }
    case SC_PLAT: {
      auto& p = reinterpret_cast<Plat&>(rec);
      op.SectorRef(16, p.sector), op.I32(20, p.speed), op.I32(24, p.low), op.I32(28, p.high);
      op.I32(32, p.wait), op.I32(36, p.count), op.I32(40, p.status), op.I32(44, p.oldStatus);
      op.I32(48, p.crush), op.I32(52, p.tag), op.I32(56, p.type), op.Zero(60);
      break;
    }
    case SC_FLASH: {
      auto& l = reinterpret_cast<LightFlash&>(rec);
      op.SectorRef(16, l.sector), op.I32(20, l.count), op.I32(24, l.maxLight), op.I32(28, l.minLight);
      op.I32(32, l.maxTime), op.I32(36, l.minTime);
      break;
    }
    case SC_STROBE: {
      auto& l = reinterpret_cast<Strobe&>(rec);
      // minLight precedes maxLight here, the reverse of SC_FLASH and SC_FLICKER; CheckOp would not
      // notice a swap.
      op.SectorRef(16, l.sector), op.I32(20, l.count), op.I32(24, l.minLight), op.I32(28, l.maxLight);
      op.I32(32, l.darkTime), op.I32(36, l.brightTime);
      break;
    }
    case SC_GLOW: {
      auto& l = reinterpret_cast<Glow&>(rec);
      op.SectorRef(16, l.sector), op.I32(20, l.minLight), op.I32(24, l.maxLight), op.I32(28, l.direction);
      break;
    }
    case SC_FLICKER: {
      auto& l = reinterpret_cast<FireFlicker&>(rec);
      op.SectorRef(16, l.sector), op.I32(20, l.count), op.I32(24, l.maxLight), op.I32(28, l.minLight);
      break;
    }
    case SC_ELEVATOR: {
      auto& e = reinterpret_cast<Elevator&>(rec);
      op.I32(16, e.type), op.SectorRef(20, e.sector), op.I32(24, e.direction), op.I32(28, e.floorDest);
      op.I32(32, e.ceilingDest), op.I32(36, e.speed);
      break;
    }
    case SC_SCROLLER: {
      auto& s = reinterpret_cast<Scroller&>(rec);
      // affectee is a side or a sector depending on type, so it passes as a plain I32 and
      // CheckValues tests it.
      op.I32(16, s.dx), op.I32(20, s.dy), op.I32(24, s.affectee), op.I32(28, s.control);
      op.I32(32, s.lastHeight), op.I32(36, s.vdx), op.I32(40, s.vdy), op.I32(44, s.accel), op.I32(48, s.type);
      break;
    }
    case SC_PUSHER: {
      auto& p = reinterpret_cast<Pusher&>(rec);
      op.I32(16, p.type), op.Zero(20), op.I32(24, p.xForce), op.I32(28, p.yForce), op.I32(32, p.magnitude);
      op.I32(36, p.radius), op.I32(40, p.x), op.I32(44, p.y), op.I32(48, p.affectee);
      break;
    }
    default: break;
  }
}

}  // namespace sv_layout
