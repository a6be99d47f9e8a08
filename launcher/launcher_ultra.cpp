// The texture build worker: runs the pack builder on its own thread and
// reports progress and messages to the window.
#include <exception>

#include "launcher/launcher.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

UltraBuilder g_ultraBuilder = [](const fs::path& root, const ultra_build::BuildProgress& progress,
                                 std::string& error, int threads) {
    return ultra_build::build(root, progress, error, threads);
};
std::function<bool(const fs::path&)> g_ultraNeeded = [](const fs::path& root) { return ultra_build::needed(root); };

// Calls of the progress callback in this run, over every build.
static std::atomic<uint64_t> s_calls{0};

void ultra_worker_reset_for_tests() {
    s_calls.store(0);
}

std::string trWhat(const std::string& message) {
    static const char* const whole[] = {
        "Writing the index",
        "The VANT58 texture pack is not in the game's folder.",
        "Could not write textures_ultra/index.bin.",
    };
    for (const char* w : whole)
        if (message == w) return T8(message);
    std::string out = message;
    static const char* const prefixes[] = {
        "Converting ",
        "Softening the edges of ",
        "Fixing the transparency of ",
        "Ultra textures ready: ",
    };
    for (const char* p : prefixes) {
        const std::string prefix = p;
        if (out.compare(0, prefix.size(), prefix) == 0) {
            out = T8(prefix) + out.substr(prefix.size());
            break;
        }
    }
    for (const char* w : {" pictures", " could not be made"}) {
        const std::string word = w;
        size_t at = out.find(word);
        if (at != std::string::npos) out.replace(at, word.size(), T8(word));
    }
    return out;
}

static void ultraWorker(bool fromPlay, const fs::path& root) {
    bool failed = true;
    std::string error;
    try {
        int last = -1;
        auto progress = [&last](double f, const std::string& m) {
            // The builder's fractions lie in 0..1; keep the conversion defined for any value.
            int v = !(f > 0) ? 0 : f >= 1 ? 1000 : static_cast<int>(f * 1000);
            if (v != last) {
                last = v;
                g_ui->post(g_hwnd, kMsgProgress, static_cast<uintptr_t>(v), 0);
            }
            const uint64_t n = s_calls.fetch_add(1);
            if (n % 8 == 0 || f >= 1) postStatus(T8("Ultra textures (once): ") + trWhat(m));
        };
        failed = g_ultraBuilder(root, progress, error, 0);
    } catch (const std::exception& e) {
        // Whatever escapes the builder ends this build, never the launcher.
        failed = true;
        error = e.what();
    } catch (...) {
        failed = true;
        error = "unexpected error";
    }
    if (failed) {
        try {
            postStatus(T8("Ultra textures: ") + trWhat(error));
        } catch (...) {
        }
    }
    // The window clears the busy flag on this message: it must always come.
    g_ui->post(g_hwnd, kMsgDone, failed ? 0 : 1, fromPlay ? kDoneBuildPlay : kDoneBuildUltraOnly);
}

void ultraBuild(bool fromPlay) {
    if (g_busy.load()) return;
    if (g_busy.exchange(true)) return;
    g_ui->enable(g_play, false);
    g_ui->set_text(g_status, T(u"Building the Ultra textures from the VANT58 pack (once; a few minutes)..."));
    const fs::path root = exeDir();
    bool started = false;
    try {
        started = g_ui->start_thread([fromPlay, root] { ultraWorker(fromPlay, root); });
    } catch (...) {
        started = false;
    }
    if (!started) {
        g_busy.store(false);
        g_ui->enable(g_play, true);
        g_ui->set_text(g_status, std::u16string(T(u"Ultra textures: ")) + T(u"The build could not be started."));
    }
}
