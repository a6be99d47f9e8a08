// The high-resolution texture pack as the game reads it: the index of
// pictures with their look signatures, the hand-written pairings, and
// matching a guest texture against the pictures by look. The pack is
// distributed separately and the pairings are written by hand: everything
// read here is outside input, checked before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/ultra_link.h"

inline constexpr uint32_t ULTRA_MAX_RECORDS = 65536;
inline constexpr uint32_t ULTRA_MIN_ROOM = 8192;
inline constexpr size_t ULTRA_NAME_BYTES = 124;
inline constexpr size_t ULTRA_RECORD_BYTES = 1152;
inline constexpr int ULTRA_SIG_CELLS = 256;

// One index record: the picture's path relative to the root ("/"
// separators, always terminated), the shape of the texture it replaces
// (1 × 0 for pictures paired only by key) and its 16 × 16 signature of red,
// green, blue and alpha bytes, top row first.
struct ultra_record {
    char name[ULTRA_NAME_BYTES];
    uint16_t shape_w, shape_h;
    uint8_t sig[ULTRA_SIG_CELLS * 4];
};

// A picture name that may be joined to the root: not empty, no ".."
// component, no leading "/" or "\", no ":".
bool ultra_name_safe(const char* name);

enum ultra_index_result { ULTRA_INDEX_OK, ULTRA_INDEX_MISSING, ULTRA_INDEX_NOT_INDEX };
// Reads an index file. The count is capped at 65,536 before anything is
// allocated; an index shorter than its count is not an index. Records whose
// names are refused are kept blank (never matched), with a line each.
ultra_index_result ultra_read_index(const std::string& path, std::vector<ultra_record>* records);

// The 16 × 16 signature of 0xAARRGGBB pixels: per cell the float averages
// of red, green, blue and alpha (rows H·i/16 up to H·(i+1)/16, at least one
// row and one column).
void ultra_sig(const uint32_t* pixels, uint32_t width, uint32_t height, float out[ULTRA_SIG_CELLS * 4]);

// Distance between a signature and a record's: (Σ |ΔR|+|ΔG|+|ΔB|+½|ΔA|) / 784.
// Gives up (returning a value above `give_up`) once the running sum passes it.
float ultra_distance(const float* sig, const uint8_t* record_sig, float give_up);

// Matching by look over records[0 .. count): the accepted record or -1.
// `early` gives up on a record once it cannot enter the best eight.
int32_t ultra_match(const float* sig, uint32_t width, uint32_t height, const ultra_record* records, int count,
                    bool early = true);
// The best eight by distance (for tests of the early give-up), closest first.
std::vector<std::pair<float, int32_t>> ultra_best8(const float* sig, uint32_t width, uint32_t height,
                                                   const ultra_record* records, int count, bool early);

// False when a cell of the texture is opaque where the picture is see-through
// or the other way round.
bool ultra_alpha_agrees(const float* sig, const uint8_t* record_sig);

// Parses pairs.txt: comments, "key name" and "key -" lines, each resolved to
// a record (the "VANT58/" rule also accepts a record elsewhere with the same
// file name); lines without a record are dropped. At most ULTRA_MAX_PAIRS.
int ultra_parse_pairs(const std::string& text, const ultra_record* records, int count, ultra_pair* out);
// The first record named `name`, or -1.
int32_t ultra_find_name(const char* name, const ultra_record* records, int count);
