// The test seam of plat_sha256_begin, the same on both tiers.
#pragma once

// False when a test hook is set and answers that the provider cannot be opened.
bool sha256_hook_allows();
