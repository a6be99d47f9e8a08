// Host libraries loaded at run time by name, and their entry points. No
// library is ever taken from the current folder: a file planted there must
// not run inside the program.
#pragma once

struct plat_library;

// A Windows system library from the system folder only (never the program
// folder, the current folder or the PATH). Null when it is not there, and
// always on other systems.
plat_library* plat_library_open_system(const char* name);

// A library from the program's folder, else the system folder (Windows); the
// system's loader search on other systems. Null when it is not found.
plat_library* plat_library_open(const char* name);

// A library by its full path only, with its own folder searched for the
// libraries it depends on (then the system folder; never the current
// folder). Null for a relative path or when it is not there.
plat_library* plat_library_open_path(const char* full_path);

// An entry point of an opened library; null when it lacks it.
void* plat_library_symbol(plat_library* library, const char* name);

// Lets a library go (tests; the program keeps the libraries it loads).
void plat_library_close(plat_library* library);
