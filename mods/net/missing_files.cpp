/*
 * Turns the host path of a game file that could not be opened into a debug log line and a banner,
 * leaving out null paths, paths without the game folder's name and movies.
 */
#include "mods/net/missing_files.h"

#include <cstdio>
#include <cstring>

#include "kernel/file_services.h"
#include "mods/net/net_state.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

namespace {

constexpr const char* kFolder = "game_files";
constexpr size_t kMostShown = 199;

bool separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void net_missing_file(const char* host_path) {
    if (!host_path) return;
    const char* from = std::strstr(host_path, kFolder);
    if (!from || std::strstr(from, "FMV") || std::strstr(from, ".bik")) return;
    mk_dbg("[FILES] this machine is missing a game file: %s\n", from);
    const char* below = from + std::strlen(kFolder);
    // "game_files/a/b.dat" is shown as "a/b.dat", cut to 199 characters; a path that ends at the
    // folder shows an empty text.
    if (separator(*below)) below++;
    char shown[kMostShown + 1];
    std::snprintf(shown, sizeof(shown), "%s", below);
    // Not timed: it stays until something else takes the banner.
    net_live().game.banner("MISSING GAME FILE in game_files:", shown);
}

void net_missing_hook() {
    vavodo_hook_set(xbox_on_missing_file, &net_missing_file);
}
