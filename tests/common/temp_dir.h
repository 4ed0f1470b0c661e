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
        if (mkdtemp(pattern.data())) Folder = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        if (!Kept && !Folder.empty()) std::filesystem::remove_all(Folder, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    bool Ok() const { return !Folder.empty(); }
    const std::filesystem::path& Path() const { return Folder; }
    // Leaves the folder behind (for a failure worth looking at) and returns its name.
    std::string Keep() {
        Kept = true;
        return Folder.string();
    }
    // Full name of `name` inside the folder.
    std::string File(const std::string& name) const { return (Folder / name).string(); }
    // Writes `bytes` to `name` inside the folder and returns its full name.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Folder / name, std::ios::binary) << bytes;
        return File(name);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string Read(const std::string& name) const { return ReadWholeFile(File(name)); }

  private:
    std::filesystem::path Folder;
    bool Kept = false;
};

// Makes a folder the working directory for the guard's lifetime.
class TWorkingDirectory {
  public:
    explicit TWorkingDirectory(const std::filesystem::path& folder) {
        std::error_code ec;
        Previous = std::filesystem::current_path(ec);
        std::filesystem::current_path(folder, ec);
    }
    ~TWorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(Previous, ec);
    }
    TWorkingDirectory(const TWorkingDirectory&) = delete;
    TWorkingDirectory& operator=(const TWorkingDirectory&) = delete;

  private:
    std::filesystem::path Previous;
};
