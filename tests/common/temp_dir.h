// Scratch space for tests: a fresh folder of its own per use (mkdtemp under TMPDIR, so two checkouts or
// two test processes never meet), removed with everything in it when it goes out of scope, also when an
// assertion leaves the test early.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TTempDir {
  public:
    // `tag` becomes part of the folder's name, which helps when a kept folder is looked at later.
    explicit TTempDir(const std::string& tag = "test") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / ("zantrix_" + tag + "_XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        if (!keep_ && !path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    // Leaves the folder behind (for a failure worth looking at) and returns its name.
    std::string Keep() {
        keep_ = true;
        return path_.string();
    }
    // Full name of `name` inside the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes `bytes` to `name` inside the folder and returns its full name.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return File(name);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string Read(const std::string& name) const { return ReadWholeFile(File(name)); }

  private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// Makes a folder the working directory for the guard's lifetime.
class TWorkingDirectory {
  public:
    explicit TWorkingDirectory(const std::filesystem::path& folder) {
        std::error_code ec;
        previous_ = std::filesystem::current_path(ec);
        std::filesystem::current_path(folder, ec);
    }
    ~TWorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    TWorkingDirectory(const TWorkingDirectory&) = delete;
    TWorkingDirectory& operator=(const TWorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};
