/*
 * Holds the label hook, null until set, so labels do nothing.
 */
#include "runtime/entry_labels.h"

vavodo_label_fn g_vavodo_label_hook = nullptr;
