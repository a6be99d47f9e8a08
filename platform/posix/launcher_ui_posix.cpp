// The launcher's layer on Linux: headless. Status texts and message boxes go
// to standard error, system dialogs are cancelled, programs start for real.
#include "platform/launcher_ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/launcher_ui_headless.h"
#include "platform/program_image.h"

namespace {

// The program and arguments of a Windows-style command line: the first token
// may be quoted; the others are split at blanks.
std::vector<std::string> split_command(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') i++;
        if (i >= line.size()) break;
        std::string token;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            token = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
            token = line.substr(i, end - i);
            i = end;
        }
        out.push_back(token);
    }
    return out;
}

class PosixLauncherUi : public HeadlessLauncherUi {
public:
    std::u16string program_path() override {
        char path[4096];
        return plat_program_path(path, sizeof path) ? plat_utf8_to_utf16(path) : std::u16string();
    }

    bool start_process(const std::u16string& command_line, const std::u16string& folder, bool no_window) override {
        (void)no_window;
        std::vector<std::string> argv = split_command(plat_utf16_to_utf8(command_line.c_str()));
        if (argv.empty()) return false;
        // The Windows program names end in ".exe"; the Linux builds do not.
        struct stat st;
        if (stat(argv[0].c_str(), &st) != 0 && argv[0].size() > 4 &&
            argv[0].compare(argv[0].size() - 4, 4, ".exe") == 0)
            argv[0].resize(argv[0].size() - 4);
        const std::string dir = plat_utf16_to_utf8(folder.c_str());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // A close-on-exec pipe tells the parent whether the program started.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0) {
            close(fds[0]);
            setsid();
            int err = 0;
            if (!dir.empty() && chdir(dir.c_str()) != 0) err = errno;
            if (!err) {
                execv(args[0], args.data());
                err = errno;
            }
            ssize_t unused = write(fds[1], &err, sizeof err);
            (void)unused;
            _exit(127);
        }
        close(fds[1]);
        int err = 0;
        ssize_t n;
        do {
            n = read(fds[0], &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        close(fds[0]);
        return n == 0;  // the pipe closed on a successful exec
    }

    int message_box(lui_wnd owner, const std::u16string& caption, const std::u16string& text, lui_box kind) override {
        return HeadlessLauncherUi::message_box(owner, caption, text, kind);
    }

protected:
    void on_text(const Window& w) override {
        // The status line (the one static control with a positive id).
        if (!w.top && w.kind == lui_control::Static && w.id > 0)
            fprintf(stderr, "[launcher] %s\n", plat_utf16_narrow(w.text).c_str());
    }
};

}  // namespace

LauncherUi& plat_launcher_ui() {
    static PosixLauncherUi ui;
    return ui;
}

bool plat_launcher_probe(const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&,
                         uint32_t, lui_probe*) {
    return false;
}
