// The QED reader: parses definition texts (files and BW_DEFNS lumps) into a
// definition database.
//
// The reader never reads past the length it is given, so lump texts need no
// terminating NUL. Word tokens longer than QED_TOKEN_MAX characters are cut
// (the rest of the word is dropped, with a message): such a word matches no
// keyword or label.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "kv/zone_tags.h"

namespace {

// Both text limits count characters without the terminating NUL. Longer input is read to its end
// but only the first part is kept.
constexpr int TEXT_MAX = 65535;   // a text entry or a finale script
constexpr int VALUE_MAX = 4095;   // a value of a Values block
constexpr int LABEL_MAX = 255;    // a joined label

// One buffer serves every reader. QED_ReadData empties it at its start, and a failure writes its
// message here before the false result travels up the calls.
char g_error[256];

// The type decides how a value is parsed and how it is written. FT_SCALE spreads one number over
// three floats, and FT_IPARM takes either a number or a quoted text.
enum FieldType { FT_STR, FT_INT, FT_UINT, FT_FLT, FT_BYTE, FT_FLTLIST, FT_BYTELIST, FT_SCALE, FT_IPARM };

// Ties a label to a place in a record. Values are written through a cast pointer at offset, so
// type and size must agree with the real member or neighbouring members get overwritten.
struct Field {
  std::string label;
  FieldType type;
  size_t offset;
  int size;  // room of a text field, or the count of a list
};

using Fields = std::vector<Field>;

// Tells which token ended a label. With LABEL_BRACE the "{" has already been taken, and
// SkipToBrace relies on that so as not to look for a second one.
enum LabelEnd { LABEL_ERROR, LABEL_BLOCK_END, LABEL_EQUALS, LABEL_BRACE };

// Holds the position in one text along with the state carried from block to block. NextToken
// overwrites token on each call, so a caller that still needs the old word must copy it first.
struct Reader {
  DefDatabase* db = nullptr;
  const char* text = nullptr;
  size_t length = 0;
  size_t pos = 0;
  // The position before the latest GetChar, which gives UngetChar exactly one step back.
  size_t prevPos = 0;
  int line = 1;
  int prevLine = 1;
  bool atEnd = false;
  char token[QED_TOKEN_MAX + 1] = {};
  std::string sourceDir;
  // Set by "Copy" or "*" and cleared after the next top-level item.
  bool copyNext = false;
  // Index of the latest finished record of each copyable kind in this text, or -1 before the
  // first. Copying and the "-" fields of models read from it.
  int lastLight = -1, lastModel = -1, lastDetail = -1, lastGen = -1;

  // Gives false so that callers can write return Fail(...). The line reported is the one the
  // reader has reached.
  bool Fail(const char* message) {
    snprintf(g_error, sizeof(g_error), "Line %i: %s", line, message);
    return false;
  }

  // Carriage returns are dropped here, so the code above sees just "\n" at a line end, whichever
  // style the text uses. The old position is saved before they are skipped.
  int GetChar() {
    prevPos = pos;
    prevLine = line;
    while (pos < length && text[pos] == '\r') pos++;
    if (pos >= length) {
      atEnd = true;
      return -1;
    }
    // The cast keeps bytes above 127 positive: 0xFF comes back as 255 and can't be taken for the
    // -1 that marks the end.
    int c = static_cast<unsigned char>(text[pos++]);
    if (c == '\n') line++;
    return c;
  }

  // Takes back only the latest GetChar; a second call in a row changes nothing. The line number is
  // restored too, or a newline read twice would be counted twice.
  void UngetChar() {
    pos = prevPos;
    line = prevLine;
    atEnd = false;
  }

  static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
  static bool IsSpecial(int c) {
    return c == '"' || c == ';' || c == '=' || c == '{' || c == '}' || c == '*';
  }

  // Called with the "#" already taken. A plain comment runs through the end of its line, and one
  // that starts with "#>" can span lines.
  void SkipComment() {
    int c = GetChar();
    if (c == '>') {
      // Runs to the next "<#", across lines.
      int prev = 0;
      while ((c = GetChar()) >= 0) {
        if (prev == '<' && c == '#') return;
        prev = c;
      }
      // A block comment that is never closed swallows the rest of the text without an error.
      return;
    }
    while (c >= 0 && c != '\n') c = GetChar();
  }

  // The next token into `token`; false at the end of the text.
  bool NextToken() {
    int c;
    for (;;) {
      c = GetChar();
      if (c < 0) {
        token[0] = 0;
        return false;
      }
      if (IsSpace(c)) continue;
      // A "#" starts a comment only where a token could start. Inside a word, as in a#b, it is an
      // ordinary character.
      if (c == '#') {
        SkipComment();
        continue;
      }
      break;
    }
    // Each of these characters is a token by itself, so a=b; gives the four tokens a, =, b and ;
    // without any blanks.
    if (IsSpecial(c)) {
      token[0] = static_cast<char>(c);
      token[1] = 0;
      return true;
    }
    int n = 0;
    bool cut = false;
    // An overlong word is still read to its end, so that its tail doesn't turn up as the next
    // token.
    while (c >= 0 && !IsSpace(c) && !IsSpecial(c)) {
      if (n < QED_TOKEN_MAX)
        token[n++] = static_cast<char>(c);
      else
        cut = true;
      c = GetChar();
    }
    // The character that ended the word goes back, since it may be a token of its own: 5; must
    // give 5 and then the semicolon.
    if (c >= 0) UngetChar();
    token[n] = 0;
    if (cut) Con_Log("QED: Line %i: a word longer than %i characters was cut.\n", line, QED_TOKEN_MAX);
    return true;
  }

  // Keywords match whatever their case.
  bool TokenIs(const char* t) const { return strcasecmp(token, t) == 0; }

  // Blanks and comments may stand before the semicolon, because NextToken skips them.
  bool ExpectSemicolon() {
    if (!NextToken() || strcmp(token, ";") != 0) return Fail("Missing semicolon.");
    return true;
  }

  // The characters of a string after its opening double quote, up to `max`
  // of them kept; the rest is read and dropped.
  bool ReadStringBody(std::string& out, size_t max) {
    out.clear();
    for (;;) {
      int c = GetChar();
      if (c < 0) return false;
      if (c == '"') return true;
      if (c == '\\') {
        int e = GetChar();
        if (e < 0) return false;
        if (e == '"' || e == '\\') {
          if (out.size() < max) out += static_cast<char>(e);
          continue;
        }
        if (out.size() < max) out += '\\';
        UngetChar();
        continue;
      }
      // The newline and the blanks that follow it are dropped, empty lines included: "ab", a line
      // break and "  cd" give "abcd". A blank wanted between the parts has to stand before the
      // line break.
      if (c == '\n') {
        // A string continued on the next line joins without a blank.
        while ((c = GetChar()) >= 0 && IsSpace(c)) {
        }
        if (c < 0) return false;
        // The first character that isn't blank goes back to the main loop, since it may be the
        // closing quote or a backslash.
        UngetChar();
        continue;
      }
      if (out.size() < max) out += static_cast<char>(c);
    }
  }

  // NextToken returns the opening quote as a token of its own, and the body is then read character
  // by character so that blanks and "#" survive.
  bool ReadString(std::string& out, size_t max) {
    if (!NextToken() || strcmp(token, "\"") != 0 || !ReadStringBody(out, max))
      return Fail("Syntax error in string value.");
    return true;
  }

  // size is the whole field including the NUL, so at most size - 1 characters are kept and the
  // copy always ends inside the field. A longer text is cut without a message.
  bool ReadStringField(char* dest, int size) {
    std::string s;
    if (!ReadString(s, static_cast<size_t>(size - 1))) return false;
    memcpy(dest, s.c_str(), s.size() + 1);
    return true;
  }

  // Leaves the number's text in token for the caller to convert. A semicolon at this point means
  // the value was left out.
  bool ReadNumberToken(const char* missing) {
    if (!NextToken()) return Fail("Unexpected end of file.");
    if (strcmp(token, ";") == 0) return Fail(missing);
    return true;
  }

  // Base 0 accepts decimal, hex and octal: 0x10 gives 16 and 010 gives 8. A word that doesn't
  // start with a number gives 0 and no error.
  bool ReadInt(int32_t* out, bool isUnsigned) {
    if (!ReadNumberToken("Missing integer value.")) return false;
    // strtoul lets a value such as 0x80000000 keep its top bit even where long has 32 bits; strtol
    // would stop at 0x7fffffff there.
    if (isUnsigned)
      *out = static_cast<int32_t>(strtoul(token, nullptr, 0));
    else
      *out = static_cast<int32_t>(strtol(token, nullptr, 0));
    return true;
  }

  bool ReadFloat(float* out) {
    if (!ReadNumberToken("Missing float value.")) return false;
    *out = strtof(token, nullptr);
    return true;
  }

  // Moves past the "{" of a list or nested block unless the label ended on it.
  bool SkipToBrace(LabelEnd end) {
    // In "Color { 1 0 0 }" ReadLabel has already taken the brace. In "Color = { 1 0 0 }" it
    // stopped at "=", so the brace is still to come.
    if (end == LABEL_BRACE) return true;
    while (NextToken())
      if (strcmp(token, "{") == 0) return true;
    return Fail("Unexpected end of file.");
  }

  // A list may be shorter than count, and the entries it doesn't reach keep their values: { 1 2 }
  // for three floats leaves the third alone, which may come from a copied record. When count
  // numbers were read, one more token is taken as the closing brace.
  bool ReadFloatList(float* out, int count, LabelEnd end) {
    if (!SkipToBrace(end)) return false;
    for (int i = 0; i < count; i++) {
      if (!NextToken()) return Fail("Unexpected end of file.");
      if (strcmp(token, "}") == 0) return true;
      out[i] = strtof(token, nullptr);
    }
    if (!NextToken()) return Fail("Unexpected end of file.");  // normally "}"
    return true;
  }

  // Unlike the float list, this reads on to the "}" and drops bytes beyond count. Numbers are cut
  // to eight bits, so 256 is stored as 0.
  bool ReadByteList(uint8_t* out, int count, LabelEnd end) {
    if (!SkipToBrace(end)) return false;
    for (int i = 0;; i++) {
      if (!NextToken()) return Fail("Unexpected end of file.");
      if (strcmp(token, "}") == 0) return true;
      if (i < count) out[i] = static_cast<uint8_t>(strtol(token, nullptr, 0));
    }
  }

  // The words of a label up to "=" or "{", joined with single blanks.
  LabelEnd ReadLabel(std::string& label, bool valuesBlock) {
    label.clear();
    for (;;) {
      if (!NextToken()) {
        Fail("Unexpected end of file.");
        return LABEL_ERROR;
      }
      if (strcmp(token, "=") == 0) return LABEL_EQUALS;
      if (strcmp(token, "{") == 0) return LABEL_BRACE;
      // A "}" closes the block only where a label would start. After a word it is an error, since
      // that label has no value.
      if (strcmp(token, "}") == 0 && label.empty()) return LABEL_BLOCK_END;
      if (strcmp(token, ";") == 0 || strcmp(token, "}") == 0 || strcmp(token, "\"") == 0) {
        // valuesBlock changes nothing but the wording of this message.
        Fail(valuesBlock && !label.empty() ? "Illegal token." : "Label without value.");
        return LABEL_ERROR;
      }
      if (label.size() < LABEL_MAX) {
        if (!label.empty()) label += ' ';
        // The room is worked out after the blank has been added. With 254 characters the blank
        // makes 255 and the room is 0, so the subtraction can't wrap below zero.
        label.append(token, std::min(strlen(token), LABEL_MAX - label.size()));
      }
    }
  }

  // Writes one value into the record and then asks for the semicolon that ends each field. Parts
  // of a list stored before an error stay in the record.
  bool ReadFieldValue(void* record, const Field& f, LabelEnd end) {
    char* at = static_cast<char*>(record) + f.offset;
    switch (f.type) {
      case FT_STR:
        if (!ReadStringField(at, f.size)) return false;
        break;
      case FT_INT:
      case FT_UINT:
        if (!ReadInt(reinterpret_cast<int32_t*>(at), f.type == FT_UINT)) return false;
        break;
      case FT_BYTE: {
        // The number goes through a full int, because the target is a single byte and ReadInt
        // stores four. Only the low eight bits are kept, so 300 becomes 44.
        int32_t v;
        if (!ReadInt(&v, false)) return false;
        *reinterpret_cast<uint8_t*>(at) = static_cast<uint8_t>(v);
        break;
      }
      case FT_FLT:
        if (!ReadFloat(reinterpret_cast<float*>(at))) return false;
        break;
      case FT_SCALE: {
        float v;
        if (!ReadFloat(&v)) return false;
        // "Scale = 2" sets all three axes to 2.
        for (int i = 0; i < 3; i++) reinterpret_cast<float*>(at)[i] = v;
        break;
      }
      case FT_FLTLIST:
        if (!ReadFloatList(reinterpret_cast<float*>(at), f.size, end)) return false;
        break;
      case FT_BYTELIST:
        if (!ReadByteList(reinterpret_cast<uint8_t*>(at), f.size, end)) return false;
        break;
      case FT_IPARM: {
        // A quoted text goes to the text form, a number to the number form.
        if (!NextToken()) return Fail("Unexpected end of file.");
        if (strcmp(token, "\"") == 0) {
          std::string s;
          // Each text form has 64 bytes, 63 characters and the NUL. f.size is the parameter's
          // number here, so the text of Ip4 starts 4 * 64 = 256 bytes into iparmStr.
          if (!ReadStringBody(s, 63)) return Fail("Syntax error in string value.");
          char* textForm = static_cast<char*>(record) + offsetof(LineTypeDef, iparmStr) + f.size * 64;
          memcpy(textForm, s.c_str(), s.size() + 1);
        } else {
          if (strcmp(token, ";") == 0) return Fail("Missing integer value.");
          *reinterpret_cast<int32_t*>(at) = static_cast<int32_t>(strtol(token, nullptr, 0));
        }
        break;
      }
    }
    return ExpectSemicolon();
  }

  // The whole label has to match, apart from case, so "Scale" and "Scale XYZ" are never confused.
  // Several labels may lead to the same member.
  static const Field* FindField(const Fields& fields, const std::string& label) {
    for (const Field& f : fields)
      if (strcasecmp(f.label.c_str(), label.c_str()) == 0) return &f;
    return nullptr;
  }

  // Nested blocks: called with each label first; returns 1 when it took the
  // label, 0 when not, -1 after an error.
  using Nested = int (*)(Reader& r, const std::string& label, LabelEnd end, void* ctx);

  // Reads labels up to the "}" that closes the block.
  bool ReadFields(const Fields& fields, void* (*recordOf)(void* ctx), void* ctx, Nested nested) {
    std::string label;
    for (;;) {
      LabelEnd end = ReadLabel(label, false);
      if (end == LABEL_ERROR) return false;
      if (end == LABEL_BLOCK_END) return true;
      // The nested handler sees the label before the field table does. When it takes one it has
      // also read the value and the closing semicolon, so the loop goes straight to the next
      // label.
      if (nested) {
        int taken = nested(*this, label, end, ctx);
        if (taken < 0) return false;
        if (taken) continue;
      }
      const Field* f = FindField(fields, label);
      if (!f) return Fail("Unknown label.");
      // recordOf is asked again for each field rather than once per block, so no address is kept
      // from one label to the next.
      if (!ReadFieldValue(recordOf(ctx), *f, end)) return false;
    }
  }

  // A nested block: "{" fields "}" ";".
  bool ReadNestedBlock(const Fields& fields, void* record, LabelEnd end) {
    if (!SkipToBrace(end)) return false;
    // The inner record is addressed directly through the pointer given, which is sound as long as
    // nothing is added to its array while its fields are read. Passing no handler keeps nesting to
    // one level.
    if (!ReadFields(fields, [](void* c) { return c; }, record, nullptr)) return false;
    return ExpectSemicolon();
  }

  // Used after a block keyword, where there is no label end to look at. Words between the keyword
  // and the "{" are dropped.
  bool SkipToBlockStart() {
    while (NextToken())
      if (strcmp(token, "{") == 0) return true;
    return Fail("Unexpected end of file.");
  }
};

// ---- Field tables ----

#define F_STR(label, T, m) Field{label, FT_STR, offsetof(T, m), static_cast<int>(sizeof(T::m))}
// Number fields leave size at 0, since only texts, lists and the Ip parameters use it.
#define F_INT(label, T, m) Field{label, FT_INT, offsetof(T, m), 0}
#define F_FLT(label, T, m) Field{label, FT_FLT, offsetof(T, m), 0}
// For a part of a member. add is in bytes, not elements, so the third float of an array needs 8.
#define F_AT(label, type, T, m, add, size) Field{label, type, offsetof(T, m) + (add), size}

// The record here is the database itself. Like the other tables, this one is built at the first
// call and shared by later ones.
const Fields& HeaderFields() {
  static const Fields f = {
      F_INT("Version", DefDatabase, version),
      F_STR("Thing prefix", DefDatabase, thingPrefix),
      F_STR("State prefix", DefDatabase, statePrefix),
      F_STR("Sprite prefix", DefDatabase, spritePrefix),
      F_STR("Model path", DefDatabase, modelPath),
      F_STR("Common model flags", DefDatabase, modelFlags),
      F_FLT("Default model scale", DefDatabase, modelScale),
      F_FLT("Default model offset", DefDatabase, modelOffset),
      F_STR("Sfx prefix", DefDatabase, sfxPrefix),
      F_STR("Mus prefix", DefDatabase, musPrefix),
      F_STR("Text prefix", DefDatabase, textPrefix),
  };
  return f;
}

// Value is read as unsigned so that a flag in bit 31 can be written as a plain number.
const Fields& FlagFields() {
  static const Fields f = {F_STR("ID", FlagDef, id), Field{"Value", FT_UINT, offsetof(FlagDef, value), 0}};
  return f;
}

const Fields& ThingFields() {
  static const Fields f = [] {
    Fields v = {
        F_STR("ID", ThingDef, id), F_INT("VornEd number", ThingDef, vornEdNum), F_STR("Name", ThingDef, name),
        F_STR("Spawn state", ThingDef, spawnState), F_STR("See state", ThingDef, seeState),
        F_STR("Pain state", ThingDef, painState), F_STR("Melee state", ThingDef, meleeState),
        F_STR("Missile state", ThingDef, missileState), F_STR("Crash state", ThingDef, crashState),
        F_STR("Death state", ThingDef, deathState), F_STR("Xdeath state", ThingDef, xdeathState),
        F_STR("Raise state", ThingDef, raiseState), F_STR("See sound", ThingDef, seeSound),
        F_STR("Attack sound", ThingDef, attackSound), F_STR("Pain sound", ThingDef, painSound),
        F_STR("Death sound", ThingDef, deathSound), F_STR("Active sound", ThingDef, activeSound),
        F_INT("Reaction time", ThingDef, reactionTime), F_INT("Pain chance", ThingDef, painChance),
        F_INT("Spawn health", ThingDef, spawnHealth), F_FLT("Speed", ThingDef, speed),
        F_FLT("Radius", ThingDef, radius), F_FLT("Height", ThingDef, height), F_INT("Mass", ThingDef, mass),
        F_INT("Damage", ThingDef, damage), F_STR("Flags", ThingDef, flags), F_STR("Flags2", ThingDef, flags2),
        F_STR("Flags3", ThingDef, flags3),
    };
    // Labels count from 1 and the array from 0: Misc1 is at byte 0 and Misc4 at byte 12.
    for (int i = 0; i < 4; i++) v.push_back(F_AT("Misc" + std::to_string(i + 1), FT_INT, ThingDef, misc, 4 * i, 0));
    return v;
  }();
  return f;
}

const Fields& StateFields() {
  static const Fields f = [] {
    Fields v = {F_STR("ID", StateDef, id), F_STR("Sprite", StateDef, sprite), F_STR("Flags", StateDef, flags),
                F_INT("Frame", StateDef, frame), F_INT("Tics", StateDef, tics), F_STR("Action", StateDef, action),
                F_STR("Next state", StateDef, nextState)};
    for (int i = 0; i < 3; i++) v.push_back(F_AT("Misc" + std::to_string(i + 1), FT_INT, StateDef, misc, 4 * i, 0));
    return v;
  }();
  return f;
}

const Fields& SpriteFields() {
  static const Fields f = {F_STR("ID", SpriteDef, id)};
  return f;
}

// Red, Green and Blue write the same three floats as Color, so whichever comes later in the block
// wins.
const Fields& LightFields() {
  static const Fields f = {
      F_STR("State", LightDef, state), F_FLT("X Offset", LightDef, xOffset), F_FLT("Y Offset", LightDef, yOffset),
      F_FLT("Size", LightDef, size), F_AT("Red", FT_FLT, LightDef, color, 0, 0),
      F_AT("Green", FT_FLT, LightDef, color, 4, 0), F_AT("Blue", FT_FLT, LightDef, color, 8, 0),
      F_AT("Color", FT_FLTLIST, LightDef, color, 0, 3), F_STR("Flags", LightDef, flags),
  };
  return f;
}

// Scale sets three axes where Scale XYZ sets them one by one. Offset writes at byte 4, so it
// changes only the second number of Offset XYZ.
const Fields& ModelFields() {
  static const Fields f = {
      F_STR("State", ModelDef, state), F_INT("Off", ModelDef, off), F_STR("Sprite", ModelDef, sprite),
      F_INT("Sprite frame", ModelDef, spriteFrame), F_STR("Group", ModelDef, group),
      F_INT("Selector", ModelDef, selector), F_STR("Flags", ModelDef, flags), F_FLT("Inter", ModelDef, interMark),
      F_AT("Interpolate", FT_FLTLIST, ModelDef, interRange, 0, 2), F_INT("Skin tics", ModelDef, skinTics),
      F_AT("Scale XYZ", FT_FLTLIST, ModelDef, scale, 0, 3), F_AT("Scale", FT_SCALE, ModelDef, scale, 0, 0),
      F_FLT("Resize", ModelDef, resize), F_AT("Offset XYZ", FT_FLTLIST, ModelDef, offset, 0, 3),
      F_AT("Offset", FT_FLT, ModelDef, offset, 4, 0), F_FLT("Shadow radius", ModelDef, shadowRadius),
  };
  return f;
}

// Selskin mask and Selskin shift are the two bytes of selSkinBits, hence the byte type; a
// four-byte write would run into what follows.
const Fields& SubModelFields() {
  static const Fields f = {
      F_STR("File", SubModelDef, filename), F_STR("Frame", SubModelDef, frame),
      F_INT("Frame range", SubModelDef, frameRange), F_STR("Flags", SubModelDef, flags),
      F_INT("Skin", SubModelDef, skin), F_INT("Skin range", SubModelDef, skinRange),
      F_AT("Offset XYZ", FT_FLTLIST, SubModelDef, offset, 0, 3), F_FLT("Transparent", SubModelDef, alpha),
      F_FLT("Parm", SubModelDef, parm), F_AT("Selskin mask", FT_BYTE, SubModelDef, selSkinBits, 0, 0),
      F_AT("Selskin shift", FT_BYTE, SubModelDef, selSkinBits, 1, 0),
      F_AT("Selskins", FT_BYTELIST, SubModelDef, selSkins, 0, 8), F_STR("Shiny skin", SubModelDef, shinySkin),
      F_FLT("Shiny", SubModelDef, shiny), F_AT("Shiny color", FT_FLTLIST, SubModelDef, shinyColor, 0, 3),
  };
  return f;
}

// Ext, File and File name are three labels for one member.
const Fields& SoundFields() {
  static const Fields f = {
      F_STR("ID", SoundDef, id), F_STR("Lump", SoundDef, lumpName), F_STR("Name", SoundDef, name),
      F_STR("Link", SoundDef, link), F_INT("Link pitch", SoundDef, linkPitch),
      F_INT("Link volume", SoundDef, linkVolume), F_INT("Priority", SoundDef, priority),
      F_INT("Max channels", SoundDef, channels), F_INT("Group", SoundDef, group), F_STR("Flags", SoundDef, flags),
      F_STR("Ext", SoundDef, ext), F_STR("File", SoundDef, ext), F_STR("File name", SoundDef, ext),
  };
  return f;
}

const Fields& MusicFields() {
  static const Fields f = {
      F_STR("ID", MusicDef, id), F_STR("Lump", MusicDef, lumpName), F_STR("File name", MusicDef, ext),
      F_STR("File", MusicDef, ext), F_STR("Ext", MusicDef, ext), F_INT("CD track", MusicDef, cdTrack),
  };
  return f;
}

const Fields& MapFields() {
  static const Fields f = {
      F_STR("ID", MapInfoDef, id), F_STR("Name", MapInfoDef, name), F_STR("Author", MapInfoDef, author),
      F_STR("Flags", MapInfoDef, flags), F_STR("Music", MapInfoDef, music), F_FLT("Par time", MapInfoDef, parTime),
      F_AT("Fog color R", FT_FLT, MapInfoDef, fogColor, 0, 0), F_AT("Fog color G", FT_FLT, MapInfoDef, fogColor, 4, 0),
      F_AT("Fog color B", FT_FLT, MapInfoDef, fogColor, 8, 0), F_FLT("Fog start", MapInfoDef, fogStart),
      F_FLT("Fog end", MapInfoDef, fogEnd), F_FLT("Fog density", MapInfoDef, fogDensity),
      F_FLT("Ambient light", MapInfoDef, ambient), F_FLT("Gravity", MapInfoDef, gravity),
      F_FLT("Sky height", MapInfoDef, skyHeight), F_FLT("Horizon offset", MapInfoDef, horizonOffset),
  };
  return f;
}

const Fields& SkyLayerFields() {
  static const Fields f = {
      F_STR("Flags", SkyLayerDef, flags), F_STR("Texture", SkyLayerDef, texture),
      F_FLT("Offset", SkyLayerDef, offset), F_FLT("Color limit", SkyLayerDef, colorLimit),
  };
  return f;
}

const Fields& TextFields() {
  static const Fields f = {F_STR("ID", TextEntryDef, id)};
  return f;
}

const Fields& TextureEnvFields() {
  static const Fields f = {F_STR("ID", TextureEnvDef, id)};
  return f;
}

// The record is a bare array of 32 characters, not a struct, so the offset is 0. The 32 must equal
// the entry size TextureNested uses when it grows the list.
const Fields& TextureNameFields() {
  static const Fields f = {Field{"ID", FT_STR, 0, 32}};
  return f;
}

const Fields& DetailFields() {
  static const Fields f = {
      F_STR("Wall", DetailDef, wall), F_STR("Flat", DetailDef, flat), F_STR("Lump", DetailDef, detailLump),
      F_FLT("Scale", DetailDef, scale), F_FLT("Strength", DetailDef, strength),
      F_FLT("Distance", DetailDef, maxDist),
  };
  return f;
}

const Fields& GeneratorFields() {
  static const Fields f = {
      F_STR("State", GeneratorDef, state), F_STR("Flat", GeneratorDef, flat), F_STR("Mobj", GeneratorDef, type),
      F_STR("Alt mobj", GeneratorDef, type2), F_STR("Damage mobj", GeneratorDef, damage),
      F_STR("Map", GeneratorDef, map), F_STR("Flags", GeneratorDef, flags), F_FLT("Speed", GeneratorDef, speed),
      F_FLT("Speed Rnd", GeneratorDef, speedVariance), F_AT("Vector", FT_FLTLIST, GeneratorDef, vector, 0, 3),
      F_FLT("Vector Rnd", GeneratorDef, vectorVariance), F_AT("Center", FT_FLTLIST, GeneratorDef, center, 0, 3),
      F_FLT("Min spawn radius", GeneratorDef, minSpawnRadius), F_FLT("Spawn radius", GeneratorDef, spawnRadius),
      F_FLT("Distance", GeneratorDef, maxDist), F_INT("Spawn age", GeneratorDef, spawnAge),
      F_INT("Max age", GeneratorDef, maxAge), F_INT("Particles", GeneratorDef, particles),
      F_FLT("Spawn rate", GeneratorDef, spawnRate), F_FLT("Spawn Rnd", GeneratorDef, spawnRateVariance),
      F_INT("Presim", GeneratorDef, presim), F_INT("Alt start", GeneratorDef, altStart),
      F_FLT("Alt Rnd", GeneratorDef, altVariance), F_FLT("Force", GeneratorDef, force),
      F_FLT("Force radius", GeneratorDef, forceRadius),
      F_AT("Force axis", FT_FLTLIST, GeneratorDef, forceAxis, 0, 3),
      F_AT("Force origin", FT_FLTLIST, GeneratorDef, forceOrigin, 0, 3),
  };
  return f;
}

const Fields& StageFields() {
  static const Fields f = {
      F_STR("Type", GenStageDef, type), F_INT("Tics", GenStageDef, tics), F_FLT("Rnd", GenStageDef, variance),
      F_FLT("Radius rnd", GenStageDef, radiusVariance), F_AT("Color", FT_FLTLIST, GenStageDef, color, 0, 4),
      F_FLT("Radius", GenStageDef, radius), F_STR("Flags", GenStageDef, flags),
      F_FLT("Bounce", GenStageDef, bounce), F_FLT("Resistance", GenStageDef, resistance),
      F_FLT("Gravity", GenStageDef, gravity),
  };
  return f;
}

const Fields& FinaleFields() {
  static const Fields f = {F_STR("Before", FinaleDef, before), F_STR("After", FinaleDef, after),
                           F_INT("Game", FinaleDef, game)};
  return f;
}

// Many parameters have two labels for one member, such as Ap0 and Health above. Ap4, Ap6 and Ap9
// are texts because Def_ConvertLineType resolves them to flags and a thing number.
const Fields& LineFields() {
  static const Fields f = [] {
    using T = LineTypeDef;
    Fields v = {
        F_INT("ID", T, id), F_STR("Comment", T, comment), F_STR("Flags", T, flags), F_STR("Flags2", T, flags2),
        F_STR("Flags3", T, flags3), F_STR("Class", T, lineClass), F_STR("Type", T, actType),
        F_INT("Count", T, actCount), F_FLT("Time", T, actTime), F_INT("Act tag", T, actTag),
        F_INT("Ap0", T, aparm0), F_INT("Health above", T, aparm0), F_INT("Ap1", T, aparm1),
        F_INT("Health below", T, aparm1), F_INT("Ap2", T, aparm2), F_INT("Power above", T, aparm2),
        F_INT("Ap3", T, aparm3), F_INT("Power below", T, aparm3), F_INT("Ap5", T, aparm5),
        F_INT("Line act lrefd", T, aparm5), F_INT("Ap7", T, aparm7), F_INT("Line inact lrefd", T, aparm7),
        F_INT("Ap8", T, aparm8), F_INT("Color", T, aparm8), F_STR("Ap4", T, aparm4),
        F_STR("Line act lref", T, aparm4), F_STR("Ap6", T, aparm6), F_STR("Line inact lref", T, aparm6),
        F_STR("Ap9", T, aparm9), F_STR("Thing type", T, aparm9), F_FLT("Ticker start time", T, tickerStart),
        F_FLT("Ticker end time", T, tickerEnd), F_INT("Ticker tics", T, tickerInterval),
        F_STR("Act sound", T, actSound), F_STR("Deact sound", T, deactSound), F_INT("Event chain", T, evChain),
        F_INT("Act chain", T, actChain), F_INT("Deact chain", T, deactChain),
        F_STR("Wall section", T, wallSection), F_STR("Act texture", T, actTex),
        F_STR("Deact texture", T, deactTex), F_STR("Act message", T, actMsg), F_STR("Deact message", T, deactMsg),
        F_FLT("Texmove angle", T, texMoveAngle), F_FLT("Texmove speed", T, texMoveSpeed),
    };
    for (int i = 0; i < 20; i++) {
      // size carries the parameter's number, for its text form.
      v.push_back(F_AT("Ip" + std::to_string(i), FT_IPARM, T, iparm, 4 * i, i));
      v.push_back(F_AT("Fp" + std::to_string(i), FT_FLT, T, fparm, 4 * i, 0));
    }
    // Each text parameter takes 128 bytes, so Sp2 starts at byte 256 of sparm.
    for (int i = 0; i < 5; i++) v.push_back(F_AT("Sp" + std::to_string(i), FT_STR, T, sparm, 128 * i, 128));
    return v;
  }();
  return f;
}

const Fields& SectorFields() {
  static const Fields f = [] {
    using T = SectorTypeDef;
    Fields v = {F_INT("ID", T, id), F_STR("Comment", T, comment), F_STR("Flags", T, flags),
                F_INT("Act tag", T, actTag)};
    // The order gives the array index: "Ceiling chain start time" goes to start[1]. Renaming an
    // entry changes the labels that texts must use.
    const char* chains[4] = {"Floor", "Ceiling", "Inside", "Ticker"};
    for (int i = 0; i < 4; i++) {
      std::string c = std::string(chains[i]) + " chain";
      v.push_back(F_AT(c, FT_INT, T, chain, 4 * i, 0));
      v.push_back(F_AT(c + " flags", FT_STR, T, chainFlags, DEF_FLAGS_TEXT * i, DEF_FLAGS_TEXT));
      v.push_back(F_AT(c + " start time", FT_FLT, T, start, 4 * i, 0));
      v.push_back(F_AT(c + " end time", FT_FLT, T, end, 4 * i, 0));
      // The intervals are pairs of floats, eight bytes a chain, with the minimum first. For
      // Ceiling the minimum is at byte 8 and the maximum at byte 12.
      v.push_back(F_AT(c + " min interval", FT_FLT, T, interval, 8 * i, 0));
      v.push_back(F_AT(c + " max interval", FT_FLT, T, interval, 8 * i + 4, 0));
      v.push_back(F_AT(c + " count", FT_INT, T, count, 4 * i, 0));
    }
    Fields rest = {
        F_STR("Ambient sound", T, ambientSound), F_AT("Ambient min interval", FT_FLT, T, soundInterval, 0, 0),
        F_AT("Ambient max interval", FT_FLT, T, soundInterval, 4, 0),
        F_AT("Floor texmove angle", FT_FLT, T, texMoveAngle, 0, 0),
        F_AT("Ceiling texmove angle", FT_FLT, T, texMoveAngle, 4, 0),
        F_AT("Floor texmove speed", FT_FLT, T, texMoveSpeed, 0, 0),
        F_AT("Ceiling texmove speed", FT_FLT, T, texMoveSpeed, 4, 0), F_FLT("Wind angle", T, windAngle),
        F_FLT("Wind speed", T, windSpeed), F_FLT("Vertical wind", T, verticalWind), F_FLT("Gravity", T, gravity),
        F_FLT("Friction", T, friction), F_STR("Light fn", T, lightFunc),
        F_AT("Light fn min tics", FT_INT, T, lightInterval, 0, 0),
        F_AT("Light fn max tics", FT_INT, T, lightInterval, 4, 0), F_STR("Floor fn", T, floorFunc),
        F_FLT("Floor fn scale", T, floorMul), F_FLT("Floor fn offset", T, floorOff),
        F_AT("Floor fn min tics", FT_INT, T, floorInterval, 0, 0),
        F_AT("Floor fn max tics", FT_INT, T, floorInterval, 4, 0), F_STR("Ceiling fn", T, ceilFunc),
        F_FLT("Ceiling fn scale", T, ceilMul), F_FLT("Ceiling fn offset", T, ceilOff),
        F_AT("Ceiling fn min tics", FT_INT, T, ceilInterval, 0, 0),
        F_AT("Ceiling fn max tics", FT_INT, T, ceilInterval, 4, 0),
    };
    v.insert(v.end(), rest.begin(), rest.end());
    const char* colors[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; i++) {
      std::string c = std::string(colors[i]) + " fn";
      // Each colour function has 256 bytes, so Green starts at byte 256. The tics below are pairs
      // of ints, laid out like the chain intervals.
      v.push_back(F_AT(c, FT_STR, T, colFunc, 256 * i, 256));
      v.push_back(F_AT(c + " min tics", FT_INT, T, colInterval, 8 * i, 0));
      v.push_back(F_AT(c + " max tics", FT_INT, T, colInterval, 8 * i + 4, 0));
    }
    return v;
  }();
  return f;
}

#undef F_STR
#undef F_INT
#undef F_FLT
#undef F_AT

// ---- Blocks ----

// The context of a block: the kind and index of its record, re-found at each
// use because nested adds may move the arrays.
struct BlockCtx {
  Reader* r;
  DefKind kind;
  int index;
  // The number of Sub or Stage blocks met so far in this block. It starts at 0 in a copied record
  // too, so the first one written changes the first copied one instead of adding to the list.
  int subCount;
};

// T has to be the record type of kind, which nothing here checks. The pointer holds only until a
// record of that kind is added.
template <typename T>
T* RecordAt(DefDatabase* db, DefKind kind, int index) {
  return static_cast<T*>(*QED_KindArray(db, kind)) + index;
}

// The sizes are indexed by DefKind and must stand in its order. BlockRecord steps through the
// arrays with them, so a misplaced entry would make it address the wrong bytes.
size_t RecordSize(DefKind kind) {
  static const size_t sizes[DEFK_COUNT] = {
      sizeof(IncludeDef),   sizeof(FlagDef),     sizeof(ThingDef),  sizeof(StateDef),     sizeof(SpriteDef),
      sizeof(LightDef),     sizeof(ModelDef),    sizeof(SoundDef),  sizeof(MusicDef),     sizeof(MapInfoDef),
      sizeof(TextEntryDef), sizeof(TextureEnvDef), sizeof(ValueDef), sizeof(DetailDef),   sizeof(GeneratorDef),
      sizeof(FinaleDef),    sizeof(LineTypeDef), sizeof(SectorTypeDef)};
  return sizes[kind];
}

// Has the shape ReadFields wants for recordOf. The array pointer is read afresh on each call, and
// the step is in bytes because the record's type isn't known here.
void* BlockRecord(void* c) {
  BlockCtx* ctx = static_cast<BlockCtx*>(c);
  return static_cast<char*>(*QED_KindArray(ctx->r->db, ctx->kind)) + RecordSize(ctx->kind) * ctx->index;
}

// Nested blocks give 1 when they took the label, 0 when not, -1 after an error.
int NestedError(Reader& r, const char* message) {
  r.Fail(message);
  return -1;
}

int MapNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  // Layers are numbered from 1 in the text and from 0 in the array; -1 means the label isn't a sky
  // layer and goes on to the field table.
  int layer = strcasecmp(label.c_str(), "Sky Layer 1") == 0 ? 0 : strcasecmp(label.c_str(), "Sky Layer 2") == 0 ? 1 : -1;
  if (layer < 0) return 0;
  MapInfoDef* m = static_cast<MapInfoDef*>(BlockRecord(c));
  return r.ReadNestedBlock(SkyLayerFields(), &m->skyLayers[layer], end) ? 1 : -1;
}

// Md2 and Sub mean the same and share one count.
int ModelNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  if (strcasecmp(label.c_str(), "Md2") != 0 && strcasecmp(label.c_str(), "Sub") != 0) return 0;
  BlockCtx* ctx = static_cast<BlockCtx*>(c);
  ModelDef* m = static_cast<ModelDef*>(BlockRecord(c));
  // A fifth submodel goes to Con_FatalError, whereas one generator stage too many only fails the
  // read.
  if (ctx->subCount >= 4) Con_FatalError("QED_ReadData: Too many submodels (%s).\n", m->state);
  return r.ReadNestedBlock(SubModelFields(), &m->sub[ctx->subCount++], end) ? 1 : -1;
}

int GeneratorNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  if (strcasecmp(label.c_str(), "Stage") != 0) return 0;
  BlockCtx* ctx = static_cast<BlockCtx*>(c);
  if (ctx->subCount >= 16) return NestedError(r, "Too many generator stages.");
  GeneratorDef* g = static_cast<GeneratorDef*>(BlockRecord(c));
  // The count goes up before the stage is read, so an empty stage block still uses up a slot.
  return r.ReadNestedBlock(StageFields(), &g->stages[ctx->subCount++], end) ? 1 : -1;
}

int TextureNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  if (strcasecmp(label.c_str(), "Texture") != 0) return 0;
  TextureEnvDef* t = static_cast<TextureEnvDef*>(BlockRecord(c));
  // Grows the list by one entry of 32 bytes and then reads into the last one. The list belongs to
  // this texture record, so growing it doesn't move t.
  QED_ArrayAddOne(reinterpret_cast<void**>(&t->textures), &t->count, 32);
  return r.ReadNestedBlock(TextureNameFields(), t->textures[t->count - 1], end) ? 1 : -1;
}

int TextNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  if (strcasecmp(label.c_str(), "Text") != 0) return 0;
  (void)end;
  std::string s;
  // The text is read directly as a quoted string, since the "=" has already ended the label.
  if (!r.NextToken() || strcmp(r.token, "\"") != 0 || !r.ReadStringBody(s, TEXT_MAX))
    return NestedError(r, "Syntax error in text value.");
  TextEntryDef* t = static_cast<TextEntryDef*>(BlockRecord(c));
  // A second Text in the same block replaces the first, which has to be freed or it would leak.
  free(t->text);
  t->text = strdup(s.c_str());
  return r.ExpectSemicolon() ? 1 : -1;
}

// Rebuilds the script from its tokens with single blanks between them, which drops comments and
// line breaks. The record is looked up only after the whole script has been read.
int FinaleNested(Reader& r, const std::string& label, LabelEnd end, void* c) {
  if (strcasecmp(label.c_str(), "Script") != 0) return 0;
  if (!r.SkipToBrace(end)) return -1;
  std::string script;
  // Cuts the script at TEXT_MAX. The blank is added only while there is room, and the word then
  // gets whatever is left, which may be nothing.
  auto append = [&script](const std::string& word) {
    if (!script.empty() && script.size() < TEXT_MAX) script += ' ';
    script.append(word, 0, TEXT_MAX - std::min<size_t>(script.size(), TEXT_MAX));
  };
  int depth = 1;
  for (;;) {
    if (!r.NextToken()) return NestedError(r, "Unexpected end of file.");
    // Only the brace that brings depth back to 0 ends the script. Inner braces are kept as words,
    // so { a { b } } gives "a { b }".
    if (strcmp(r.token, "}") == 0 && --depth == 0) break;
    if (strcmp(r.token, "{") == 0) depth++;
    if (strcmp(r.token, ";") == 0) continue;
    if (strcmp(r.token, "\"") == 0) {
      std::string s;
      if (!r.ReadStringBody(s, TEXT_MAX)) return NestedError(r, "Syntax error in string value.");
      // Reading the string removed its quotes and escapes, so they are put back here, with an
      // inner quote written twice. The text say "hi" becomes "say ""hi""" in the script.
      std::string quoted = "\"";
      for (char ch : s) {
        quoted += ch;
        if (ch == '"') quoted += '"';
      }
      quoted += '"';
      append(quoted);
      continue;
    }
    append(r.token);
  }
  FinaleDef* f = static_cast<FinaleDef*>(BlockRecord(c));
  free(f->script);
  f->script = strdup(script.c_str());
  return r.ExpectSemicolon() ? 1 : -1;
}

// Text fields of a model written as "-" take the previous model's value.
void InheritModelFields(ModelDef& m, const ModelDef& prev) {
  // Only a field that is exactly "-" is replaced; an empty one stays empty. strncpy adds no NUL
  // when it fills its limit, so the last byte is set by hand.
  auto take = [](char* field, const char* from, size_t size) {
    if (strcmp(field, "-") == 0) {
      strncpy(field, from, size - 1);
      field[size - 1] = 0;
    }
  };
  take(m.state, prev.state, sizeof(m.state));
  take(m.sprite, prev.sprite, sizeof(m.sprite));
  take(m.group, prev.group, sizeof(m.group));
  take(m.flags, prev.flags, sizeof(m.flags));
  for (int i = 0; i < 4; i++) {
    take(m.sub[i].filename, prev.sub[i].filename, sizeof(m.sub[i].filename));
    take(m.sub[i].frame, prev.sub[i].frame, sizeof(m.sub[i].frame));
    take(m.sub[i].flags, prev.sub[i].flags, sizeof(m.sub[i].flags));
  }
}

// Links a keyword to its storage, its field table and, where the kind has inner blocks, the
// handler for them.
struct BlockKind {
  const char* keyword;
  DefKind kind;
  const Fields& (*fields)();
  Reader::Nested nested;
};

// A new kind needs a row here, a case in AddBlockRecord and the right entry in RecordSize. Values
// and Header have their own branches in QED_ReadData.
const BlockKind kBlocks[] = {
    {"Flag", DEFK_FLAG, FlagFields, nullptr},
    {"Thing", DEFK_THING, ThingFields, nullptr},
    {"State", DEFK_STATE, StateFields, nullptr},
    {"Sprite", DEFK_SPRITE, SpriteFields, nullptr},
    {"Light", DEFK_LIGHT, LightFields, nullptr},
    {"Model", DEFK_MODEL, ModelFields, ModelNested},
    {"Sound", DEFK_SOUND, SoundFields, nullptr},
    {"Music", DEFK_MUSIC, MusicFields, nullptr},
    {"Map", DEFK_MAPINFO, MapFields, MapNested},
    {"Text", DEFK_TEXT, TextFields, TextNested},
    {"Texture", DEFK_TEXTUREENV, TextureEnvFields, TextureNested},
    {"Detail", DEFK_DETAIL, DetailFields, nullptr},
    {"Generator", DEFK_GENERATOR, GeneratorFields, GeneratorNested},
    {"Finale", DEFK_FINALE, FinaleFields, FinaleNested},
    {"Line", DEFK_LINETYPE, LineFields, nullptr},
    {"Sector", DEFK_SECTORTYPE, SectorFields, nullptr},
};

// Adds a record with an empty name or number, which the block's fields then fill in. Values and
// includes have no case because ReadValues and ReadIncludePath add theirs.
int AddBlockRecord(DefDatabase* db, DefKind kind) {
  switch (kind) {
    case DEFK_FLAG: return QED_AddFlag(db, "", 0);
    case DEFK_THING: return QED_AddThing(db, "");
    case DEFK_STATE: return QED_AddState(db, "");
    case DEFK_SPRITE: return QED_AddSprite(db, "");
    case DEFK_LIGHT: return QED_AddLight(db, "");
    case DEFK_MODEL: return QED_AddModel(db, "");
    case DEFK_SOUND: return QED_AddSound(db, "");
    case DEFK_MUSIC: return QED_AddMusic(db, "");
    case DEFK_MAPINFO: return QED_AddMapInfo(db, "");
    case DEFK_TEXT: return QED_AddText(db, "");
    case DEFK_TEXTUREENV: return QED_AddTextureEnv(db, "");
    case DEFK_DETAIL: return QED_AddDetail(db, "");
    case DEFK_GENERATOR: return QED_AddGenerator(db, "");
    case DEFK_FINALE: return QED_AddFinale(db);
    case DEFK_LINETYPE: return QED_AddLineType(db, 0);
    case DEFK_SECTORTYPE: return QED_AddSectorType(db, 0);
    default: return -1;
  }
}

// The record is added before the block is read, so after an error it stays in the database, filled
// as far as reading got.
bool ReadBlock(Reader& r, const BlockKind& b) {
  DefDatabase* db = r.db;
  int index = AddBlockRecord(db, b.kind);
  if (!r.SkipToBlockStart()) return false;
  // Only these four kinds can be copied. Texts, textures and finales own separately allocated
  // memory, and a plain memcpy would leave two records pointing to it.
  int* last = b.kind == DEFK_LIGHT ? &r.lastLight
              : b.kind == DEFK_MODEL ? &r.lastModel
              : b.kind == DEFK_DETAIL ? &r.lastDetail
              : b.kind == DEFK_GENERATOR ? &r.lastGen
                                         : nullptr;
  BlockCtx ctx{&r, b.kind, index, 0};
  // The whole record is copied, State included, and the fields in the block then change what
  // differs. It comes after the add, so both addresses are taken from the array as it now stands.
  if (last && r.copyNext && *last >= 0)
    memcpy(BlockRecord(&ctx), static_cast<char*>(*QED_KindArray(db, b.kind)) + RecordSize(b.kind) * *last,
           RecordSize(b.kind));
  if (!r.ReadFields(b.fields(), BlockRecord, &ctx, b.nested)) return false;
  // lastModel still means the model before this one, so this has to run before the line below that
  // updates it. Without an earlier model in this text a "-" stays as written.
  if (b.kind == DEFK_MODEL && r.lastModel >= 0)
    InheritModelFields(*RecordAt<ModelDef>(db, DEFK_MODEL, index), *RecordAt<ModelDef>(db, DEFK_MODEL, r.lastModel));
  if (last) *last = index;
  return true;
}

// Flattens nested groups into one name per value, joined with "|": Title = "X"; inside Game { } is
// stored as Game|Title. groupStart keeps the length of the prefix before each open group, so
// closing one just cuts the prefix back.
bool ReadValues(Reader& r) {
  if (!r.SkipToBlockStart()) return false;
  std::vector<size_t> groupStart;
  std::string prefix;
  std::string label;
  for (;;) {
    LabelEnd end = r.ReadLabel(label, true);
    if (end == LABEL_ERROR) return false;
    if (end == LABEL_BLOCK_END) {
      // The brace that closes the block needs no semicolon, while the one that closes a group
      // does.
      if (groupStart.empty()) return true;
      prefix.resize(groupStart.back());
      groupStart.pop_back();
      if (!r.ExpectSemicolon()) return false;
      continue;
    }
    // The "|" separates groups in the stored name, so a label containing it could be mistaken for
    // a group and a value.
    if (label.find('|') != std::string::npos) return r.Fail("Value labels can't include | characters (ASCII 124).");
    if (end == LABEL_BRACE) {
      groupStart.push_back(prefix.size());
      prefix += label + "|";
      continue;
    }
    std::string value;
    if (!r.ReadString(value, VALUE_MAX)) return false;
    int i = QED_AddValue(r.db, (prefix + label).c_str());
    // The value gets its own copy, since the local string is gone after this step.
    r.db->values[i].text = strdup(value.c_str());
    if (!r.ExpectSemicolon()) return false;
  }
}

// Stops at the first "}", which suits the Header block it is used for, as that has no inner
// blocks.
bool SkipBlock(Reader& r) {
  if (!r.SkipToBlockStart()) return false;
  while (r.NextToken())
    if (strcmp(r.token, "}") == 0) return true;
  return r.Fail("Unexpected end of file.");
}

// Absolute means a leading slash or backslash, or a colon in second place as in C:. Testing
// path[0] first keeps an empty path from being read past its end.
bool IsRelative(const char* path) {
  return !(path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':'));
}

// Only records the include; its contents aren't read here. With add false the path and semicolon
// are still consumed, so reading goes on after them.
bool ReadIncludePath(Reader& r, bool add) {
  std::string path;
  if (!r.ReadString(path, 255) || !r.ExpectSemicolon()) return false;
  if (!add) return true;
  char resolved[512];
  DefL_ResolvePath(path.c_str(), resolved, sizeof(resolved));
  // A path that is still relative after DefL_ResolvePath counts from the folder of the text that
  // names it.
  std::string full = IsRelative(resolved) ? r.sourceDir + resolved : std::string(resolved);
  QED_AddInclude(r.db, full.substr(0, 128).c_str());
  return true;
}

// "[Not] option": true when the condition holds.
bool ReadCondition(Reader& r, bool* holds) {
  if (!r.NextToken()) return r.Fail("Unexpected end of file.");
  bool negate = false;
  if (r.TokenIs("Not")) {
    negate = true;
    if (!r.NextToken()) return r.Fail("Unexpected end of file.");
  }
  // Comparing with negate flips the result: when the option is present, "Not" makes the condition
  // false, and when it is absent, true.
  bool present = ArgFind(r.token) != 0;
  *holds = present != negate;
  return true;
}

}  // namespace

// Points to the shared buffer, so the message must be copied if it is needed after another read.
const char* QED_ErrorMessage() { return g_error; }

// Gives 1 when the text was read and 0 after an error. Records added before the error stay in db.
// A new Reader is made for each text, so Copy and "-" never reach into an earlier one.
int QED_ReadData(DefDatabase* db, int clear, const char* text, size_t length, const char* sourcePath) {
  // The old contents are freed first, so db must already be a valid database even when it is to be
  // cleared.
  if (clear) {
    QED_FreeDatabase(db);
    QED_InitDatabase(db);
  }
  Reader r;
  r.db = db;
  r.text = text;
  // A null text counts as an empty one and reads without an error.
  r.length = text ? length : 0;
  if (sourcePath) {
    std::string s = sourcePath;
    size_t cut = s.find_last_of("/\\");
    // The slash is kept so that a name can be joined directly: defs/main.qed gives defs/, and a
    // bare file name gives an empty folder.
    r.sourceDir = cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
  }
  g_error[0] = 0;
  while (r.NextToken()) {
    if (r.TokenIs("Copy") || r.TokenIs("*")) {
      r.copyNext = true;
      // Skips the reset at the end of the loop, which would clear the flag before the next block
      // could use it.
      continue;
    }
    bool ok = true;
    if (r.TokenIs("SkipIf")) {
      bool holds;
      if (!ReadCondition(r, &holds) || !r.ExpectSemicolon()) return 0;
      // Ends the reading of this text as a success, keeping what came before.
      if (holds) return 1;
    } else if (r.TokenIs("Include")) {
      ok = ReadIncludePath(r, true);
    } else if (r.TokenIs("IncludeIf")) {
      bool holds;
      // The path is read even when the condition is false; otherwise its tokens would be taken for
      // top-level words.
      ok = ReadCondition(r, &holds) && ReadIncludePath(r, holds);
    } else if (r.TokenIs("ModelPath")) {
      std::string path;
      ok = r.ReadString(path, 127) && r.ExpectSemicolon();
      if (ok) DefL_AddModelPath(path.c_str(), 1);
    } else if (r.TokenIs("Header")) {
      // The header counts only for a text that starts a new database. One added later has its
      // header skipped, so the version, prefixes and model defaults stay as they were.
      ok = clear ? (r.SkipToBlockStart() && r.ReadFields(HeaderFields(), [](void* c) { return c; }, db, nullptr))
                 : SkipBlock(r);
    } else if (r.TokenIs("Values")) {
      ok = ReadValues(r);
    } else {
      // A word that matches no keyword is passed over without an error, and ok stays true.
      for (const BlockKind& b : kBlocks) {
        if (r.TokenIs(b.keyword)) {
          ok = ReadBlock(r, b);
          break;
        }
      }
    }
    if (!ok) return 0;
    r.copyNext = false;
  }
  return 1;
}

// Owns the file's data only while reading, which is fine because the reader copies whatever it
// keeps. The resolved path goes along so that includes are found beside the file.
extern "C" int QED_LoadFile(DefDatabase* db, const char* path, int clear) {
  char resolved[512];
  DefL_ResolvePath(path, resolved, sizeof(resolved));
  char* data = nullptr;
  size_t length = 0;
  if (!DefL_ReadFile(resolved, &data, &length)) {
    snprintf(g_error, sizeof(g_error), "Line %i: %s", 0, "File can't be opened for reading.");
    return 0;
  }
  int result = QED_ReadData(db, clear, data, length, resolved);
  free(data);
  return result;
}

int QED_ReadLump(DefDatabase* db, int lump, int clear) {
  if (lump < 0 || lump >= DefL_LumpCount()) {
    snprintf(g_error, sizeof(g_error), "Line %i: %s", 0, "Bad lump number.");
    return 0;
  }
  // ZONE_STATIC keeps the lump in memory during the read, since adding records allocates memory
  // and could otherwise push it out of the cache.
  const char* text = static_cast<const char*>(W_CacheLumpNum(lump, ZONE_STATIC));
  int length = W_LumpLength(lump);
  // Serves as the source path, so relative includes count from the folder of the WAD that holds
  // the lump.
  const char* source = W_LumpSourceWAD(lump);
  int result = QED_ReadData(db, clear, text, length > 0 ? static_cast<size_t>(length) : 0, source);
  // Done after a failed read as well, so the lump never stays locked in memory. From here on text
  // may become invalid.
  W_SetLumpCacheTag(lump, ZONE_CACHE);
  return result;
}
