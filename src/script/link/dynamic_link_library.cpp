#include "script/link/dynamic_link_library.h"

#include "support/qiva_stream.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

TExportTree::TNode* TExportTree::NewNode(uint8_t character, TNode* parent) {
    Nodes.push_back(std::make_unique<TNode>());
    TNode* node = Nodes.back().get();
    node->Character = character;
    node->Parent = parent;
    return node;
}

bool TExportTree::Insert(const std::string& name, uint64_t value) {
    if (name.empty()) return false;
    TNode** level = &Root;
    TNode* parent = nullptr;
    TNode* node = nullptr;
    for (char ch : name) {
        const uint8_t c = uint8_t(ch);
        TNode* previous = nullptr;
        TNode* at = *level;
        while (at && at->Character < c) {
            previous = at;
            at = at->Next;
        }
        if (at && at->Character == c) {
            node = at;
        } else { // link a new alternative in at its ordered place
            node = NewNode(c, parent);
            node->Previous = previous;
            node->Next = at;
            if (at) at->Previous = node;
            if (previous)
                previous->Next = node;
            else
                *level = node;
        }
        parent = node;
        level = &node->Child;
    }
    if (node->HasValue) return false;
    node->Value = value;
    node->HasValue = true;
    return true;
}

bool TExportTree::Find(const std::string& name, uint64_t& value) const {
    const TNode* level = Root;
    const TNode* node = nullptr;
    for (char ch : name) {
        const uint8_t c = uint8_t(ch);
        node = level;
        while (node && node->Character != c)
            node = node->Next;
        if (!node) return false;
        level = node->Child;
    }
    if (!node || !node->HasValue) return false;
    value = node->Value;
    return true;
}

TDynamicLinkLibrary::TDynamicLinkLibrary(const std::string& fileName) : LibraryFileName(fileName) {}

TDynamicLinkLibrary::~TDynamicLinkLibrary() {
    Unload();
}

bool TDynamicLinkLibrary::Load(const std::string& fileName) {
    Unload();
    if (fileName.empty()) return false; // dlopen(nullptr) would hand out the program itself
    SystemHandle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    return SystemHandle != nullptr;
}

bool TDynamicLinkLibrary::LoadFromStream(TQivaStream& stream) {
    Unload();
    const int32_t size = stream.Size();
    if (size < int32_t(sizeof(Elf64_Ehdr))) return false;
    Elf64_Ehdr header;
    if (stream.ReadAt(0, &header, sizeof header) != int32_t(sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_type != ET_DYN || header.e_machine != EM_X86_64)
        return false;

    const int fd = memfd_create("script-library", MFD_CLOEXEC); // the name only shows in /proc
    if (fd < 0) return false;
    bool written = stream.Seek(0) == 0;
    char buffer[65536];
    for (int32_t left = size; written && left > 0;) {
        const int32_t n = stream.Read(buffer, left < int32_t(sizeof buffer) ? left : int32_t(sizeof buffer));
        if (n <= 0) {
            written = false;
            break;
        }
        for (int32_t done = 0; done < n;) {
            const ssize_t w = write(fd, buffer + done, size_t(n - done));
            if (w <= 0) {
                written = false;
                break;
            }
            done += int32_t(w);
        }
        left -= n;
    }
    if (written) {
        // The mapping keeps the memory file alive after the descriptor is closed.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        SystemHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    close(fd);
    return SystemHandle != nullptr;
}

void* TDynamicLinkLibrary::FindExport(const std::string& name) const {
    if (!SystemHandle || name.empty()) return nullptr;
    return dlsym(SystemHandle, name.c_str());
}

void TDynamicLinkLibrary::Unload() {
    if (SystemHandle) dlclose(SystemHandle);
    SystemHandle = nullptr;
}
