/*
 * Locates the texture pack under a root folder, lists the pictures whose names follow the pack's
 * naming scheme, and condenses that list into a short text stamp. needed() joins the steps:
 * find_pack picks the folder, pack_files scans it, stamp_for turns the result into text, and that
 * text is compared with the one stored in built.txt. Names are handled as UTF-8 strings and turned
 * back into paths with utf8_path. A directory error shortens or empties a listing instead of
 * raising an error to the caller.
 */
#include "ultra_build/pack_files.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

namespace ultra_build {

namespace fs = std::filesystem;

// The char8_t string makes the path constructor read the bytes as UTF-8; a plain char string would
// be read in the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path utf8_path(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A colon is refused along with the slashes because on Windows it can introduce a drive or an
    // alternate stream, so joining such a name to a folder could lead elsewhere.
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    // Embedded NULs would cut the name short wherever it is used as a C string.
    return name.find('\0') == std::string_view::npos;
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    in.seekg(0, std::ios::beg);
    out.resize(size_t(size));
    if (size == 0) return true;
    in.read(reinterpret_cast<char*>(out.data()), size);
    return in.gcount() == size;
}

bool is_pack_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return false;
    int matches = 0;
    while (it != end) {
        const std::string name = path_utf8(it->path().filename());
        // compare clamps its length to the name, so a name shorter than five characters simply
        // differs. The walk ends at the fiftieth match, which spares reading the rest of a large
        // pack; 49 matches are not enough.
        if (name.compare(0, 5, "tex1_") == 0 && ++matches >= 50) return true;
        it.increment(ec);
        if (ec) break;  // reading errors end the listing; what was seen counts
    }
    return false;
}

std::string find_pack(const std::filesystem::path& root) {
    static const char* const cand[] = {
        "VANT58", "VANT58/VANT58", "textures_ultra/VANT58", "Load/Textures/VANT58", "User/Load/Textures/VANT58",
    };
    // Table order decides when several folders qualify. The returned text also goes into the
    // stamp, so a pack that moves to another candidate folder counts as changed.
    for (const char* c : cand)
        if (is_pack_dir(root / utf8_path(c))) return c;
    return {};
}

namespace {

// The whole text has to be one decimal number: from_chars reports overflow through ec, and p == e
// refuses leftover characters. "4294967295" passes, "4294967296" does not.
bool parse_u32(const std::string& text, uint32_t& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

// The run of characters from `at` that `accept` takes (at least `least`);
// empty when shorter.
template <typename Accept>
std::string take(const std::string& s, size_t& at, size_t least, Accept accept) {
    size_t end = at;
    while (end < s.size() && accept(s[end])) end++;
    // A run that is too short leaves `at` where it was; it moves only when the run is accepted.
    if (end - at < least) return {};
    std::string run = s.substr(at, end - at);
    at = end;
    return run;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "tex1_<width>x<height>_[m_]<16 lower-case hex digits>_<digits>.dds" (or
// ".png"): width, height and format; false for any other name or a size
// that does not fit 32 bits.
bool pack_name(const std::string& name, PackFile* f) {
    // `at` is the read position shared by literal and take. For
    // "tex1_64x32_m_0123456789abcdef_14.dds" it passes 64, 32, the optional "m_", the sixteen hex
    // digits and 14, and leaves ".dds" as the kind.
    size_t at = 0;
    auto literal = [&](const char* text) {
        const size_t n = std::strlen(text);
        // compare throws when `at` lies beyond the end; `at` only moves over characters already
        // matched, so it reaches the size at most.
        if (name.compare(at, n, text) != 0) return false;
        at += n;
        return true;
    };
    if (!literal("tex1_")) return false;
    const std::string width = take(name, at, 1, digit);
    if (width.empty() || !literal("x")) return false;
    const std::string height = take(name, at, 1, digit);
    if (height.empty() || !literal("_")) return false;
    // The result is ignored on purpose: without "m_" the position stays put and the hash is read
    // from there.
    literal("m_");
    const size_t hash_at = at;
    take(name, at, 0, [](char c) { return digit(c) || (c >= 'a' && c <= 'f'); });
    if (at - hash_at < 16) return false;
    // Seventeen or more hex digits fail here, since the position returns to just after the
    // sixteenth and the next character is then not "_".
    at = hash_at + 16;
    if (!literal("_") || take(name, at, 1, digit).empty()) return false;
    const std::string kind = name.substr(at);
    if (kind != ".dds" && kind != ".png") return false;
    f->png = kind == ".png";
    return parse_u32(width, f->width) && parse_u32(height, f->height);
}

// Byte-wise, as unsigned chars; a prefix sorts first.
bool name_less(const PackFile& a, const PackFile& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    const int c = n ? std::memcmp(a.name.data(), b.name.data(), n) : 0;
    return c != 0 ? c < 0 : a.name.size() < b.name.size();
}

}  // namespace

std::vector<PackFile> pack_files(const std::filesystem::path& dir) {
    std::vector<PackFile> list;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return list;
    while (it != end) {
        const std::string name = path_utf8(it->path().filename());
        PackFile f;
        // The two names spelled out here fit the scheme but stay out of the list, and so out of
        // the stamp's count and total as well.
        if (is_plain_name(name) && pack_name(name, &f) && name != "tex1_64x64_86315efe98503949_14.dds" &&
            name != "tex1_64x64_86315efe98503949_14.png") {
            f.name = name;
            std::error_code size_ec;
            const uintmax_t size = it->file_size(size_ec);
            // A picture whose size cannot be read stays in the list with a marker value, so it
            // still counts as a file.
            f.bytes = size_ec ? UINT64_MAX : uint64_t(size);
            list.push_back(std::move(f));
        }
        it.increment(ec);
        if (ec) break;  // reading errors end the listing quietly
    }
    // Directory order is unspecified; sorting gives the same list for the same folder content.
    std::sort(list.begin(), list.end(), name_less);
    return list;
}

std::string stamp_for(const std::vector<PackFile>& files, const std::string& pack_rel) {
    uint64_t total = 0;
    // Unsigned addition wraps, so the UINT64_MAX of an unreadable file takes one off the total:
    // 100 plus such a file gives 99.
    for (const PackFile& f : files) total += f.bytes;
    // Two pictures of 100 and 50 bytes in VANT58 give the lines "MKU-BUILT 2", "VANT58" and "2
    // 150". Any change to this layout makes stored stamps differ and so asks for a new build.
    return "MKU-BUILT 2\n" + pack_rel + "\n" + std::to_string(files.size()) + " " + std::to_string(total) + "\n";
}

bool needed(const std::filesystem::path& root) {
    const std::string rel = find_pack(root);
    if (rel.empty()) return false;
    std::vector<uint8_t> bytes;
    std::string text;
    // When built.txt is missing or unreadable the text stays empty, which matches no stamp, so a
    // build is needed.
    if (read_file(root / "textures_ultra" / "built.txt", bytes)) text.assign(bytes.begin(), bytes.end());
    // Carriage returns are dropped so that a stamp saved with Windows line ends still compares
    // equal.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text != stamp_for(pack_files(root / utf8_path(rel)), rel);
}

}  // namespace ultra_build
