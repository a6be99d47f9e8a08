// Folder searches: at most 64 at once, one per open folder handle.
#pragma once

struct kfile;

enum { XBOX_DIR_SEARCHES = 64 };

// Ends the searches of an open folder (its last handle is closing).
void dir_search_release(kfile* folder);
// Searches in progress (tests).
int dir_searches_active();
