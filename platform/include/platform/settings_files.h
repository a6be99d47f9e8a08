// Small whole-file operations on the program's own narrow-character paths
// (the settings file and the folders beside the program); host_files.h is the
// UTF-16 interface of the guest file system. Either "/" or "\\" separates
// folders, as for plat_fopen_read.
#pragma once
#include <cstddef>

// True when `path` names an existing file (not a folder).
bool plat_file_exists(const char* path);
// True when `path` names an existing folder.
bool plat_folder_exists(const char* path);
// Moves `from` to `to`, replacing `to` when it exists. Returns false when the
// move failed; `to` is then as it was.
bool plat_file_rename_replace(const char* from, const char* to);
// Deletes a file. True when it was deleted.
bool plat_file_delete(const char* path);
// Creates a folder (its parent must exist). True when the folder exists afterwards.
bool plat_make_folder(const char* path);
// Writes `size` bytes as the whole of `path`: into a new temporary file in the
// same folder, then moved into place. On failure `path` is left as it was and
// no temporary file remains.
bool plat_file_write_replace(const char* path, const void* data, size_t size);

// A fresh name for a temporary file beside `path` ("<path>.~<process>.<n>").
// Returns false when it does not fit in `size`.
bool plat_temp_name_beside(const char* path, char* out, size_t size);

// Test seam: when set, every plat_file_rename_replace asks the hook first and
// fails (without moving anything) when it returns false.
void plat_set_rename_hook(bool (*hook)(const char* from, const char* to));
