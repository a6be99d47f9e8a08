// Fuzz target of the settings migration and the settings step's reads: the
// input as the settings file beside the program, migrated when it is of an
// older template, then read by the export. Whatever it holds, the settings
// file then has the current template version, and neither the file nor the
// migration's log holds a control byte (tab and line breaks aside): a line
// that is not text is dropped, not carried. The export says each value it
// cannot use in one line of text, once per key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/profile.h"
#include "runtime/env.h"
#include "runtime/settings.h"
#include "support/settings_variables.h"
#include "support/test_files.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

bool text_only(const std::string& bytes) {
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path home = std::filesystem::absolute("settings_migration_fuzz.home");
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::filesystem::path ini = home / "marrowgate_vavodo.ini";
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool old = plat_profile_get_int("Developer", "ini_version", 0, ini.string().c_str()) < 2;
    mk_settings_migrate(ini.string().c_str());
    FILE* log = tmpfile();
    check(log != nullptr);
    mk_settings_migration_report(log);
    std::string said;
    std::rewind(log);
    for (int c; (c = std::fgetc(log)) != EOF;) said += static_cast<char>(c);
    std::fclose(log);
    check(text_only(said));
    if (old) {
        // Migrated (or, when it could not be moved aside, left and said so).
        const std::string migrated = vavodo_test::read_all(ini);
        if (std::filesystem::exists(home / "marrowgate_vavodo.ini.old")) {
            check(text_only(migrated));
            check(plat_profile_get_int("Developer", "ini_version", 0, ini.string().c_str()) == 2);
        }
    }
    // The export reads whatever the file holds now, with nothing of an
    // earlier run in the environment (which would win over the file).
    snprintf(g_exe_dir, sizeof g_exe_dir, "%s", home.string().c_str());
    snprintf(g_ini_path, sizeof g_ini_path, "%s", ini.string().c_str());
    for (const char* name : vavodo_test::kSettingsVariables) mk_setenv(name, nullptr);
    mk_setenv("MARROWGATE_MULTICORE", "1");  // no pinning of this process
    mk_settings_export();
    log = tmpfile();
    check(log != nullptr);
    mk_settings_refusal_report(log);
    said.clear();
    std::rewind(log);
    for (int c; (c = std::fgetc(log)) != EOF;) said += static_cast<char>(c);
    std::fclose(log);
    check(text_only(said));
    std::set<std::string> keys;  // "[section] key": one line each
    for (size_t at = 0; at < said.size();) {
        check(said.compare(at, 12, "[SETTINGS] [") == 0);
        const size_t end = said.find('\n', at);
        check(end != std::string::npos);  // every line ends
        const size_t eq = said.find('=', at);
        check(eq < end);
        check(keys.insert(said.substr(at + 11, eq - at - 11)).second);
        at = end + 1;
    }
    return 0;
}
