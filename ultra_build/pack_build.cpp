/*
 * Builds a texture pack's pictures, then its index, then its stamp. run_build turns the pack's PNG
 * files and the recipe's lines into jobs and weighs them for the progress display. run_job handles
 * one job at a time: it keeps a current output, or decodes the source, applies the mask of an
 * alpha job, bleeds and encodes through one shared thread pool. The encoder raises a shared
 * counter, which run_build sets to the job's estimate afterwards. A failed picture is counted and
 * passed over, while a missing pack or an unwritten index ends the build.
 */
#include "ultra_build/pack_build.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "ultra_build/dds_writer.h"
#include "ultra_build/pack_files.h"
#include "ultra_build/pack_index.h"
#include "ultra_build/picture_ops.h"
#include "ultra_build/png_decode.h"
#include "ultra_build/signatures.h"

namespace ultra_build {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoPackText = "The VANT58 texture pack is not in the game's folder.";
constexpr const char* kIndexText = "Could not write textures_ultra/index.bin.";
constexpr const char* kStoppedText = "The texture build stopped with an error";

// PNG headers store numbers big-endian; le32 below serves the little-endian DDS header.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// White space as the C library's isspace sees it in the "C" locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Up to three words; the first holds at most 15 characters, the others 199.
// A longer word is cut there and its rest read as the next word.
std::vector<std::string> line_words(std::string_view line) {
    static constexpr size_t kWidth[3] = {15, 199, 199};
    // A NUL ends the line, as it would end a C string.
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> words;
    size_t at = 0;
    // Stops after three words, so the rest of the line is dropped: "alpha a b c" reads as alpha,
    // a, b.
    for (size_t limit : kWidth) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && end - at < limit && !is_blank(line[end])) ++end;
        words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A name the recipe may use for a file of its own: one plain component.
bool safe_output_name(const std::string& name) {
    // Two dots in a row are refused anywhere, so a name like a..b fails too.
    return is_plain_name(name) && name.find("..") == std::string::npos;
}

fs::path output_path(const fs::path& out_dir, const Job& job) {
    // For example, convert turns a.png into png/a.dds, bleed keeps the pack's file name, and alpha
    // adds .dds to the output name from the recipe.
    switch (job.kind) {
        case kJobConvert:
            return out_dir / "png" / utf8_path(job.name.substr(0, job.name.size() - 4) + ".dds");
        case kJobBleed:
            return out_dir / "bleed" / utf8_path(job.name);
        default:
            return out_dir / "alphafix" / utf8_path(job.name + ".dds");
    }
}

std::string job_message(const Job& job) {
    switch (job.kind) {
        case kJobConvert:
            return "Converting " + job.name;
        case kJobBleed:
            return "Softening the edges of " + job.name;
        default:
            return "Fixing the transparency of " + job.source;
    }
}

// Level 0 of a BC7 DX10 DDS file (linear or sRGB, sides 1..16384).
bool decode_dds(const std::vector<uint8_t>& file, Img& out) {
    if (file.size() < kDdsHeaderBytes) return false;
    Dds d;
    uint32_t mips = 0;
    if (!bc7_dds_header(file.data(), file.size(), d.width, d.height, mips)) return false;
    // A header that states 0 mip levels is taken to hold one.
    d.levels = std::max(1u, mips);
    d.offset = kDdsHeaderBytes;
    return dds_level(file, d, 0, out);
}

bool decode_source(const fs::path& path, const std::string& name, Img& img) {
    std::vector<uint8_t> file;
    if (!read_file(path, file)) return false;
    // The name decides the decoder, not the content. The length test asks for at least one
    // character before the extension.
    if (name.size() >= 5 && ends_with(name, ".png")) return decode_png_rgba(file, img);
    return decode_dds(file, img);
}

// Lowers every alpha to the mask's value at the same place; the mask is
// resized to the picture first.
bool apply_mask(const fs::path& mask_path, Img& img) {
    std::vector<uint8_t> file;
    if (!read_file(mask_path, file)) return false;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> grey;
    if (!decode_png_grey(file, w, h, grey)) return false;
    const std::vector<uint8_t> mask = bicubic_resize(grey, w, h, img.width, img.height);
    const uint64_t pixels = uint64_t(img.width) * img.height;
    // Both buffers are checked against the picture's size before the loop indexes them.
    if (mask.size() < pixels || img.rgba.size() < pixels * 4) return false;
    // The mask can lower alpha but not raise it: 200 under a mask of 128 becomes 128, while 50
    // stays 50.
    for (uint64_t i = 0; i < pixels; ++i) img.rgba[i * 4 + 3] = std::min(img.rgba[i * 4 + 3], mask[i]);
    return true;
}

// Makes one picture; true when its output stands complete (kept or written).
bool run_job(const Job& job, const fs::path& pack_dir, const fs::path& out_dir, EncodePool& pool,
             std::atomic<uint64_t>& counter) {
    // In an alpha job the name is that of the output and the mask, so the pack file to read comes
    // from source.
    const std::string& source_name = job.kind == kJobAlpha ? job.source : job.name;
    const fs::path source = pack_dir / utf8_path(source_name);
    const fs::path output = output_path(out_dir, job);
    // A kept output encodes nothing and leaves the counter alone; run_build then adds the job's
    // weight.
    if (up_to_date(output, source)) return true;

    Img img;
    if (!decode_source(source, source_name, img)) return false;
    if (job.kind == kJobAlpha && !apply_mask(out_dir / "masks" / utf8_path(job.name + ".png"), img)) return false;
    // Comes after the mask, so that it works on the final alpha values.
    bleed(img);
    return bc7_write(output, std::move(img), pool, &counter);
}

// Writes the stamp through a ".part" file, like every other output.
void write_stamp(const fs::path& path, const std::string& text) {
    fs::path part = path;
    part += ".part";
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        if (!f) return;
        f.write(text.data(), std::streamsize(text.size()));
        f.close();
        if (!f) return;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
}

// Hands fractions to the callback; they never go back.
class Reporter {
public:
    // Keeps a reference to the callback, which must therefore outlive the Reporter.
    Reporter(const BuildProgress& callback, uint64_t total)
        : callback_(callback), total_(total), step_(progress_step(total)) {}

    void report(uint64_t done, const std::string& message) {
        if (!callback_) return;
        last_ = std::max(last_, progress_fraction(done, total_, step_));
        callback_(last_, message);
    }

private:
    const BuildProgress& callback_;
    uint64_t total_;
    uint64_t step_;
    double last_ = 0.0;
};

// True means failure here, as in build, whereas run_job and the decoders return true on success.
bool run_build(const fs::path& root, const BuildProgress& progress, std::string& error, int threads) {
    const fs::path out_dir = root / "textures_ultra";
    const std::string pack_rel = find_pack(root);
    if (pack_rel.empty()) {
        error = kNoPackText;
        return true;
    }
    const fs::path pack_dir = root / utf8_path(pack_rel);
    const std::vector<PackFile> files = pack_files(pack_dir);

    std::error_code ec;
    // Errors are not checked here: a folder that could not be made shows up as pictures that fail
    // to write.
    for (const char* sub : {"png", "bleed", "alphafix"}) fs::create_directories(out_dir / sub, ec);
    // From here on an unfinished build leaves no stamp behind.
    fs::remove(out_dir / "built.txt", ec);

    std::set<std::string> names;
    std::vector<Job> jobs;
    for (const PackFile& f : files) {
        // Holds the names of PNG and other files alike, since recipe jobs may also read pictures
        // that need no conversion.
        names.insert(f.name);
        if (f.png) jobs.push_back(Job{kJobConvert, f.name, {}});
    }
    std::vector<uint8_t> recipe;
    // The recipe is optional; without it only the convert jobs run.
    if (read_file(out_dir / "recipe.txt", recipe)) {
        std::vector<Job> extra =
            recipe_jobs(std::string_view(reinterpret_cast<const char*>(recipe.data()), recipe.size()), names);
        jobs.insert(jobs.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    }

    std::vector<uint64_t> weights;
    weights.reserve(jobs.size());
    uint64_t total = 0;
    for (const Job& job : jobs) {
        uint64_t w = job_weight(fs::path());  // the default estimate, for names that make no path
        try {
            w = job_weight(pack_dir / utf8_path(job.kind == kJobAlpha ? job.source : job.name));
        } catch (const std::exception&) {
        }
        weights.push_back(w);
        total += w;
    }

    Reporter reporter(progress, total);
    std::atomic<uint64_t> counter{0};
    size_t failed = 0;
    // One set of encoding threads for the whole pack.
    EncodePool pool(std::min(threads, int(kDdsMaxSide / 4)));  // no level has more block rows
    for (size_t i = 0; i < jobs.size(); ++i) {
        // The counter stands at the sum of the earlier jobs' weights here, so the fraction depends
        // on the estimates.
        const uint64_t base = counter.load();
        reporter.report(base, job_message(jobs[i]));
        bool ok = false;
        try {
            ok = run_job(jobs[i], pack_dir, out_dir, pool, counter);
        } catch (const std::exception&) {
            // Memory for one huge picture, a file-system error, a name the
            // host cannot form: this picture is not made, the others go on.
            ok = false;
        }
        // The rows encoded rarely add up to the estimate, and a kept or failed picture may add
        // none. Setting the counter outright corrects both: with weights 100 and 200 it reads 100
        // after the first job and 300 after the second, whatever their outcome.
        counter.exchange(base + weights[i]);
        if (!ok) ++failed;
    }

    reporter.report(counter.load(), "Writing the index");
    const std::vector<Entry> entries = index_entries(root, files, pack_rel, pack_dir,
                                                     [](const std::vector<uint8_t>& png, Img& img) {
                                                         return decode_png_rgba(png, img);
                                                     });
    size_t skipped = 0;
    if (!write_index(root, entries, &skipped)) {
        error = kIndexText;
        return true;
    }
    // Written after the index, so a failed index leaves the folder without a stamp.
    write_stamp(out_dir / "built.txt", stamp_for(files, pack_rel));

    if (progress) {
        std::string summary = "Ultra textures ready: " + std::to_string(entries.size() - skipped) + " pictures";
        if (failed > 0) summary += " (" + std::to_string(failed) + " could not be made)";
        // Calls the callback directly, because progress_fraction stops at 0.999 and would never
        // report 1.0.
        progress(1.0, summary);
    }
    return false;
}

}  // namespace

std::vector<Job> recipe_jobs(std::string_view text, const std::set<std::string>& pack_names) {
    std::vector<Job> jobs;
    size_t at = 0;
    // When the text ends in a newline, `at` equals the size once more and yields an empty line,
    // which makes no job. After the last line `at` is size + 1, which ends the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;

        const std::vector<std::string> w = line_words(line);
        // A word after the file name does no harm: "bleed a.dds x" still gives a job for a.dds.
        if (w.size() >= 2 && w[0] == "bleed") {
            if (pack_names.count(w[1])) jobs.push_back(Job{kJobBleed, w[1], {}});
        } else if (w.size() == 3 && w[0] == "alpha") {
            // A bleed output reuses a name found in the pack, but an alpha output is named by the
            // recipe alone, so it has to pass the name check.
            if (safe_output_name(w[1]) && pack_names.count(w[2])) jobs.push_back(Job{kJobAlpha, w[1], w[2]});
        }
    }
    return jobs;
}

int thread_count(int requested, unsigned hardware_threads) {
    if (requested >= 1) return requested;
    // A hardware count of 0, meaning unknown, also falls below 3 and gives 1; a count of 8 gives
    // 7. The cap keeps the result within int.
    return hardware_threads < 3 ? 1 : int(std::min<unsigned>(hardware_threads - 1, 1u << 16));
}

uint64_t job_weight(const fs::path& source) {
    // Zeroed, so a file that is missing or empty matches neither signature and keeps the 512 x 512
    // default.
    uint8_t head[32] = {};
    if (!source.empty()) {
        std::ifstream in(source, std::ios::binary);
        if (in) in.read(reinterpret_cast<char*>(head), sizeof head);
    }
    uint64_t w = 512, h = 512;
    if (head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        w = be32(head + 16);
        h = be32(head + 20);
    } else if (std::memcmp(head, "DDS ", 4) == 0) {
        // DDS puts the height before the width, at the offsets make_header in the writer fills.
        h = le32(head + 12);
        w = le32(head + 16);
    }
    // Pictures beyond the DDS limit are refused unread; their estimate stops
    // at the limit, so the total cannot overflow.
    w = std::min<uint64_t>(w, kDdsMaxSide);
    h = std::min<uint64_t>(h, kDdsMaxSide);
    // Each mip level has a quarter of the pixels of the one above, and 1 + 1/4 + 1/16 + ... tends
    // to 4/3. 1024 x 512 gives 699050 + 1 = 699051. The added 1 keeps the weight above zero even
    // when the header states 0 x 0.
    return w * h * 4 / 3 + 1;
}

// Below 50 the division would give 0. With no jobs the step of 1 also keeps progress_fraction from
// dividing by zero.
uint64_t progress_step(uint64_t total) { return total < 50 ? 1 : total / 50; }

double progress_fraction(uint64_t done, uint64_t total, uint64_t step) {
    // The extra step leaves room for writing the index: with total 1000 and step 20, finished jobs
    // give 1000 / 1020, about 0.98.
    return std::min(double(done) / double(total + step), 0.999);
}

bool up_to_date(const fs::path& output, const fs::path& source) {
    std::error_code ec;
    const auto out_time = fs::last_write_time(output, ec);
    // An output that does not exist yet ends here, and the job runs.
    if (ec) return false;
    const auto src_time = fs::last_write_time(source, ec);
    if (ec) return false;
    // Equal times count as current, which suits file systems with coarse clocks.
    if (out_time < src_time) return false;
    const uintmax_t size = fs::file_size(output, ec);
    return !ec && size > kDdsHeaderBytes;
}

bool build(const fs::path& root, const BuildProgress& progress, std::string& error, int threads) {
    return build(root, progress, error, threads, std::thread::hardware_concurrency());
}

bool build(const fs::path& root, const BuildProgress& progress, std::string& error, int threads,
           unsigned hardware_threads) {
    try {
        return run_build(root, progress, error, thread_count(threads, hardware_threads));
    } catch (const std::exception& e) {
        // Putting the message together allocates and may throw in turn; the text is then left
        // empty and the return value alone reports the failure.
        try {
            error = std::string(kStoppedText) + ": " + e.what();
        } catch (...) {
            error.clear();
        }
    } catch (...) {
        try {
            error = std::string(kStoppedText) + ".";
        } catch (...) {
            error.clear();
        }
    }
    return true;
}

}  // namespace ultra_build
