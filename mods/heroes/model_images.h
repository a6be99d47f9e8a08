// The game's model images as the hero builders read and edit them: the
// " XBG" model resource with its part list and 48-byte skinned vertices,
// the "prxb" weapon mesh, and the level pack's directory of typed
// resources. Every read goes through the bounded reader of anim_images.h.
#pragma once
#include <cstdint>

namespace model_img {

// xbg_image: a model resource (offsets from the image start).
constexpr uint32_t kXbgMagic = 0x47425820;  // " XBG" read as a little-endian u32
constexpr uint32_t kXbgMinSize = 96;        // smaller images are not edited
constexpr uint32_t kXbgTotalSize = 8;       // u32 the image's total size
constexpr uint32_t kXbgMaterialFlag = 20;   // u32 1 = shiny material
constexpr uint32_t kXbgColour = 24;         // four f32; the fourth is the shine level
constexpr uint32_t kXbgShine = 36;          // f32 the shine level
constexpr uint32_t kXbgMatteValue = 40;     // f32 written 3.0 when made matte
constexpr uint32_t kXbgPartCount = 44;      // u32
constexpr uint32_t kXbgParts = 48;          // the first xbg_part
// The first part's index data offset field, which also bounds the block
// after the part list that a re-rigged model may blank.
constexpr uint32_t kXbgBlankEnd = kXbgParts + 28;

// xbg_part (offsets from the part's header). The next part's header lies
// at (P + 36 + 2 * slot count + 2) & ~3.
constexpr uint32_t kPartVertexCount = 0;   // u32
constexpr uint32_t kPartVertexOffset = 8;  // u32 V: the vertices start V + 4 after the header
constexpr uint32_t kPartVertexBias = 4;
constexpr uint32_t kPartIndexCount = 24;   // u32 u16 indices of one triangle strip
constexpr uint32_t kPartIndexOffset = 28;  // u32 I: the indices start 28 + I after the header
constexpr uint32_t kPartIndexBias = 28;
constexpr uint32_t kPartSlotCount = 32;    // u32 at most 255
constexpr uint32_t kPartSlots = 36;        // slots of two bytes {bone, palette number}
constexpr uint32_t kPartHeader = 36;
constexpr uint32_t kSlotBytes = 2;
constexpr uint32_t kMaxSlots = 255;
constexpr uint32_t kMaxParts = 16;         // parts the re-rigger processes

// The 48-byte skinned vertex of a part.
constexpr uint32_t kVertexBytes = 48;
constexpr uint32_t kVtxPosition = 0;   // three f32
constexpr uint32_t kVtxNormal = 12;    // three f32
constexpr uint32_t kVtxU = 24;         // f32
constexpr uint32_t kVtxV = 28;         // f32
constexpr uint32_t kVtxIndex1 = 32;    // f32 three times the palette slot
constexpr uint32_t kVtxWeight1 = 36;   // f32, counts when above 0
constexpr uint32_t kVtxIndex2 = 40;    // f32
constexpr uint32_t kVtxWeight2 = 44;   // f32

// prxb_mesh: a weapon mesh (offsets from its start).
constexpr uint32_t kPrxbMagic = 0x62787270;  // "prxb" read as a little-endian u32
constexpr uint32_t kPrxbIndexOffset = 496;   // u32 index data offset from kPrxbVertices
constexpr uint32_t kPrxbVertexBlock = 496;   // the same word read as the vertex block's size
constexpr uint32_t kPrxbIndexSize = 516;     // u32 byte size of the index data (u16 strip)
constexpr uint32_t kPrxbVertices = 4096;     // the first vertex
constexpr uint32_t kPrxbVertexBytes = 32;    // position, normal, u, v
constexpr uint32_t kPrxbPosition = 0;
constexpr uint32_t kPrxbNormal = 12;
constexpr uint32_t kPrxbU = 24;
constexpr uint32_t kPrxbV = 28;

// The level pack: at +4 the directory offset D; at D a u32 count and
// 12-byte entries {type, offset, key}. A resource ends at the lowest other
// offset above its own, or at D (res_find of pack_files.h reads it).
constexpr uint32_t kPackDirectory = 4;
constexpr uint32_t kDirCount = 0;
constexpr uint32_t kDirEntries = 4;
constexpr uint32_t kDirEntryBytes = 12;
constexpr uint32_t kEntryType = 0;
constexpr uint32_t kEntryOffset = 4;
constexpr uint32_t kEntryKey = 8;

// Resource types of the level and menu packs.
constexpr int32_t kTypeModel = 100;        // xbg_image
constexpr int32_t kTypeSkeleton = 150;     // aniz_image: skeleton and animations
constexpr int32_t kTypeMesh = 200;         // prxb_mesh
constexpr int32_t kTypeTexture = 300;
constexpr int32_t kTypeMenuTexture = 350;
constexpr int32_t kTypeDatabase = 920;     // "DBDB"

}  // namespace model_img
