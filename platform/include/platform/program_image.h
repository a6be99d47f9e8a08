// Where the program's own image lies in host memory, and which loaded module
// holds a host address: crash and hang reports print offsets from these.
#pragma once
#include <cstddef>
#include <cstdint>

struct plat_program_image {
    uint64_t base;     // first address of the loaded program image
    uint64_t size;     // its size in memory
    uint64_t code_lo;  // its first code section [code_lo, code_hi); 0, 0 when none was found
    uint64_t code_hi;
};

// Computed once; later calls return the same values.
const plat_program_image& plat_program_image_info();

// The file name (after the last folder separator) of the module holding
// `address`, and that module's base. Returns false when no module holds it.
bool plat_module_of_address(uint64_t address, char* name, size_t name_size, uint64_t* module_base);

// Full path of the program file. Returns false when it cannot be learnt.
bool plat_program_path(char* out, size_t out_size);
