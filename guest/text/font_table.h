// The game's bitmap fonts: the five-entry font table, the font image with its
// character ranges and glyph records, the globals the text code shares and
// the render interface slots that make and bracket a font's texture. Guest
// addresses and offsets, not host pointers; all values little-endian.
#pragma once
#include <cstdint>

namespace text {

// Five 8-byte entries, indexed by font number.
struct FontTable {
    static constexpr uint32_t kAddress = 0x003A7AB8;
    static constexpr uint32_t kEntries = 5;
    static constexpr uint32_t kEntryBytes = 8;
    static constexpr uint32_t kImage = 0;    // u32: the font image; 0 = empty entry
    static constexpr uint32_t kTexture = 4;  // u32: the texture record made from its image
    static constexpr uint32_t entry(uint32_t font) { return kAddress + kEntryBytes * font; }
};

// The font image, relocated in place when installed.
struct FontImage {
    static constexpr uint32_t kRangeCount = 0x08;    // u16
    static constexpr uint32_t kLineHeight = 0x0A;    // u16: pixels
    static constexpr uint32_t kRanges = 0x0C;        // u32: offset, then address, of the range table
    static constexpr uint32_t kTextureImage = 0x10;  // u32: offset, then address, of the texture image
    static constexpr uint32_t kHeaderBytes = 0x14;
};

// Range record: `count` characters from `first`, their glyphs consecutive.
struct FontRange {
    static constexpr uint32_t kCount = 0, kFirst = 4, kGlyphs = 8;  // kGlyphs: offset, then address
    static constexpr uint32_t kBytes = 12;
};

// Glyph record: the texel rectangle (low 16 bits of each word used) and the
// advance (low 16 bits, unsigned).
struct Glyph {
    static constexpr uint32_t kLeft = 0x00, kTop = 0x04, kRight = 0x08, kBottom = 0x0C, kAdvance = 0x10;
    static constexpr uint32_t kBytes = 20;
};

// Globals shared with the text box (its fields +0x18 and +0x1C).
constexpr uint32_t kCurrentFont = 0x003A7838;  // i32: index into the font table
constexpr uint32_t kTextColour = 0x003A783C;   // u32: every font load sets it to opaque white
constexpr uint32_t kFlushWord = 0x003A7818;    // u32: zeroed by font loads and flushes, read by nobody
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// The game's render interface: [kRenderInterface] is the current object.
// Its slots take the object in ecx and remove their own arguments.
constexpr uint32_t kRenderInterface = 0x004B8328;
constexpr uint32_t kSlotMakeTexture = 0x2C;  // (image, 0, flag): a texture record
constexpr uint32_t kSlotBeginText = 0x34;    // (texture record, 0)
constexpr uint32_t kSlotFlushText = 0x38;    // (texture record)
constexpr uint32_t kSlotEndText = 0x3C;      // (texture record)

// Fonts in a package area: resources of this type, id = font number; the
// front end's fonts 0 to 3 live in area kind 1.
constexpr uint32_t kFontResourceType = 800;
constexpr uint32_t kFrontEndAreaKind = 1;
constexpr uint32_t kPackageFonts = 4;

// Control units of the UTF-16 walks.
constexpr uint16_t kEnd = 0, kLineFeed = 10, kCarriageReturn = 13, kSpace = 32, kFirstPrintable = 32;

}  // namespace text
