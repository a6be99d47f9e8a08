// The check of default.xbe's digest, the folder choice, and whether the game
// program can hold a folder's path.
#include <system_error>

#include "launcher/launcher.h"
#include "launcher/launcher_disc_io.h"
#include "platform/host_files.h"
#include "platform/sha256_hash.h"
#include "platform/sha256_text.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kHashChunk = 0x400000;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

}  // namespace

disc_io::HashResult disc_io::hashRange(plat_file* f, uint64_t offset, uint64_t size, std::vector<uint8_t>& buffer,
                                       std::string* out) {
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
    *out = plat_sha256_text(digest);
    return HashResult::Ok;
}

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    return plat_sha256_of(bytes.data(), bytes.size());
}

bool gameFolderFits(const fs::path& folder, std::string& message) {
    // The game program joins the folder and "\default.xbe" in one buffer.
    const size_t bytes = ultra_build::path_utf8(folder).size() + sizeof "\\default.xbe" - 1;
    if (bytes <= kMaxXbePathBytes) return true;
    const size_t most = kMaxXbePathBytes - (sizeof "\\default.xbe" - 1);
    message = T8("That folder's path is too long for the game: it may have at most ") + std::to_string(most) +
              T8(" characters, and ") + shownName(ultra_build::path_utf8(folder)) + T8(" has ") +
              std::to_string(bytes - (sizeof "\\default.xbe" - 1)) + ".";
    return false;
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
    // Without the release's digest no file can match: say so, not that the disc is wrong.
    if (g_expectedDigest.empty()) {
        message = noDigestMessage();
        return false;
    }
    const std::string refused = T8("That default.xbe is not the USA retail release this port was built from.");
    // A pipe or a device would never end the read (and a folder is no file).
    fs::file_status st = fs::status(found, ec);
    if (!ec && st.type() != fs::file_type::regular) {
        message = st.type() == fs::file_type::directory ? refused : T8("default.xbe in that folder is not a regular file.");
        return false;
    }
    // Streamed, and only up to a size the real file can have.
    std::string digest;
    disc_io::File f(found);
    if (f.f) {
        const uint64_t size = f.size();
        if (size <= kMaxXbeBytes) {
            std::vector<uint8_t> buffer(std::min<uint64_t>(size, kHashChunk) + 1);
            if (disc_io::hashRange(f.f, 0, size, buffer, &digest) == disc_io::HashResult::HasherFailed) {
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
    if (gameFolderFits(fs::path(path), message) && xbeOk(fs::path(path), message)) {
        iniSet(u"Paths", u"game_dir", path);
        refreshStatus();
    } else {
        g_ui->message_box(g_hwnd, kLauncherTitle, W(message), lui_box::Warning);
    }
}
