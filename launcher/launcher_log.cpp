// The launcher's own log beside the program: what the installer did and why
// it failed, for the user and for bug reports.
#include <mutex>

#include "launcher/launcher.h"
#include "launcher/launcher_disc_io.h"

void launcherLog(const std::string& line) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::u16string path = (exeDir() / kLauncherLogName).u16string();
    uint32_t error = 0;
    plat_file* f = plat_file_open(path.c_str(), disc_io::kGenericWrite, disc_io::kShareRead, PLAT_OPEN_ALWAYS, 0, &error);
    if (!f) return;  // the log is a convenience; the status line says the same
    plat_file_info info{};
    const std::string text = line + "\n";
    if (plat_file_query(f, &info, &error))
        plat_file_pwrite(f, text.data(), static_cast<uint32_t>(text.size()), info.size, &error);
    plat_file_close(f);
}
