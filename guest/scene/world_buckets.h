// The world draw's lists: the draw tree of each area, the buckets its
// geometry is sorted into, the projection entries of the dynamic items, the
// secondary list of swaying quads with its sway and tilt matrices, and the
// level's geometry set they all draw from. Guest addresses and offsets into
// guest memory.
#pragma once
#include <cstdint>

namespace scene {

// The words of the world draw buckets, reset and run once per world draw.
struct WorldDrawBuckets {
    static constexpr uint32_t kUsedArray = 0x003C7D90;   // u32: address of the used bucket numbers, in first-use order
    static constexpr uint32_t kHeads = 0x003C7D94;       // u32: address of the bucket heads, one word per bucket (0 = empty)
    static constexpr uint32_t kAlphaHead = 0x003C7D98;   // u32: first draw node of the alpha-tested list
    static constexpr uint32_t kView = 0x00407DA0;        // u32: the RenderView of the current world draw
    static constexpr uint32_t kGeometry = 0x00407DA4;    // u32: the level's GeometrySet
    static constexpr uint32_t kOpen = 0x00407DA8;        // u8: 1 from the reset until the driver's passes end
    static constexpr uint32_t kSpecial = 0x00407DAC;     // u32: 2n + 2, n the GeometrySet's count; buckets n and 2n + 1 are special
    static constexpr uint32_t kUsedCount = 0x00407DB0;   // i32: entries of the used array
    static constexpr uint32_t kAlphaRef = 0x00407DB4;    // u32: alpha reference of the alpha-tested passes
    static constexpr uint32_t kCullSwitch = 0x00407DB8;  // u8: nonzero = the scene passes cull clockwise faces
    static constexpr uint32_t kCullMode = 0x00407DBC;    // u32: kCullClockwise or kCullNone
    static constexpr uint32_t kCullNone = 0;
    static constexpr uint32_t kCullClockwise = 0x900;
};

// One entry of a bucket (or of the alpha-tested list): a strip of a
// node's geometry.
struct BucketDrawNode {
    static constexpr uint32_t kTexture = 0x00;      // u32: texture number; bit 31 = alpha-tested
    static constexpr uint32_t kSecond = 0x04;       // i32: second texture number, -1 = none
    static constexpr uint32_t kBucket = 0x08;       // u32: bucket = vertex buffer = index buffer number
    static constexpr uint32_t kAlternative = 0x0C;  // i32: alternative second texture number, -1 = none
    static constexpr uint32_t kFlags = 0x10;        // u32: kWrapU, kWrapV, kNoCull
    static constexpr uint32_t kPriority = 0x14;     // u16: ascending within a bucket
    static constexpr uint32_t kTallied = 0x16;      // u16: totalled at load
    static constexpr uint32_t kFirstIndex = 0x18;   // u32: within the node's index buffer
    static constexpr uint32_t kIndexCount = 0x1C;   // u32: a triangle strip
    static constexpr uint32_t kNext = 0x20;         // u32: next node in the bucket or the alpha-tested list
    static constexpr uint32_t kBytes = 36;
    static constexpr uint32_t kAlphaTested = 0x80000000u;
    static constexpr uint32_t kWrapU = 1;
    static constexpr uint32_t kWrapV = 2;
    static constexpr uint32_t kNoCull = 4;
};

// The geometry of one draw-tree node.
struct DrawGeometryRecord {
    static constexpr uint32_t kWaterCount = 0x04;      // u32
    static constexpr uint32_t kSecondaryCount = 0x0C;  // u32
    static constexpr uint32_t kWater = 0x18;           // u32: WaterSurface records, 116 bytes each
    static constexpr uint32_t kSecondary = 0x1C;       // u32: SecondaryDrawRecords
    static constexpr uint32_t kTalliedTotal = 0x20;    // u32: sum of the draw nodes' kTallied
    static constexpr uint32_t kTriangleTotal = 0x24;   // u32: sum of (index count - 2)
    static constexpr uint32_t kTalliedNodes = 0x28;    // u32: draw nodes counted at load
    static constexpr uint32_t kNodeCount = 0x34;       // u32
    static constexpr uint32_t kNodes = 0x38;           // BucketDrawNode[]
    static constexpr uint32_t kWaterBytes = 116;
    static constexpr uint32_t node(uint32_t record, uint32_t k) { return record + kNodes + BucketDrawNode::kBytes * k; }
};

// An 80-byte node of an area's draw tree.
struct DrawTreeNode {
    static constexpr uint32_t kBoundsLow = 0x00;   // 16 bytes: first half of the bounds
    static constexpr uint32_t kBoundsHigh = 0x10;  // 16 bytes: second half
    static constexpr uint32_t kChildren = 0x20;    // 8 x u32
    static constexpr uint32_t kRelocated = 0x40;   // u32: relocated at load, otherwise unread
    static constexpr uint32_t kChildCount = 0x44;  // i32
    static constexpr uint32_t kGeometry = 0x48;    // u32: DrawGeometryRecord or 0
    static constexpr uint32_t kBytes = 80;
    static constexpr uint32_t kMaxChildren = 8;
};

// Per-area tables of the draw trees: word (area) of each is that area's.
struct DrawTreeAreas {
    static constexpr uint32_t kQueuedBits = 0x003C35B4;  // u32: address of the table of queued-this-frame bit arrays
    static constexpr uint32_t kNodeArrays = 0x003C35B8;  // u32: address of the table of node-array bases
};

// The walk's frame holds this many taken-out items per node.
constexpr uint32_t kWalkItemSlots = 32;

// The dynamic item list the walk narrows.
struct PooledLinkList {
    static constexpr uint32_t kUsed = 0x00;  // u32: first used link
    static constexpr uint32_t kFree = 0x04;  // u32: first free link
};
struct PooledLink {
    static constexpr uint32_t kNext = 0x00;
    static constexpr uint32_t kItem = 0x04;
};

// A dynamic item as the walk and the projected light pass read it.
struct DrawItem {
    static constexpr uint32_t kRed = 0x08;     // f32
    static constexpr uint32_t kGreen = 0x0C;   // f32
    static constexpr uint32_t kBlue = 0x10;    // f32
    static constexpr uint32_t kRadius = 0x14;  // f32
    static constexpr uint32_t kX = 0x18;       // f32: centre
    static constexpr uint32_t kY = 0x1C;
    static constexpr uint32_t kZ = 0x20;
    static constexpr uint32_t kBounds = 0x30;  // the object the item test runs on
};

// A node's geometry with up to three items touching it, relit by the
// projected light pass.
struct ProjectionEntry {
    static constexpr uint32_t kArray = 0x003C5E50;
    static constexpr uint32_t kCountWord = 0x00407DC0;  // i32: entries taken this frame
    static constexpr uint32_t kCount = 0x00;            // i32: items, 0 to 3
    static constexpr uint32_t kItems = 0x0C;            // 3 x u32
    static constexpr uint32_t kGeometry = 0x24;         // u32: the node's DrawGeometryRecord
    static constexpr uint32_t kMaxItems = 3;
    static constexpr uint32_t kBytes = 40;
    static constexpr uint32_t entry(uint32_t k) { return kArray + kBytes * k; }
};

// The falloff texture the projected lights sample (a texture header).
constexpr uint32_t kFalloffTexture = 0x003C5DFC;

// The level's textures and buffers.
struct GeometrySet {
    static constexpr uint32_t kCount = 0x00;          // u32: n of the special buckets
    static constexpr uint32_t kTextures = 0x10;       // u32: GeometryTexture array
    static constexpr uint32_t kVertexBuffers = 0x18;  // u32: GeometryBuffer array
    static constexpr uint32_t kIndexBuffers = 0x1C;   // u32: GeometryBuffer array
};
struct GeometryTexture {
    static constexpr uint32_t kFilter = 0x10;        // u32: filter mode (jump table index)
    static constexpr uint32_t kSecondFilter = 0x14;  // u32: filter mode of the 0x12419C word
    static constexpr uint32_t kHeader = 0x2C;        // the texture's resource header
    static constexpr uint32_t kBytes = 128;
};
struct GeometryBuffer {
    static constexpr uint32_t kData = 0x04;  // u32: index data (index buffers)
    static constexpr uint32_t kBytes = 20;
};

// The secondary list of small swaying quads, one bucket per texture.
struct SecondaryDrawList {
    static constexpr uint32_t kEnable = 0x0018D73C;     // u8: 0 = never opened, filled or drawn
    static constexpr uint32_t kEnableName = 0x0017117C; // the name the enable byte is published under
    static constexpr uint32_t kQuadCount = 0x00407E30;  // i32: quads built in the current bucket
    static constexpr uint32_t kArgument = 0x00407E38;   // u32: the opener's first argument
    static constexpr uint32_t kUsedCount = 0x00407E3C;  // i32: used buckets
    static constexpr uint32_t kAngleCopy = 0x00407E40;  // 10 x u32: copy of kAngles
    static constexpr uint32_t kHeads = 0x00407E90;      // u32: address of the bucket heads (one word before it for bucket -1)
    static constexpr uint32_t kUsedArray = 0x00407E94;  // u32: address of the used bucket numbers
    static constexpr uint32_t kView = 0x00407E98;       // u32: the RenderView the quads are placed with
    static constexpr uint32_t kQuads = 0x00407E9C;      // u32: address of the quad vertex buffer
    static constexpr uint32_t kTilts = 0x00407EB0;      // 4 x 64-byte tilt matrices
    static constexpr uint32_t kAngles = 0x00408B18;     // 10 x f32 (game data)
    static constexpr uint32_t kAngleWords = 10;
    static constexpr uint32_t kTiltCount = 4;
    static constexpr uint32_t kMaxQuads = 1536;
    static constexpr uint32_t kQuadBytes = 96;
    static constexpr uint32_t kVertexBytes = 24;
    static constexpr uint32_t kQuadBufferBytes = kMaxQuads * kQuadBytes;
    static constexpr uint32_t tilt(uint32_t k) { return kTilts + 64 * k; }
};

// A quad vertex of the secondary list's buffer.
struct QuadVertex {
    static constexpr uint32_t kX = 0x00;  // f32
    static constexpr uint32_t kY = 0x04;
    static constexpr uint32_t kZ = 0x08;
    static constexpr uint32_t kColour = 0x0C;  // u32: 0xFFRRGGBB
    static constexpr uint32_t kU = 0x10;       // f32
    static constexpr uint32_t kV = 0x14;
};

// One corner of a secondary quad.
struct QuadCorner {
    static constexpr uint32_t kX = 0x00;  // f32
    static constexpr uint32_t kY = 0x04;
    static constexpr uint32_t kZ = 0x08;
    static constexpr uint32_t kU = 0x10;  // f32
    static constexpr uint32_t kV = 0x14;
    static constexpr uint32_t kRed = 0x20;  // f32, scaled to a byte by the image's colour scale
    static constexpr uint32_t kGreen = 0x24;
    static constexpr uint32_t kBlue = 0x28;
    static constexpr uint32_t kBytes = 48;
};

// A 208-byte record of the secondary list.
struct SecondaryDrawRecord {
    static constexpr uint32_t kNext = 0x00;       // u32: next record in its bucket
    static constexpr uint32_t kSwayClass = 0x04;  // i32: below 4 the first sway set; low two bits the tilt
    static constexpr uint32_t kBucket = 0x08;     // i32: = texture number; -1 links through the word before the heads
    static constexpr uint32_t kCorner3 = 0x10;    // QuadCorner
    static constexpr uint32_t kCorner2 = 0x40;
    static constexpr uint32_t kCorner1 = 0x70;
    static constexpr uint32_t kCorner0 = 0xA0;
    static constexpr uint32_t kBytes = 208;
    static constexpr uint32_t kFirstSetClasses = 4;
};

// A set of 16 slowly wandering rotation matrices.
struct SwayMatrixSet {
    static constexpr uint32_t kFirst = 0x00407FD0;
    static constexpr uint32_t kSecond = 0x00408570;
    static constexpr uint32_t kBlendTime = 0x000;   // f32: time since the targets were drawn
    static constexpr uint32_t kReaimTimer = 0x004;  // f32: time since the amplitude and period were renewed
    static constexpr uint32_t kPeriod = 0x008;      // f32
    static constexpr uint32_t kAmplitude = 0x00C;   // f32
    static constexpr uint32_t kBias = 0x010;        // f32: added to the first angle of each pair
    static constexpr uint32_t kNextPeriod = 0x014;  // f32
    static constexpr uint32_t kNextAmplitude = 0x018;  // f32
    static constexpr uint32_t kBiasScale = 0x01C;   // f32
    static constexpr uint32_t kDeltas = 0x020;      // 32 x f32: target - start
    static constexpr uint32_t kAngles = 0x0A0;      // 32 x f32: current, 16 pairs
    static constexpr uint32_t kStarts = 0x120;      // 32 x f32
    static constexpr uint32_t kMatrices = 0x1A0;    // 16 x 64 bytes
    static constexpr uint32_t kAngleCount = 32;
    static constexpr uint32_t kMatrixCount = 16;
    static constexpr uint32_t kBytes = 1440;
    static constexpr uint32_t matrix(uint32_t set, uint32_t k) { return set + kMatrices + 64 * k; }
};

// The loop over the used world buckets that the world geometry pass runs
// after its set-up. `cursor` points into the used-bucket array at the next
// bucket; `frame` is the pass's stack pointer, whose words the loop reads
// and leaves as it ends (see WorldBucketLoopFrame).
struct WorldBucketLoopFrame {
    static constexpr uint32_t kDone = 0x0C;        // i32: buckets done in this pass
    static constexpr uint32_t kMinFilter = 0x10;   // u32: value for the stage-0 word 0x1241A0
    static constexpr uint32_t kMipFilter = 0x14;   // u32: value for 0x1241A4
    static constexpr uint32_t kMagFilter = 0x18;   // u32: value for 0x12419C
    static constexpr uint32_t kFlagsCache = 0x1C;  // u32: the last draw-node flags applied
};
// The loop over the used buckets on the geometry pass's frame. Answers 0, or
// the unknown filter-table word the pass must jump to.
uint32_t draw_world_buckets(uint32_t cursor, uint32_t frame);

}  // namespace scene
