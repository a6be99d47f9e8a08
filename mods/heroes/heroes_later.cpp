// The redirect's later members, empty until written (see the header).
#include "mods/heroes/heroes_later.h"

