// BC7 DDS files (DX10 header, full mip chain): writing a picture, reading one level back.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ultra_build/encode_pool.h"
#include "ultra_build/picture_ops.h"

namespace ultra_build {

constexpr uint32_t kDdsMaxSide = 16384;
constexpr uint64_t kDdsHeaderBytes = 148;

// Encodes img (sides rounded up to multiples of 4 first) with every mip level
// down to 1 x 1 and writes it as path + ".part", then renames it onto path.
// Block rows are shared among max(threads, 1) threads, the caller's included;
// the bytes do not depend on the thread count. progress (may be null) grows by
// 4 x width for every block row encoded. True when the complete file stands
// under path; on false no file is left at path or path + ".part". Pictures
// wider or taller than kDdsMaxSide, or empty, are refused with false.
bool bc7_write(const std::filesystem::path& path, Img img, int threads, std::atomic<uint64_t>* progress);
// The same with the threads of a pool that outlives the call.
bool bc7_write(const std::filesystem::path& path, Img img, EncodePool& pool, std::atomic<uint64_t>* progress);

// Decodes mip level `level` of a BC7 file whose top level d describes (only
// d.width, d.height and d.offset are read). False, with out untouched, when the
// file ends before the level does.
bool dds_level(const std::vector<uint8_t>& file, const Dds& d, uint32_t level, Img& out);

}  // namespace ultra_build
