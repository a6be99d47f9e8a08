// Installing the game data: the disc image's file system (XDVDFS), the copy
// into game_files, the folder choice and the check of default.xbe's digest.
#include <cstring>
#include <exception>
#include <set>
#include <system_error>

#include "launcher/launcher.h"
#include "platform/host_files.h"
#include "platform/sha256_hash.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

#ifndef VAVODO_XBE_SHA256
#define VAVODO_XBE_SHA256 ""
#endif
std::string g_expectedDigest = VAVODO_XBE_SHA256;
std::function<bool(const std::string&)> g_installWriteCheck;

namespace {

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kCopyChunk = 0x400000;       // 4 MiB
constexpr uint32_t kMaxDirBytes = 0x4000000;    // 64 MiB
constexpr int kMaxDepth = 32;
constexpr uint64_t kCandidates[] = {0, 0x18300000, 0x0FD90000, 0x02080000};
constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";

std::u16string hostPath(const fs::path& p) {
    return p.u16string();
}

// Reads exactly `size` bytes at `offset`; false on any shortfall.
bool readAt(plat_file* f, uint64_t offset, void* buffer, uint32_t size) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        uint32_t error = 0;
        int64_t n = plat_file_pread(f, p + done, size - done, offset + done, &error);
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct FileCloser {
    plat_file* f;
    ~FileCloser() {
        if (f) plat_file_close(f);
    }
};

class IsoScanner {
public:
    IsoScanner(plat_file* f, uint64_t start, std::vector<IsoFile>& files) : f_(f), start_(start), files_(files) {}

    void readDir(uint32_t sector, uint32_t size, const std::string& prefix, int depth) {
        if (size == 0 || size > kMaxDirBytes || depth > kMaxDepth) return;
        // A directory is read once per scan: entries that lead back to it (or
        // share it) would otherwise multiply the walk without end.
        if (!dirsRead_.insert(sector).second) return;
        std::vector<uint8_t> buf(size, 0);
        if (!readAt(f_, start_ + uint64_t(sector) * 2048, buf.data(), size)) return;
        walk(buf, prefix, depth);
    }

private:
    struct Frame {
        uint32_t o;
        bool entered;
        uint16_t right;
    };

    // Tree order (left subtree, entry, right subtree) with an explicit stack:
    // a long chain of links must not exhaust the thread's stack.
    void walk(const std::vector<uint8_t>& buf, const std::string& prefix, int depth) {
        const size_t L = buf.size();
        std::set<uint32_t> visited;
        std::vector<Frame> stack{{0, false, 0}};
        while (!stack.empty()) {
            Frame& fr = stack.back();
            const uint32_t o = fr.o;
            if (!fr.entered) {
                if (uint64_t(o) + 14 > L || !visited.insert(o).second) {
                    stack.pop_back();
                    continue;
                }
                const uint8_t* e = buf.data() + o;
                const uint16_t left = le16(e), right = le16(e + 2);
                if ((left == 0xFFFF && right == 0xFFFF) || uint64_t(o) + 14 + e[13] > L) {
                    stack.pop_back();
                    continue;
                }
                fr.entered = true;
                fr.right = right;
                if (left != 0) {
                    stack.push_back({uint32_t(left) * 4, false, 0});
                    continue;
                }
            }
            const uint16_t right = stack.back().right;
            stack.pop_back();
            entry(buf.data() + o, prefix, depth);
            if (right != 0) stack.push_back({uint32_t(right) * 4, false, 0});
        }
    }

    void entry(const uint8_t* e, const std::string& prefix, int depth) {
        const std::string name(reinterpret_cast<const char*>(e + 14), e[13]);
        if (!safeDiscName(name)) return;
        const uint32_t sector = le32(e + 4), size = le32(e + 8);
        const bool folder = (e[12] & 0x10) != 0;
        IsoFile file;
        file.path = prefix.empty() ? name : prefix + "/" + name;
        file.size = folder ? 0 : size;
        file.offset = start_ + uint64_t(sector) * 2048;
        file.folder = folder;
        files_.push_back(file);
        if (folder) readDir(sector, size, file.path, depth + 1);
    }

    plat_file* f_;
    uint64_t start_;
    std::vector<IsoFile>& files_;
    std::set<uint32_t> dirsRead_;
};

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Component-wise: `p` lies strictly inside `root` (both canonical).
bool inside(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (q == p.end() || *r != *q) return false;
    }
    return q != p.end();
}

void postDone(bool ok) {
    g_ui->post(g_hwnd, kMsgDone, ok ? 1 : 0, kDoneInstall);
}

enum class HashResult { Ok, Unreadable, HasherFailed };

std::string hex(const uint8_t* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// Hashes `size` bytes at `offset` through `buffer` in chunks.
HashResult hashRange(plat_file* f, uint64_t offset, uint64_t size, std::vector<uint8_t>& buffer, std::string* out) {
    plat_sha256* h = plat_sha256_begin();
    if (!h) return HashResult::HasherFailed;
    for (uint64_t done = 0; done < size;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - done, buffer.size()));
        if (!readAt(f, offset + done, buffer.data(), n)) {
            plat_sha256_free(h);
            return HashResult::Unreadable;
        }
        if (!plat_sha256_update(h, buffer.data(), n)) {
            plat_sha256_free(h);
            return HashResult::HasherFailed;
        }
        done += n;
    }
    uint8_t digest[32];
    if (!plat_sha256_end(h, digest)) return HashResult::HasherFailed;
    *out = hex(digest, 32);
    return HashResult::Ok;
}

struct InstallError {
    std::string text;
};

void copyFile(plat_file* image, const IsoFile& entry, const fs::path& dest, std::vector<uint8_t>& buffer,
              uint64_t& running, uint64_t total) {
    uint32_t error = 0;
    plat_file* out = plat_file_open(hostPath(dest).c_str(), kGenericWrite, 0, PLAT_CREATE_ALWAYS, 0, &error);
    if (!out) throw InstallError{"cannot create " + entry.path};
    FileCloser closer{out};
    for (uint64_t done = 0; done < entry.size;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(entry.size - done, kCopyChunk));
        if (!readAt(image, entry.offset + done, buffer.data(), n)) throw InstallError{"read failed: " + entry.path};
        if (g_installWriteCheck && !g_installWriteCheck(entry.path)) throw InstallError{"write failed: " + entry.path};
        for (uint32_t w = 0; w < n;) {
            int64_t k = plat_file_pwrite(out, buffer.data() + w, n - w, done + w, &error);
            if (k <= 0) throw InstallError{"write failed: " + entry.path};
            w += static_cast<uint32_t>(k);
        }
        done += n;
        running += n;
        g_ui->post(g_hwnd, kMsgProgress, static_cast<uintptr_t>(total ? running * 1000 / total : 0), 0);
    }
    if (!plat_file_flush(out, &error)) throw InstallError{"write failed: " + entry.path};
}

void makeFolders(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) throw InstallError{ec.message()};
}

void installFiles(const fs::path& image, const std::vector<IsoFile>& files, const fs::path& target) {
    uint64_t total = 0;
    for (const IsoFile& f : files) total += f.size;
    std::vector<uint8_t> buffer(kCopyChunk);
    makeFolders(target);
    std::error_code ec;
    // From here game_files is incomplete until the marker is written again.
    const fs::path marker = target / kInstallMarker;
    fs::remove(marker, ec);
    if (ec) throw InstallError{ec.message()};
    const fs::path root = fs::weakly_canonical(target, ec);
    if (ec) throw InstallError{ec.message()};

    uint32_t error = 0;
    plat_file* img = plat_file_open(hostPath(image).c_str(), kGenericRead, kShareRead, PLAT_OPEN_EXISTING, 0, &error);
    if (!img) throw InstallError{"Cannot open the ISO."};
    FileCloser closer{img};
    uint64_t running = 0;
    for (const IsoFile& f : files) {
        const fs::path dest = target / ultra_build::utf8_path(f.path);
        const fs::path real = fs::weakly_canonical(dest, ec);
        if (ec || !inside(root, real)) throw InstallError{"unsafe path on the disc: " + f.path};
        if (f.folder) {
            makeFolders(dest);
            continue;
        }
        makeFolders(dest.parent_path());
        copyFile(img, f, dest, buffer, running, total);
        postStatus(T8("Extracting ") + f.path);
    }
    plat_file* m = plat_file_open(hostPath(marker).c_str(), kGenericWrite, 0, PLAT_CREATE_ALWAYS, 0, &error);
    if (!m) throw InstallError{"cannot create " + std::string(kInstallMarker)};
    FileCloser mc{m};
    static const char kText[] = "complete\n";
    if (plat_file_pwrite(m, kText, sizeof kText - 1, 0, &error) != int64_t(sizeof kText - 1) ||
        !plat_file_flush(m, &error))
        throw InstallError{"write failed: " + std::string(kInstallMarker)};
}

}  // namespace

bool safeDiscName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || strchr("/\\:<>\"|?*", c)) return false;
    // Windows drops trailing dots and blanks, so "a." would land on "a".
    if (name.back() == '.' || name.back() == ' ') return false;
    // Device names, with or without an extension.
    std::string base = lowerAscii(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return false;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        return false;
    return true;
}

void scanIso(const fs::path& image, std::vector<IsoFile>& files, std::string& error) {
    files.clear();
    error.clear();
    uint32_t err = 0;
    plat_file* f = plat_file_open(hostPath(image).c_str(), kGenericRead, kShareRead, PLAT_OPEN_EXISTING, 0, &err);
    if (!f) {
        error = "Cannot open the ISO.";
        return;
    }
    FileCloser closer{f};
    bool found = false;
    uint64_t start = 0;
    for (uint64_t c : kCandidates) {
        char magic[20];
        if (readAt(f, c + 0x10000, magic, 20) && memcmp(magic, kMagic, 20) == 0) {
            start = c;
            found = true;
            break;
        }
    }
    if (!found) {
        error = "This is not an original Xbox disc image.";
        return;
    }
    uint8_t v[4];
    const uint32_t rootSector = readAt(f, start + 0x10014, v, 4) ? le32(v) : 0;
    const uint32_t rootSize = readAt(f, start + 0x10018, v, 4) ? le32(v) : 0;
    IsoScanner(f, start, files).readDir(rootSector, rootSize, "", 0);
    if (files.empty()) error = "The disc image has no files.";
}

void extractIso(fs::path image) {
    try {
        const fs::path target = exeDir() / "game_files";
        std::vector<IsoFile> files;
        std::string error;
        scanIso(image, files, error);
        if (files.empty()) {
            postStatus(T8("Error: ") + error);
            postDone(false);
            return;
        }
        const IsoFile* xbe = nullptr;
        for (const IsoFile& f : files)
            if (lowerAscii(f.path) == "default.xbe") {
                xbe = &f;
                break;
            }
        if (!xbe) {
            postStatus(T8("Error: the disc has no default.xbe."));
            postDone(false);
            return;
        }
        const std::string refused = T8("Error: this ISO is not the USA retail The Marrowgate disc this port supports.");
        // The real default.xbe is a few MB: a larger one cannot be the release.
        if (xbe->size > kMaxXbeBytes) {
            postStatus(refused);
            postDone(false);
            return;
        }
        std::string digest;
        {
            uint32_t err = 0;
            plat_file* f = plat_file_open(hostPath(image).c_str(), kGenericRead, kShareRead, PLAT_OPEN_EXISTING, 0, &err);
            if (!f) {
                postStatus(T8("Error: ") + "Cannot open the ISO.");
                postDone(false);
                return;
            }
            FileCloser closer{f};
            std::vector<uint8_t> buffer(kCopyChunk);
            const HashResult r = hashRange(f, xbe->offset, xbe->size, buffer, &digest);
            if (r == HashResult::HasherFailed) {
                postStatus(T8("Error: the digest of default.xbe could not be computed (the system's hashing failed)."));
                postDone(false);
                return;
            }
            if (r == HashResult::Unreadable) digest.clear();
        }
        if (digest.size() != 64 || digest != g_expectedDigest) {
            postStatus(refused);
            postDone(false);
            return;
        }
        installFiles(image, files, target);
        iniSet(u"Paths", u"game_dir", u"");
        postDone(true);
    } catch (const InstallError& e) {
        postStatus(T8("Error: ") + e.text);
        postDone(false);
    } catch (const std::exception& e) {
        postStatus(T8("Error: ") + e.what());
        postDone(false);
    } catch (...) {
        postStatus(T8("Error: ") + "unexpected error");
        postDone(false);
    }
}

void pickIso() {
    if (g_busy.load()) return;
    std::u16string path;
    if (!g_ui->pick_file(g_hwnd, {{u"Xbox disc image (*.iso;*.xiso)", u"*.iso;*.xiso"}, {u"All files", u"*.*"}},
                         &path))
        return;
    if (g_busy.exchange(true)) return;
    g_ui->enable(g_play, false);
    g_ui->set_text(g_status, T(u"Checking disc..."));
    const fs::path image(path);
    bool started = false;
    try {
        started = g_ui->start_thread([image] { extractIso(image); });
    } catch (...) {
        started = false;
    }
    if (!started) {
        g_busy.store(false);
        refreshStatus();
        g_ui->set_text(g_status, T(u"The installation could not be started."));
    }
}

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    plat_sha256* h = plat_sha256_begin();
    if (!h) return {};
    if (!plat_sha256_update(h, bytes.data(), bytes.size())) {
        plat_sha256_free(h);
        return {};
    }
    uint8_t digest[32];
    if (!plat_sha256_end(h, digest)) return {};
    return hex(digest, 32);
}

bool xbeOk(const fs::path& folder, std::string& message) {
    fs::path found;
    bool any = false;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (lowerAscii(ultra_build::path_utf8(it->path().filename())) == "default.xbe") {
            found = it->path();
            any = true;
        }
    }
    if (!any) {
        message = T8("default.xbe was not found in that folder.");
        return false;
    }
    const std::string refused = T8("That default.xbe is not the USA retail release this port was built from.");
    // Streamed, and only up to a size the real file can have.
    std::string digest;
    uint32_t err = 0;
    plat_file* f = plat_file_open(hostPath(found).c_str(), kGenericRead, kShareRead, PLAT_OPEN_EXISTING, 0, &err);
    if (f) {
        FileCloser closer{f};
        plat_file_info info{};
        if (plat_file_query(f, &info, &err) && info.size <= kMaxXbeBytes) {
            std::vector<uint8_t> buffer(std::min<uint64_t>(info.size, kCopyChunk) + 1);
            if (hashRange(f, 0, info.size, buffer, &digest) == HashResult::HasherFailed) {
                message = T8("The digest of default.xbe could not be computed (the system's hashing failed).");
                return false;
            }
        }
    }
    if (digest.size() == 64 && digest == g_expectedDigest) return true;
    message = refused;
    return false;
}

void pickFolder() {
    // An installation running now would later clear the choice made here.
    if (g_busy.load()) return;
    std::u16string path;
    if (!g_ui->pick_folder(g_hwnd, T(u"Select the extracted The Marrowgate disc folder (contains default.xbe)"), &path))
        return;
    std::string message;
    if (xbeOk(fs::path(path), message)) {
        iniSet(u"Paths", u"game_dir", path);
        refreshStatus();
    } else {
        g_ui->message_box(g_hwnd, kLauncherTitle, W(message), lui_box::Warning);
    }
}
