// The game's "xb" texture files and the small records that point to them.
// An "xb" file is loaded whole into pool memory; the library texture header
// it carries at +44 holds, in its data word, the offset of the texel data
// from the start of the file until registration adds the file's address.
// All values little-endian. Offsets, not host pointers.
#pragma once
#include <cstdint>

namespace render::xb {

// --- the file -----------------------------------------------------------------

constexpr uint32_t kSignature = 0;    // 2 bytes: 'x', 'b'
constexpr uint32_t kVersion = 2;      // u16: must be 5
constexpr uint32_t kWidth = 4;        // u32: texels
constexpr uint32_t kHeight = 8;       // u32: texels
constexpr uint32_t kKind = 12;        // u32: see below
constexpr uint32_t kResource = 44;    // 20-byte library texture header
constexpr uint32_t kDataOffset = 48;  // the header's data word: texel data from the file's start
constexpr uint32_t kByteCount = 64;   // u32: bytes of texel data
constexpr uint32_t kHeaderBytes = 68; // the smallest file whose header fields all lie inside it

constexpr uint8_t kSignature0 = 'x', kSignature1 = 'b';
constexpr uint16_t kCurrentVersion = 5;

// Kinds the texel readers know; other values occur in the data.
constexpr uint32_t kKindLinear = 10;      // texel-addressed
constexpr uint32_t kKindBytePerTexel = 13;
constexpr uint32_t kKindBlocks = 17;      // four-by-four blocks of 8 bytes

// --- the library resource header (20 bytes as the game builds it) ---------------

constexpr uint32_t kResourceCommon = 0;  // bits 16-18 the type, low bits a reference count
constexpr uint32_t kResourceData = 4;    // offset from a base until registered, then the address
constexpr uint32_t kResourceBytes = 20;
constexpr uint32_t kResourceTypeMask = 0x00070000;
constexpr uint32_t kTypeVertexBuffer = 0x00000000;
constexpr uint32_t kTypeIndexBuffer = 0x00010000;
constexpr uint32_t kTypePushBuffer = 0x00020000;
constexpr uint32_t kTypeTexture = 0x00040000;
constexpr uint32_t kRegistered = 1;      // bit 0 of the common word

// --- the texture record (20 bytes) ----------------------------------------------

constexpr uint32_t kRecordMethods = 0;  // guest 0x1709C4
constexpr uint32_t kRecordBase = 4;     // three words the base constructor zeroes
constexpr uint32_t kRecordWord = 8;     // the creator's word
constexpr uint32_t kRecordFile = 16;    // the record's "xb" file
constexpr uint32_t kRecordBytes = 20;
constexpr uint32_t kRecordMethodTable = 0x001709C4;  // game-image data

// --- block holders ----------------------------------------------------------------

constexpr uint32_t kHolderBlock = 12;  // the block, or a holder's bank object
constexpr uint32_t kHolderBytes = 16;
constexpr uint32_t kBankBytes = 24;

}  // namespace render::xb
