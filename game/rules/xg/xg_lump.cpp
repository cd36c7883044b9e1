// Reading and writing the XG types lump, field by field.
#include "game/rules/xg/xg_lump.h"

#include <cstring>

namespace {

// Converts a set of XG line and sector types to and from a byte stream: a header of two int16
// counts, records each led by a segment byte (1 for a line type, 2 for a sector type), and a 0
// byte at the end. Numbers are little-endian and texts carry their length. XG_ParseTypes drives
// the reader, which remembers its first error and from then on returns zeros without moving, so
// the field lists need no checks of their own. ReadLine and WriteLine, like ReadSector and
// WriteSector, must name the same fields in the same order and width.
class LumpReader {
 public:
  LumpReader(const uint8_t* data, size_t length, XgTypeSet* set) : p_(data), end_(data + length), set_(set) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // Only the first reason is kept, since later failures would merely follow from it.
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }
  // Cannot go below zero, because Need is asked before every move of the position.
  size_t Left() const { return static_cast<size_t>(end_ - p_); }

  uint8_t U8() {
    if (!Need(1)) return 0;
    return *p_++;
  }
  // The cast to int16_t restores the sign: the bytes FF FF give -1 and not 65535.
  int32_t S16() {
    if (!Need(2)) return 0;
    int16_t v = static_cast<int16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    return v;
  }
  int32_t S32() {
    if (!Need(4)) return 0;
    // The top byte is made unsigned before the shift, as a byte of 128 or more would not fit a
    // signed int after moving up 24 places.
    uint32_t v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<uint32_t>(p_[3]) << 24;
    p_ += 4;
    return static_cast<int32_t>(v);
  }
  float F32() {
    uint32_t bits = static_cast<uint32_t>(S32());
    float f;
    // Copies the bit pattern, so the float comes back exactly as it was written.
    memcpy(&f, &bits, 4);
    return f;
  }
  // An int16 length, then that many bytes; length 0 is no text.
  const char* String() {
    int32_t len = S16();
    if (Failed()) return nullptr;
    if (len < 0) {
      Fail("a text has a negative length");
      return nullptr;
    }
    if (len == 0) return nullptr;
    if (!Need(static_cast<size_t>(len))) return nullptr;
    // One byte more than the text and zero-filled, which gives the terminator that the data does
    // not hold.
    std::unique_ptr<char[]> text(new char[len + 1]());
    memcpy(text.get(), p_, len);
    p_ += len;
    // The set owns the text and the types hold plain pointers to it. Growth of the vector moves
    // only the owners, not the characters, so pointers handed out earlier stay valid while the set
    // keeps its texts.
    set_->texts.push_back(std::move(text));
    return set_->texts.back().get();
  }

 private:
  // Compares the size with what is left instead of forming a pointer that might lie past the end.
  bool Need(size_t n) {
    if (Failed()) return false;
    if (Left() < n) {
      Fail("the data ends inside a record");
      return false;
    }
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  XgTypeSet* set_;
  std::string error_;
};

// The order of these lines is the format itself: a field moved, added or resized here without the
// same change in WriteLine shifts everything after it.
void ReadLine(LumpReader& r, XgLineType& t) {
  t.id = r.S16();
  t.flags = r.S32();
  t.flags2 = r.S32();
  t.flags3 = r.S32();
  t.lineClass = r.S16();
  t.actType = r.U8();
  t.actCount = r.S16();
  t.actTime = r.F32();
  t.actTag = r.S32();
  for (int32_t& v : t.aparm) v = r.S32();
  t.tickerStart = r.F32();
  t.tickerEnd = r.F32();
  t.tickerInterval = r.S32();
  t.actSound = r.S16();
  t.deactSound = r.S16();
  t.evChain = r.S16();
  t.actChain = r.S16();
  t.deactChain = r.S16();
  t.wallSection = r.U8();
  t.actTex = r.S16();
  t.deactTex = r.S16();
  t.actMsg = r.String();
  t.deactMsg = r.String();
  t.texMoveAngle = r.F32();
  t.texMoveSpeed = r.F32();
  for (int32_t& v : t.iparm) v = r.S32();
  for (float& v : t.fparm) v = r.F32();
  // An empty entry becomes null, so users of sparm have to expect that.
  for (const char*& s : t.sparm) s = r.String();
}

// The intervals for light, color, floor and ceiling are int16 in the data though held as 32-bit
// values, unlike the counts and chains, which take four bytes.
void ReadSector(LumpReader& r, XgSectorType& t) {
  t.id = r.S16();
  t.flags = r.S32();
  t.actTag = r.S32();
  for (int32_t& v : t.chain) v = r.S32();
  for (int32_t& v : t.chainFlags) v = r.S32();
  for (float& v : t.start) v = r.F32();
  for (float& v : t.end) v = r.F32();
  for (auto& pair : t.interval)
    for (float& v : pair) v = r.F32();
  for (int32_t& v : t.count) v = r.S32();
  t.ambientSound = r.S16();
  for (float& v : t.soundInterval) v = r.F32();
  for (float& v : t.texMoveAngle) v = r.F32();
  for (float& v : t.texMoveSpeed) v = r.F32();
  t.windAngle = r.F32();
  t.windSpeed = r.F32();
  t.verticalWind = r.F32();
  t.gravity = r.F32();
  t.friction = r.F32();
  t.lightFunc = r.String();
  for (int32_t& v : t.lightInterval) v = r.S16();
  for (const char*& s : t.colFunc) s = r.String();
  for (auto& pair : t.colInterval)
    for (int32_t& v : pair) v = r.S16();
  t.floorFunc = r.String();
  t.floorMul = r.F32();
  t.floorOff = r.F32();
  for (int32_t& v : t.floorInterval) v = r.S16();
  t.ceilFunc = r.String();
  t.ceilMul = r.F32();
  t.ceilOff = r.F32();
  for (int32_t& v : t.ceilInterval) v = r.S16();
}

// Appends to the caller's vector and never clears it. The writer holds a reference, so the vector
// has to outlive it.
class LumpWriter {
 public:
  explicit LumpWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  // Keeps only the low 16 bits; a value outside -32768 to 32767 would read back as another number.
  void S16(int32_t v) {
    U8(v);
    U8(static_cast<uint32_t>(v) >> 8);
  }
  void S32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Lowest byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; i++) U8(u >> (8 * i));
  }
  void F32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    S32(static_cast<int32_t>(bits));
  }
  void String(const char* s) {
    // A null text and an empty one are both written as length 0, and both read back as null.
    size_t len = s ? strlen(s) : 0;
    // A greater length would turn negative as an int16, and the reader refuses negative lengths.
    if (len > 32767) len = 32767;
    S16(static_cast<int32_t>(len));
    out_.insert(out_.end(), s, s + len);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Mirrors ReadLine field by field.
void WriteLine(LumpWriter& w, const XgLineType& t) {
  w.S16(t.id);
  w.S32(t.flags);
  w.S32(t.flags2);
  w.S32(t.flags3);
  w.S16(t.lineClass);
  w.U8(t.actType);
  w.S16(t.actCount);
  w.F32(t.actTime);
  w.S32(t.actTag);
  for (int32_t v : t.aparm) w.S32(v);
  w.F32(t.tickerStart);
  w.F32(t.tickerEnd);
  w.S32(t.tickerInterval);
  w.S16(t.actSound);
  w.S16(t.deactSound);
  w.S16(t.evChain);
  w.S16(t.actChain);
  w.S16(t.deactChain);
  w.U8(t.wallSection);
  w.S16(t.actTex);
  w.S16(t.deactTex);
  w.String(t.actMsg);
  w.String(t.deactMsg);
  w.F32(t.texMoveAngle);
  w.F32(t.texMoveSpeed);
  for (int32_t v : t.iparm) w.S32(v);
  for (float v : t.fparm) w.F32(v);
  for (const char* s : t.sparm) w.String(s);
}

void WriteSector(LumpWriter& w, const XgSectorType& t) {
  w.S16(t.id);
  w.S32(t.flags);
  w.S32(t.actTag);
  for (int32_t v : t.chain) w.S32(v);
  for (int32_t v : t.chainFlags) w.S32(v);
  for (float v : t.start) w.F32(v);
  for (float v : t.end) w.F32(v);
  for (const auto& pair : t.interval)
    for (float v : pair) w.F32(v);
  for (int32_t v : t.count) w.S32(v);
  w.S16(t.ambientSound);
  for (float v : t.soundInterval) w.F32(v);
  for (float v : t.texMoveAngle) w.F32(v);
  for (float v : t.texMoveSpeed) w.F32(v);
  w.F32(t.windAngle);
  w.F32(t.windSpeed);
  w.F32(t.verticalWind);
  w.F32(t.gravity);
  w.F32(t.friction);
  w.String(t.lightFunc);
  for (int32_t v : t.lightInterval) w.S16(v);
  for (const char* s : t.colFunc) w.String(s);
  for (const auto& pair : t.colInterval)
    for (int32_t v : pair) w.S16(v);
  w.String(t.floorFunc);
  w.F32(t.floorMul);
  w.F32(t.floorOff);
  for (int32_t v : t.floorInterval) w.S16(v);
  w.String(t.ceilFunc);
  w.F32(t.ceilMul);
  w.F32(t.ceilOff);
  for (int32_t v : t.ceilInterval) w.S16(v);
}

}  // namespace

// Returns 1 with the set filled, or 0 with the set emptied and the reason in error when the caller
// passed one. Earlier contents of the set are lost either way.
int XG_ParseTypes(const uint8_t* data, size_t length, XgTypeSet* out, std::string* error) {
  out->Clear();
  LumpReader r(data, length, out);
  // Reported before the first read so that this message is kept and not the general one about a
  // record.
  if (length < 4) r.Fail("the lump is shorter than its header");
  int32_t numLines = r.S16(), numSectors = r.S16();
  // The counts are checked before memory is taken for them. Negative ones go first, as they would
  // become huge as size_t; then every declared type must have room for its segment byte and
  // smallest record, with one byte more for the end.
  if (r.Failed()) {
  } else if (numLines < 0 || numSectors < 0) {
    r.Fail("the header declares a negative number of types");
  } else if (static_cast<size_t>(numLines) * (1 + XG_LINE_SEGMENT_MIN) +
                 static_cast<size_t>(numSectors) * (1 + XG_SECTOR_SEGMENT_MIN) + 1 >
             r.Left()) {
    r.Fail("the header declares " + std::to_string(numLines) + " line and " + std::to_string(numSectors) +
           " sector types, more than the lump can hold");
  }
  if (!r.Failed()) {
    // Sized once, so the loop below fills existing slots and compares its counters with these
    // sizes.
    out->lines.assign(numLines, XgLineType{});
    out->sectors.assign(numSectors, XgSectorType{});
  }
  int32_t lines = 0, sectors = 0;
  while (!r.Failed()) {
    if (r.Left() == 0) {
      r.Fail("the data has no end byte");
      break;
    }
    uint8_t segment = r.U8();
    // The 0 byte ends the data; whatever follows it is not looked at.
    if (segment == 0) break;
    if (segment == 1) {
      // Tested before the slot is used, which keeps the index inside the vector. Line and sector
      // records may come in any order.
      if (lines == numLines) r.Fail("more line types than the header declares");
      else ReadLine(r, out->lines[lines++]);
    } else if (segment == 2) {
      if (sectors == numSectors) r.Fail("more sector types than the header declares");
      else ReadSector(r, out->sectors[sectors++]);
    } else {
      // An unknown record has no stated length, so it cannot be skipped and reading has to stop.
      r.Fail("bad segment " + std::to_string(segment));
    }
  }
  // The loop has already refused surplus records, so this catches the case of too few, which would
  // leave default types in the set.
  if (!r.Failed() && (lines != numLines || sectors != numSectors))
    r.Fail("the header declares " + std::to_string(numLines) + " line and " + std::to_string(numSectors) +
           " sector types, the data holds " + std::to_string(lines) + " and " + std::to_string(sectors));
  if (r.Failed()) {
    // A failure may come after many good records; clearing keeps a half-read set from being used.
    out->Clear();
    if (error) *error = r.Error();
    return 0;
  }
  return 1;
}

void XG_WriteTypes(std::vector<uint8_t>& out, const std::vector<XgLineType>& lines,
                   const std::vector<XgSectorType>& sectors) {
  LumpWriter w(out);
  // The counts must fit a positive int16, since the parser refuses negative ones.
  w.S16(static_cast<int32_t>(lines.size()));
  w.S16(static_cast<int32_t>(sectors.size()));
  for (const XgLineType& t : lines) {
    w.U8(1);
    WriteLine(w, t);
  }
  for (const XgSectorType& t : sectors) {
    w.U8(2);
    WriteSector(w, t);
  }
  // Needed even when both lists are empty, because the parser treats data without it as an error.
  w.U8(0);
}
