// End to end on the text bench (filled in below).
#include "text_bench.h"
