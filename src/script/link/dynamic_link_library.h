// Libraries that scripts import routines from, and a character tree of export names.
//
// TDynamicLinkLibrary loads a shared object through the system loader (dlopen): from a file, where a
// bare name such as "libm.so.6" goes through the system's search path, or from an image held in a
// stream (for example one read from a script archive), which is written to an anonymous memory file
// (memfd_create) and opened through /proc/self/fd. Only ELF shared objects for x86-64 are accepted
// from a stream; the loader maps them, applies their relocations, loads what they need and runs their
// initialisers. Exports are looked up with dlsym.
//
// TExportTree keeps names byte by byte: each node is one character, its alternatives for the same
// position form a list in ascending byte order, and the node of a name's last character holds the
// value. Names compare exactly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQivaStream;

class TExportTree {
  public:
    TExportTree() = default;
    TExportTree(const TExportTree&) = delete;
    TExportTree& operator=(const TExportTree&) = delete;

    // Adds the name; false (and no change) when the name already has a value or is empty.
    bool Insert(const std::string& name, uint64_t value);
    // The value stored for exactly this name.
    bool Find(const std::string& name, uint64_t& value) const;

  private:
    struct TNode {
        uint8_t Character = 0;
        uint64_t Value = 0;
        bool HasValue = false;
        TNode* Parent = nullptr;
        TNode* Child = nullptr; // first alternative of the next character
        TNode* Previous = nullptr;
        TNode* Next = nullptr;
    };
    TNode* NewNode(uint8_t character, TNode* parent);

    TNode* Root = nullptr; // first alternative of the first character
    std::vector<std::unique_ptr<TNode>> Nodes;
};

class TDynamicLinkLibrary {
  public:
    explicit TDynamicLinkLibrary(const std::string& fileName);
    ~TDynamicLinkLibrary();
    TDynamicLinkLibrary(const TDynamicLinkLibrary&) = delete;
    TDynamicLinkLibrary& operator=(const TDynamicLinkLibrary&) = delete;

    // Frees a library held before, then loads the file; false when the loader refuses it.
    bool Load(const std::string& fileName);
    // Loads the shared object image held in the stream (read from its start); false on any failure.
    bool LoadFromStream(TQivaStream& stream);
    // Address of the named export, or nullptr.
    void* FindExport(const std::string& name) const;
    void Unload();

    const std::string& FileName() const { return LibraryFileName; }
    bool Loaded() const { return SystemHandle != nullptr; }

  private:
    std::string LibraryFileName;
    void* SystemHandle = nullptr;
};

using TDynamicLinkLibrarys = std::vector<std::unique_ptr<TDynamicLinkLibrary>>;
