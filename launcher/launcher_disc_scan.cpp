// Reading a disc image's file system (XDVDFS) into the list of folders and
// files to install, and refusing every disc whose list could not be trusted:
// folders that cannot be read whole, names that collide, files that share
// data or lie past the end of the image.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "launcher/launcher.h"
#include "launcher/launcher_disc_io.h"
#include "platform/host_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMaxDirBytes = 0x4000000;  // 64 MiB
constexpr int kMaxDepth = 32;
constexpr uint64_t kCandidates[] = {0, 0x18300000, 0x0FD90000, 0x02080000};
constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct ScanError {
    std::string text;
};

std::string folderName(const std::string& path) {
    return path.empty() ? "(the root folder)" : shownName(path);
}

[[noreturn]] void damaged(const std::string& folder, const char* cause) {
    throw ScanError{"The folder " + folderName(folder) + " cannot be read (" + cause +
                    "): the disc image looks damaged or truncated."};
}

// The name as a case-insensitive file system sees it: ASCII and Latin-1
// letters folded (enough to catch the collisions a disc can carry).
std::u16string folded(const std::string& name) {
    std::u16string s = plat_utf8_to_utf16(name.c_str());
    for (char16_t& c : s)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
    return s;
}

bool validUtf8(const std::string& name) {
    return plat_utf16_to_utf8(plat_utf8_to_utf16(name.c_str()).c_str()) == name;
}

class IsoScanner {
public:
    IsoScanner(disc_io::File& f, uint64_t start, std::vector<IsoFile>& files, std::vector<IsoSkipped>& skipped)
        : f_(f), start_(start), files_(files), skipped_(skipped) {}

    void readDir(uint32_t sector, uint32_t size, const std::string& path, int depth) {
        if (size == 0) return;  // an empty folder
        if (depth > kMaxDepth) damaged(path, "it lies deeper than 32 folders");
        if (size > kMaxDirBytes) damaged(path, "its table is larger than 64 MiB");
        // A table read twice would repeat its folder's files, or loop forever.
        if (!dirsRead_.insert(sector).second) damaged(path, "its table is shared with another folder");
        std::vector<uint8_t> buf(size, 0);
        if (!disc_io::readAt(f_.f, start_ + uint64_t(sector) * 2048, buf.data(), size))
            damaged(path, "its table lies past the end of the image");
        walk(buf, path, depth);
    }

private:
    struct Frame {
        uint32_t o;
        bool entered;
        uint16_t right;
    };

    // Tree order (left subtree, entry, right subtree) with an explicit stack:
    // a long chain of links must not exhaust the thread's stack.
    void walk(const std::vector<uint8_t>& buf, const std::string& path, int depth) {
        const size_t L = buf.size();
        std::set<uint32_t> visited;
        std::map<std::u16string, std::string> names;  // folded name -> the name
        std::vector<Frame> stack{{0, false, 0}};
        while (!stack.empty()) {
            Frame& fr = stack.back();
            const uint32_t o = fr.o;
            if (!fr.entered) {
                // A link back to an entry already walked ends that branch.
                if (!visited.insert(o).second) {
                    stack.pop_back();
                    continue;
                }
                if (uint64_t(o) + 14 > L) damaged(path, "a link in its table leads past its end");
                const uint8_t* e = buf.data() + o;
                const uint16_t left = le16(e), right = le16(e + 2);
                if (left == 0xFFFF && right == 0xFFFF) {  // padding
                    stack.pop_back();
                    continue;
                }
                if (uint64_t(o) + 14 + e[13] > L) damaged(path, "an entry runs past the end of its table");
                fr.entered = true;
                fr.right = right;
                if (left != 0) {
                    stack.push_back({uint32_t(left) * 4, false, 0});
                    continue;
                }
            }
            const uint16_t right = stack.back().right;
            stack.pop_back();
            entry(buf.data() + o, path, depth, names);
            if (right != 0) stack.push_back({uint32_t(right) * 4, false, 0});
        }
    }

    void entry(const uint8_t* e, const std::string& prefix, int depth, std::map<std::u16string, std::string>& names) {
        const std::string name(reinterpret_cast<const char*>(e + 14), e[13]);
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (!safeDiscName(name)) {
            skipped_.push_back({path, ""});
            return;
        }
        // The completion marker is the installer's own, never the disc's.
        if (prefix.empty() && folded(name) == folded(kInstallMarker)) {
            skipped_.push_back({path, "the installer's own marker"});
            return;
        }
        auto [it, fresh] = names.emplace(folded(name), path);
        if (!fresh)
            throw ScanError{"The disc holds two entries with the same name when case is ignored: " +
                            shownName(it->second) + " and " + shownName(path) + "."};
        if (path.size() > kMaxInstallPathBytes)
            throw ScanError{"The path " + shownName(path) + " on the disc is too long for this system."};
        const uint32_t sector = le32(e + 4), size = le32(e + 8);
        const bool folder = (e[12] & 0x10) != 0;
        IsoFile file;
        file.path = path;
        file.size = folder ? 0 : size;
        file.offset = start_ + uint64_t(sector) * 2048;
        file.folder = folder;
        files_.push_back(file);
        if (folder) readDir(sector, size, path, depth + 1);
    }

    disc_io::File& f_;
    uint64_t start_;
    std::vector<IsoFile>& files_;
    std::vector<IsoSkipped>& skipped_;
    std::set<uint32_t> dirsRead_;
};

// Every file's data lies inside the image, and no two files share bytes: a
// disc that did would install more than it holds.
void checkExtents(const std::vector<IsoFile>& files, uint64_t imageSize) {
    std::vector<const IsoFile*> data;
    for (const IsoFile& f : files) {
        if (f.folder || f.size == 0) continue;
        if (f.offset > imageSize || f.size > imageSize - f.offset)
            throw ScanError{"The file " + shownName(f.path) +
                            " lies past the end of the disc image: the image looks truncated."};
        data.push_back(&f);
    }
    std::sort(data.begin(), data.end(), [](const IsoFile* a, const IsoFile* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < data.size(); i++)
        if (data[i - 1]->offset + data[i - 1]->size > data[i]->offset)
            throw ScanError{"The files " + shownName(data[i - 1]->path) + " and " + shownName(data[i]->path) +
                            " share data on the disc: the disc image looks damaged."};
}

}  // namespace

bool safeDiscName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || strchr("/\\:<>\"|?*", c)) return false;
    // Windows drops trailing dots and blanks, so "a." would land on "a".
    if (name.back() == '.' || name.back() == ' ') return false;
    // Every host must be able to spell it: Windows names are UTF-16.
    if (!validUtf8(name)) return false;
    // Device names, with or without an extension.
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return false;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        return false;
    return true;
}

std::string shownName(const std::string& name) {
    constexpr size_t kShown = 80;
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    for (; i < name.size() && out.size() < kShown; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // UTF-8 letters stay as they are when the whole name is valid UTF-8.
        if (c >= 0x20 && c != 0x7F && (c < 0x80 || validUtf8(name))) {
            out += char(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (i < name.size()) {
        // Never cut inside a UTF-8 sequence.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
        out += "\xE2\x80\xA6 (" + std::to_string(name.size()) + " bytes)";
    }
    return out;
}

void scanIso(const fs::path& image, std::vector<IsoFile>& files, std::string& error,
             std::vector<IsoSkipped>* skipped) {
    files.clear();
    error.clear();
    std::vector<IsoSkipped> skippedHere;
    std::error_code ec;
    // A pipe or device would block the reader for good.
    if (fs::exists(image, ec) && !fs::is_regular_file(image, ec)) {
        error = "The disc image is not a regular file.";
        return;
    }
    disc_io::File f(image);
    if (!f.f) {
        error = "Cannot open the ISO.";
        return;
    }
    bool found = false;
    uint64_t start = 0;
    for (uint64_t c : kCandidates) {
        char magic[20];
        if (disc_io::readAt(f.f, c + 0x10000, magic, 20) && memcmp(magic, kMagic, 20) == 0) {
            start = c;
            found = true;
            break;
        }
    }
    if (!found) {
        error = "This is not an original Xbox disc image.";
        return;
    }
    uint8_t v[8];
    if (!disc_io::readAt(f.f, start + 0x10014, v, 8)) {
        error = "The disc image looks truncated: it ends inside its volume descriptor.";
        return;
    }
    try {
        IsoScanner(f, start, files, skippedHere).readDir(le32(v), le32(v + 4), "", 0);
        checkExtents(files, f.size());
    } catch (const ScanError& e) {
        files.clear();
        error = e.text;
        return;
    }
    if (files.empty()) error = "The disc image has no files.";
    if (skipped) *skipped = std::move(skippedHere);
}
