// One-time copy of saves that older builds kept in the game folder.
#include <string>

#include "kernel/bridge.h"
#include "kernel/path_mapping.h"
#include "platform/host_files.h"

// Copies one folder and calls itself for each subfolder. The start folder has depth 0, so folders
// down to depth 16 are copied and deeper ones are left out.
void copy_tree(const std::u16string& source, const std::u16string& destination, int depth) {
    if (depth > 16) return;
    uint32_t error;
    if (!plat_create_folder(destination.c_str(), &error)) return;
    // Built only to measure it: the search call takes the folder and the mask separately.
    std::u16string pattern = source + u"\\*";
    if (pattern.size() >= XBOX_PATH_CHARS) return;
    plat_dir_entry entry;
    plat_dir_search* search = plat_dir_search_start(source.c_str(), u"*", &entry, &error);
    if (!search) return;
    do {
        if (entry.name == u"." || entry.name == u"..") continue;
        // Following a link could lead out of the save tree or round in a loop.
        if (entry.info.attributes & PLAT_ATTR_REPARSE_POINT) continue;
        std::u16string from = source + u"\\" + entry.name;
        std::u16string to = destination + u"\\" + entry.name;
        if (from.size() >= XBOX_PATH_CHARS || to.size() >= XBOX_PATH_CHARS) continue;
        if (entry.info.attributes & PLAT_ATTR_DIRECTORY)
            copy_tree(from, to, depth + 1);
        else
            plat_copy_file(from.c_str(), to.c_str(), &error);
    } while (plat_dir_search_next(search, &entry));
    plat_dir_search_close(search);
}

void xbox_migrate_saves(const std::u16string& game_root, const std::u16string& save_root) {
    for (const char16_t* name : {u"UDATA", u"TDATA"}) {
        std::u16string source = game_root + u"\\" + name;
        std::u16string destination = save_root + u"\\" + name;
        // The copy grows under this name and gets the final one by the rename below, so an
        // interrupted run leaves no half-filled destination for the next run to take as finished.
        std::u16string staging = destination + u".migrating";
        if (source.size() >= XBOX_PATH_CHARS || destination.size() >= XBOX_PATH_CHARS ||
            staging.size() >= XBOX_PATH_CHARS)
            continue;
        plat_file_info info;
        uint32_t error;
        if (!plat_path_query(source.c_str(), &info, &error) || !(info.attributes & PLAT_ATTR_DIRECTORY)) continue;
        // Anything already at the destination ends the work for this name, which makes the copy a
        // one-time step and keeps newer saves from being overwritten.
        if (plat_path_query(destination.c_str(), &info, &error)) continue;
        copy_tree(source, staging, 0);
        std::string from = plat_utf16_to_utf8(source.c_str()), to = plat_utf16_to_utf8(destination.c_str());
        if (plat_rename(staging.c_str(), destination.c_str(), &error))
            xbox_log(XBOX_LOG_INFO, "PATH", "Saves: copied %s to %s (original kept)", from.c_str(), to.c_str());
        else
            xbox_log(XBOX_LOG_WARN, "PATH", "Saves: could not finish copying %s to %s", from.c_str(), to.c_str());
    }
}
