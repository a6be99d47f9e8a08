// The picture decoder's records and the image tables it reads: the bit
// reader, code trees, the nine value bundles and the colour trees of one
// plane. Offsets are bytes into the record.
#pragma once
#include <cstdint>

namespace film {

// FilmBitReader, 16 bytes: next word, start (never changed), cache, count.
namespace bit_reader {
constexpr uint32_t kNext = 0, kStart = 4, kCache = 8, kCount = 12;
constexpr uint32_t kBytes = 16;
}  // namespace bit_reader

// FilmCodeTree inside its holder: the 16-byte symbol order, the table width
// and the decoding table's address.
namespace code_tree {
constexpr uint32_t kOrder = 0, kWidth = 16, kTable = 20;
}  // namespace code_tree

// FilmBundle, 48 bytes.
namespace bundle {
constexpr uint32_t kRead = 0, kEnd = 4, kValueBits = 8, kSign = 12, kTree = 16, kTreeWidth = 32,
                   kTreeTable = 36, kCountBits = 40, kBuffer = 44;
constexpr uint32_t kBytes = 48;
// The bundle numbers, in the order of the buffer table.
constexpr uint32_t kKinds = 0, kSubKinds = 1, kColours = 2, kPatterns = 3, kOffsetsX = 4, kOffsetsY = 5,
                   kIntraDc = 6, kInterDc = 7, kRuns = 8;
constexpr uint32_t kCount = 9;
}  // namespace bundle

// FilmColorTrees, 388 bytes: 16 orders, 16 widths, 16 tables, last high nibble.
namespace colour_trees {
constexpr uint32_t kOrders = 0, kWidths = 256, kTables = 320, kLastHigh = 384;
constexpr uint32_t kBytes = 388;
}  // namespace colour_trees

// The values a bundle buffer of the plane being decoded on this thread
// holds: the count the plane decoder sized the bundle's count for, which
// the open's buffers cover. No limit (0xFFFFFFFF) outside a plane's decode.
uint32_t bundle_value_limit(uint32_t b);

// Tables of the game image, read where they stand.
constexpr uint32_t kFilmTreeTables = 0x008E4CA0;  // 16 decoding-table addresses
constexpr uint32_t kFilmTreeWidths = 0x0018A838;  // 16 byte widths
constexpr uint32_t kFilmKindRuns = 0x0018A83C;    // run of kind code v at + v (12..15)
constexpr uint32_t kFilmKindJumps = 0x00146FA0, kFilmScaledJumps = 0x00146FC8;
constexpr uint32_t kFilmScanOrders = 0x00185FC8, kFilmIntraQuant = 0x001863E0, kFilmInterQuant = 0x00188420;
constexpr uint32_t kFilmPatternMask1 = 0x0018A850, kFilmPatternMask2 = 0x0018A890,
                   kFilmScaledMask1 = 0x0018A8D0, kFilmScaledMask2 = 0x0018A8E0;
constexpr uint32_t kFilmCoefficientJumps = 0x0014B080, kFilmCoefficientJumps2 = 0x0014B090,
                   kFilmResidueJumps = 0x0014B588;

}  // namespace film
