// The texture pack build: every PNG picture of the pack becomes a BC7 DDS file,
// the recipe's extra jobs soften edges and fix transparency, and the index and
// the build stamp are written last.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ultra_build {

// Progress report: a fraction in 0..1 and a message (English, UTF-8; may be empty).
using BuildProgress = std::function<void(double fraction, const std::string& message)>;

// One picture to make.
enum JobKind : int32_t {
    kJobConvert = 0,  // PNG picture of the pack -> textures_ultra/png/<name>.dds
    kJobBleed = 1,    // pack picture -> textures_ultra/bleed/<name>
    kJobAlpha = 2,    // pack picture `source` with masks/<name>.png -> alphafix/<name>.dds
};

struct Job {
    int32_t kind = kJobConvert;
    std::string name;    // pack file name (convert, bleed) or output name (alpha)
    std::string source;  // pack file name read by an alpha job; empty otherwise

    bool operator==(const Job&) const = default;
};

// The jobs of recipe.txt, in line order. Lines that are not "bleed <pack file>"
// or "alpha <output> <pack file>" are ignored, and so are output names that are
// not a single plain path component (no '/', '\\', ':' or "..").
std::vector<Job> recipe_jobs(std::string_view text, const std::set<std::string>& pack_names);

// Worker threads for the BC7 writer: requested when 1 or more; otherwise the
// hardware threads less one, and 1 when the machine reports fewer than 3.
int thread_count(int requested, unsigned hardware_threads);

// Work estimate of one job from the first 32 bytes of its source: the PNG or
// DDS header's size (512 x 512 when neither), area x 4 / 3 + 1.
uint64_t job_weight(const std::filesystem::path& source);

// The progress step u for a total weight T: 1 below 50, else T / 50.
uint64_t progress_step(uint64_t total);

// min(done / (total + step), 0.999).
double progress_fraction(uint64_t done, uint64_t total, uint64_t step);

// True when both times can be read, the output is not older than the source
// and the output is larger than a bare DDS header.
bool up_to_date(const std::filesystem::path& output, const std::filesystem::path& source);

// Builds the pack found under root into root/textures_ultra. Returns false
// when the index and the stamp were written (some pictures may have failed:
// the final message counts them); true on failure, with `error` set. The
// callback runs on the calling thread only. threads < 1 picks the count from
// the machine. No exception leaves the build.
bool build(const std::filesystem::path& root, const BuildProgress& progress, std::string& error, int threads);

// The same, with the machine's hardware thread count given.
bool build(const std::filesystem::path& root, const BuildProgress& progress, std::string& error, int threads,
           unsigned hardware_threads);

}  // namespace ultra_build
