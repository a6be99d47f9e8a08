// Helpers shared by the settings files.
#pragma once
#include <cstddef>

// Reads of the settings file g_ini_path (defaults when it or the key is missing).
void settings_str(const char* section, const char* key, const char* def, char* out, size_t size);
int settings_int(const char* section, const char* key, int def);

// Fresh reads of the process environment: the cached lookups would freeze a
// value the settings step is about to set.
bool settings_env_is_set(const char* name);
// Sets `name` to `value` unless the environment already holds it.
void settings_env_default(const char* name, const char* value);

// The extra option keys, exported as VAVODO_OPT_ and the key in capitals.
extern const char* const mk_more_keys[15];
