// Installing the game data from a disc image: the digest check of the disc's
// default.xbe, the copy into a staging folder beside game_files, the check of
// the copy, and the swap that puts it in place. A failed or interrupted
// installation never leaves less than there was before.
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "launcher/launcher.h"
#include "launcher/launcher_disc_io.h"
#include "platform/host_files.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

#ifndef VAVODO_XBE_SHA256
#define VAVODO_XBE_SHA256 ""
#endif
// Compared as an exact string with the digest of the disc's default.xbe, so letter case counts.
// While it is empty, extractIso stops before hashing anything.
std::string g_expectedDigest = VAVODO_XBE_SHA256;

std::string noDigestMessage() {
    return T8("This launcher was built without the release's digest: build it again with VAVODO_XBE_SHA256 set "
              "to the SHA-256 of your disc's default.xbe (sha256sum default.xbe; see README).");
}
// When set, it is asked before each chunk is written, with the path of the disc entry; false takes
// the same way out as a full disk.
std::function<bool(const std::string&)> g_installWriteCheck;
// A negative value means the volume is asked for its free space; zero or more replaces that answer
// in checkSpace.
int64_t g_installFreeBytes = -1;

namespace {

// Size of one read, for hashing and copying alike, and so also the step in which the progress bar
// moves.
constexpr uint32_t kCopyChunk = 0x400000;  // 4 MiB
// Limits the names in skippedNotice, not the count: five skipped entries give three names and "
// and 2 more".
constexpr size_t kSkippedShown = 3;

// Guards s_notice, which the install thread writes in extractIso and the window takes once
// kMsgDone arrives.
std::mutex s_noticeLock;
std::string s_notice;

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences in disc names survive.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

std::string megabytes(uint64_t bytes) {
    // One tenth of a MB is taken as 104858 bytes. Adding one less than that before dividing rounds
    // up: 1 byte gives 0.1 MB, 104858 bytes still 0.1 and 104859 bytes 0.2.
    const uint64_t tenths = (bytes + 104857) / 104858;  // rounded up to 0.1 MB
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Component-wise: `p` lies strictly inside `root` (both canonical).
bool inside(const fs::path& root, const fs::path& p) {
    // Comparing whole components keeps a sibling out: with the root /g/stage, /g/stage2/a fails at
    // the second name, where a plain text prefix would have matched.
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (q == p.end() || *r != *q) return false;
    }
    // Equal paths end together, so the root itself does not count as inside.
    return q != p.end();
}

// finished() clears g_busy when this message arrives. A way out of extractIso that skipped it
// would leave the launcher busy and further installations refused.
void postDone(bool ok) {
    g_ui->post(g_hwnd, kMsgDone, ok ? 1 : 0, kDoneInstall);
}

// A failure: the status line and the launcher's log say the same.
void failLine(const std::string& line) {
    launcherLog(line);
    postStatus(line);
    postDone(false);
}
// The prefix alone is looked up in the translation; the reason follows as it was given.
void fail(const std::string& text) {
    failLine(T8("Error: ") + text);
}

// Carries a failure out of the copy or the swap. The inner catch in extractIso removes the staging
// folder, then the outer one hands the text to fail(), which puts "Error: " in front, so the text
// must not bring its own.
struct InstallError {
    std::string text;
};

std::string hostReason(const std::error_code& ec) {
    return ec ? ec.message() : "unknown cause";
}

void makeFolders(const fs::path& p) {
    std::error_code ec;
    // A folder that already exists makes this return false without an error, so the error code
    // decides and not the result.
    fs::create_directories(p, ec);
    if (ec) throw InstallError{"cannot create the folder " + ultra_build::path_utf8(p) + ": " + hostReason(ec)};
}

void removeAll(const fs::path& p) {
    std::error_code ec;
    // A path that does not exist is no error here, so callers need not test for it first.
    fs::remove_all(p, ec);
    if (ec) throw InstallError{"cannot remove " + ultra_build::path_utf8(p) + ": " + hostReason(ec)};
}

// State of one whole installation: the buffer is reused from file to file, and the two counters
// run over all of them so that the bar does not restart. The image handle is borrowed and must
// stay open as long as this is used.
struct Copy {
    plat_file* image;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kCopyChunk);
    uint64_t running = 0;
    // Must be summed before the first call of file(), since the progress and the disk-full text
    // are worked out from it.
    uint64_t total = 0;

    // running grows after a whole chunk is on disk, so a chunk that failed counts as still to
    // write: 10 MiB in all, failing in the second chunk, reports 10.0 MB needed and 6.0 MB left.
    [[noreturn]] void diskFull(const IsoFile& entry) const {
        throw InstallError{"the disk is full: writing " + shownName(entry.path) + " failed; the game files need " +
                           megabytes(total) + " in all, " + megabytes(total - running) + " of it still to write."};
    }

    // Copies one entry chunk by chunk. An entry of size zero skips the loop and still gets its
    // empty file.
    void file(const IsoFile& entry, const fs::path& dest) {
        disc_io::File out(dest, true);
        if (!out.f) throw InstallError{"cannot create " + shownName(entry.path)};
        uint32_t error = 0;
        for (uint64_t done = 0; done < entry.size;) {
            // The minimum is taken in 64 bits before narrowing, so a rest of 4 GiB or more is not
            // cut off. A file of 9 MiB goes in steps of 4, 4 and 1 MiB.
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(entry.size - done, kCopyChunk));
            if (!disc_io::readAt(image, entry.offset + done, buffer.data(), n))
                throw InstallError{"read failed: " + shownName(entry.path) +
                                   " (the disc image may be damaged or on a failing drive)"};
            if (g_installWriteCheck && !g_installWriteCheck(entry.path)) diskFull(entry);
            // A write may take fewer bytes than asked: the next round goes on at w, in the buffer
            // and in the file alike.
            for (uint32_t w = 0; w < n;) {
                int64_t k = plat_file_pwrite(out.f, buffer.data() + w, n - w, done + w, &error);
                // Zero bytes written counts as a failure too; w would not move and the loop would
                // not end.
                if (k <= 0) {
                    if (error == PLAT_ERR_DISK_FULL) diskFull(entry);
                    throw InstallError{"write failed: " + shownName(entry.path) + " (error " +
                                       std::to_string(error) + ")"};
                }
                w += static_cast<uint32_t>(k);
            }
            done += n;
            running += n;
            // In thousandths, the range launcherStart gives the bar: 300 of 1200 bytes posts 250.
            g_ui->post(g_hwnd, kMsgProgress, static_cast<uintptr_t>(total ? running * 1000 / total : 0), 0);
        }
        // A full disk may show itself as late as the flush, so its result is checked like that of
        // a write.
        if (!plat_file_flush(out.f, &error)) {
            if (error == PLAT_ERR_DISK_FULL) diskFull(entry);
            throw InstallError{"write failed: " + shownName(entry.path) + " (error " + std::to_string(error) + ")"};
        }
    }
};

// The folder must exist by now, which is why copyInto creates it first.
void checkSpace(const fs::path& folder, uint64_t total) {
    uint64_t available = 0;
    if (g_installFreeBytes >= 0) {
        available = uint64_t(g_installFreeBytes);
    } else {
        uint64_t size = 0;
        uint32_t error = 0;
        if (!plat_volume_space(folder.u16string().c_str(), &size, &available, &error)) return;  // the copy will say
    }
    // Exactly enough is accepted. The total counts file contents and not what the file system
    // adds, so the copy can still run out of space and has its own check.
    if (available < total)
        throw InstallError{"the disk is full: the game files need " + megabytes(total) + ", and only " +
                           megabytes(available) + " are free on the disk of " + ultra_build::path_utf8(folder) + "."};
}

// Copies every entry into `staging`, checks the copied default.xbe and writes
// the marker last.
void copyInto(const fs::path& image, const std::vector<IsoFile>& files, const IsoFile& xbe, const fs::path& staging) {
    // Starting empty also keeps an old marker or a file from another disc out of the new
    // installation.
    removeAll(staging);  // what an interrupted installation left
    makeFolders(staging);
    std::error_code ec;
    // Resolved after the folder was made, so that links in its path are followed here just as they
    // are for each entry below.
    const fs::path root = fs::weakly_canonical(staging, ec);
    if (ec) throw InstallError{"cannot use the folder " + ultra_build::path_utf8(staging) + ": " + hostReason(ec)};

    disc_io::File img(image);
    if (!img.f) throw InstallError{"Cannot open the ISO."};
    Copy copy{img.f};
    for (const IsoFile& f : files) copy.total += f.size;
    checkSpace(staging, copy.total);
    for (const IsoFile& f : files) {
        const fs::path dest = staging / ultra_build::utf8_path(f.path);
        // The entry does not exist yet, so the weak form is needed: it resolves what exists and
        // folds ".." in the rest. A path like ../x then lands outside the root and stops the
        // installation before anything is created for it.
        const fs::path real = fs::weakly_canonical(dest, ec);
        if (ec || !inside(root, real)) throw InstallError{"unsafe path on the disc: " + shownName(f.path)};
        if (f.folder) {
            makeFolders(dest);
            continue;
        }
        // A file does not depend on its folder's own entry coming earlier in the list.
        makeFolders(dest.parent_path());
        copy.file(f, dest);
        postStatus(T8("Extracting ") + f.path);
    }
    // What was written is what was checked: the copy is hashed once more.
    std::string message;
    if (!xbeOk(staging, message) || !fs::exists(staging / ultra_build::utf8_path(xbe.path)))
        throw InstallError{"the copied default.xbe is not the one that was checked (" + message + ")"};
    // gameFilesReady accepts game_files only with this marker, so it may not exist before all
    // files are copied and checked.
    disc_io::File m(staging / kInstallMarker, true);
    static const char kText[] = "complete\n";
    uint32_t error = 0;
    // The size without the terminating zero: 9 bytes. The tests run left to right, so a file that
    // did not open is neither written nor flushed.
    if (!m.f || plat_file_pwrite(m.f, kText, sizeof kText - 1, 0, &error) != int64_t(sizeof kText - 1) ||
        !plat_file_flush(m.f, &error))
        throw InstallError{"cannot write " + std::string(kInstallMarker) + " (error " + std::to_string(error) + ")"};
}

// Puts `staging` in the place of `target`, keeping the old one until the new
// one is there.
void swapIn(const fs::path& staging, const fs::path& target, const fs::path& previous) {
    std::error_code ec;
    // Frees the name for the rename below. An older installation waiting there must have been put
    // back already, which recoverInstall does before the copy starts.
    removeAll(previous);
    // A link whose target is gone does not "exist" but still occupies the name, hence the second
    // test.
    const bool had = fs::exists(target, ec) || fs::is_symlink(target, ec);
    if (had) {
        fs::rename(target, previous, ec);
        if (ec)
            throw InstallError{"cannot move the old " + ultra_build::path_utf8(target) + " aside (is the game running?): " +
                               hostReason(ec)};
    }
    // Between the two renames there is no game_files at all. If the process ends here,
    // recoverInstall finds the old folder under its other name and moves it back.
    fs::rename(staging, target, ec);
    if (ec) {
        // A separate code, so that moving the old folder back does not overwrite the reason
        // reported below.
        std::error_code back;
        if (had) fs::rename(previous, target, back);
        throw InstallError{"cannot put the new game files in place at " + ultra_build::path_utf8(target) + ": " +
                           hostReason(ec)};
    }
    fs::remove_all(previous, ec);  // a leftover costs only disk space
}

std::string skippedNotice(const std::vector<IsoSkipped>& skipped) {
    if (skipped.empty()) return {};
    std::string text = T8("Skipped ") + std::to_string(skipped.size()) +
                       (skipped.size() == 1 ? T8(" disc entry that cannot be installed: ")
                                            : T8(" disc entries that cannot be installed: "));
    for (size_t i = 0; i < skipped.size() && i < kSkippedShown; i++) {
        if (i) text += ", ";
        text += shownName(skipped[i].path);
        if (!skipped[i].reason.empty()) text += " (" + skipped[i].reason + ")";
    }
    if (skipped.size() > kSkippedShown) text += T8(" and ") + std::to_string(skipped.size() - kSkippedShown) + T8(" more");
    return text + ".";
}

}  // namespace

std::string takeInstallNotice() {
    std::lock_guard<std::mutex> lock(s_noticeLock);
    // Taking the text empties it, so a notice is shown once.
    return std::exchange(s_notice, {});
}

// Undoes a swap that stopped halfway. If game_files exists, the other folder is a mere leftover
// and is left alone. A failed rename is not reported; the status line then shows the files as not
// installed.
void recoverInstall() {
    const fs::path target = exeDir() / "game_files", previous = exeDir() / kPreviousFolder;
    std::error_code ec;
    if (!fs::exists(target, ec) && fs::is_directory(previous, ec)) fs::rename(previous, target, ec);
}

// Runs on the worker thread that pickIso starts. Up to the staging copy nothing of an existing
// installation is replaced; each way out reports through kMsgDone, and exceptions are turned into
// a status line here.
void extractIso(fs::path image) {
    try {
        {
            std::lock_guard<std::mutex> lock(s_noticeLock);
            s_notice.clear();
        }
        launcherLog("Installing from " + ultra_build::path_utf8(image));
        const fs::path target = exeDir() / "game_files";
        std::vector<IsoFile> files;
        std::vector<IsoSkipped> skipped;
        std::string error;
        scanIso(image, files, error, &skipped);
        if (files.empty()) return fail(error);
        const IsoFile* xbe = nullptr;
        // The whole path is compared, so a default.xbe inside a folder of the disc does not count.
        // The pointer refers into files, which must not change afterwards.
        for (const IsoFile& f : files)
            if (lowerAscii(f.path) == "default.xbe") {
                xbe = &f;
                break;
            }
        if (!xbe) return failLine(T8("Error: the disc has no default.xbe."));
        if (g_expectedDigest.empty()) return failLine(noDigestMessage());
        const std::string refused = T8("Error: this ISO is not the USA retail The Marrowgate disc this port supports.");
        // The real default.xbe is a few MB: a larger one cannot be the release.
        if (xbe->size > kMaxXbeBytes) return failLine(refused);
        std::string digest;
        {
            disc_io::File f(image);
            if (!f.f) return fail("Cannot open the ISO.");
            std::vector<uint8_t> buffer(kCopyChunk);
            const disc_io::HashResult r = disc_io::hashRange(f.f, xbe->offset, xbe->size, buffer, &digest);
            if (r == disc_io::HashResult::HasherFailed)
                return failLine(
                    T8("Error: the digest of default.xbe could not be computed (the system's hashing failed)."));
            // With the digest cleared, an unreadable file fails the length test below and is
            // refused like a wrong disc.
            if (r == disc_io::HashResult::Unreadable) digest.clear();
        }
        if (digest.size() != 64 || digest != g_expectedDigest) return failLine(refused);
        if (std::string message; !gameFolderFits(target, message)) return fail(message);
        // Must come before swapIn, which deletes the previous folder: after an interrupted swap
        // that folder holds the one complete copy.
        recoverInstall();
        const fs::path staging = exeDir() / kStagingFolder;
        try {
            copyInto(image, files, *xbe, staging);
            swapIn(staging, target, exeDir() / kPreviousFolder);
        } catch (...) {
            std::error_code ec;
            // The error code form does not throw for a failed removal, so the first failure is the
            // one passed on.
            fs::remove_all(staging, ec);
            throw;
        }
        // An empty game_dir makes gameFilesReady look at game_files again, in place of a folder
        // chosen earlier.
        iniSet(u"Paths", u"game_dir", u"");
        const std::string notice = skippedNotice(skipped);
        launcherLog("Installed into " + ultra_build::path_utf8(target) + (notice.empty() ? "" : ". " + notice));
        {
            // Stored before kMsgDone is posted, because finished() fetches the notice on that
            // message.
            std::lock_guard<std::mutex> lock(s_noticeLock);
            s_notice = notice;
        }
        postDone(true);
    } catch (const InstallError& e) {
        fail(e.text);
    } catch (const std::exception& e) {
        fail(std::string("unexpected error: ") + e.what());
    } catch (...) {
        fail("unexpected error");
    }
}

void pickIso() {
    // Keeps the file dialog from opening during other work. The flag is claimed further down,
    // after the dialog, so that cancelling leaves nothing to undo.
    if (g_busy.load()) return;
    std::u16string path;
    if (!g_ui->pick_file(g_hwnd, {{u"Xbox disc image (*.iso;*.xiso)", u"*.iso;*.xiso"}, {u"All files", u"*.*"}},
                         &path))
        return;
    // Tests and claims in one step, in case other work began while the dialog was open.
    if (g_busy.exchange(true)) return;
    g_ui->enable(g_play, false);
    g_ui->set_text(g_status, T(u"Checking disc..."));
    const fs::path image(path);
    bool started = false;
    try {
        // The path is captured by value, since the thread outlives this function.
        started = g_ui->start_thread([image] { extractIso(image); });
    } catch (...) {
        started = false;
    }
    if (!started) {
        // No worker means no kMsgDone, so the flag is released here. refreshStatus writes the
        // status line too and therefore runs before the error text is set.
        g_busy.store(false);
        refreshStatus();
        g_ui->set_text(g_status, T(u"The installation could not be started."));
    }
}
