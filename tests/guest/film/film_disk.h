// The film tests' game disc: the system library's guest window with its
// kernel bound, the library's thread data and guarded frames, and a game
// folder behind drive D. With `threads` the library's thread list is made
// ready too, so that the film's services run on real guest threads. Laid
// out from a film fixture's lay_out_guest(), before anything is planted.
#pragma once
#include <memory>
#include <string>

#include "guest/xapi/xapi_disk_fixture.h"

namespace vavodo_test {

class FilmDisk {
public:
    void lay_out(bool threads) {
        imports_ = std::make_unique<BoundImports>();
        plant_library_thread_data();
        if (threads) {
            // The thread notification list starts empty, its lock initialised.
            wr32(0x001D80C0, 0x001D80C0);
            wr32(0x001D80C4, 0x001D80C0);
            kernel_call(0x0016FFA8, {0x001D80A4});
        }
        crt_frames_ = std::make_unique<CrtFrameFakes>();
        folders_ = std::make_unique<GameFolders>();
    }
    void tear_down() {
        folders_.reset();
        crt_frames_.reset();
        imports_.reset();
    }
    // Writes the file into the game folder.
    void put(const std::string& name, const std::string& bytes) const { write_all(folders_->game / name, bytes); }

private:
    std::unique_ptr<BoundImports> imports_;
    std::unique_ptr<CrtFrameFakes> crt_frames_;
    std::unique_ptr<GameFolders> folders_;
};

}  // namespace vavodo_test
