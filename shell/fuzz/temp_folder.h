// A scratch folder for one fuzzing process, in memory where the system offers it,
// removed when the process exits normally.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzz_temp_folder() {
    static std::string folder;
    if (folder.empty()) {
        folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        folder += "/orvane-fuzz-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    return folder;
}
