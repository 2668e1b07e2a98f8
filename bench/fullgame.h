// The full-size game of the benchmarks, written into a fresh folder under
// `base` and removed with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tools/samplegame.h"

class FullGameFolder {
public:
    explicit FullGameFolder(const std::string& base = std::filesystem::temp_directory_path()) {
        std::string path = base + "/navrank-bench-XXXXXX";
        if (!mkdtemp(path.data())) return;
        path_ = path;
        ok_ = WriteSampleGame(path_, MakeFullGame()) != 0;
    }
    ~FullGameFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    FullGameFolder(const FullGameFolder&) = delete;
    FullGameFolder& operator=(const FullGameFolder&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};
