// A trie from code-point strings to 64-bit values, with a small cache of recent keys.
//
// Each node holds one code point of a key position; the nodes of one position form a sibling list in
// ascending code-point order, and a node's child heads the list of the next position. A key of n code
// points is present when the walk from the root reaches a node at depth n with `KeyEnds` set. Nodes
// are freed only by Clear: Delete just clears `KeyEnds`.
//
// The cache holds the 32 keys most recently added or found (overwritten cyclically) with their hash,
// so a name the preprocessor meets again and again (directive names, macros in use) costs one scan of
// 32 hashes instead of a walk through long sibling lists. It is off after construction.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "script/text/ucs4_string.h"

// The abstract tree: every operation does nothing or fails here.
class TStringTree {
  public:
    virtual ~TStringTree() = default;
    virtual void Clear() {}
    virtual void DumpTree() {}
    virtual void PrintKeys() {}
    virtual void AddAllTo(TStringTree* target) {}
    virtual void CopyTo(TStringTree* target) {}
    virtual void AssignTo(TStringTree* target) { CopyTo(target); }
    virtual void AssignFrom(TStringTree* source) {
        if (source) source->AssignTo(this);
    }
    virtual bool Add(TUCS4VIEW key, bool replace, uint64_t value) { return false; }
    virtual bool Delete(TUCS4VIEW key) { return false; }
    virtual bool Find(TUCS4VIEW key, uint64_t& value) { return false; }
};

// The key hash of the cache: h = (h rotated right by 13) + c for every code point.
inline uint32_t StringTreeHash(TUCS4VIEW key) {
    uint32_t h = 0;
    for (char32_t c : key)
        h = ((h >> 13) | (h << 19)) + uint32_t(c);
    return h;
}

class TStringTreeMemory : public TStringTree {
  public:
    struct TNode {
        uint32_t CodePoint = 0;
        uint64_t Value = 0;
        bool KeyEnds = false;
        TNode* Parent = nullptr;
        TNode* Child = nullptr;
        TNode* Previous = nullptr;
        TNode* Next = nullptr;
    };
    static constexpr int kCacheSlots = 32;

    TStringTreeMemory() = default;
    ~TStringTreeMemory() override { Clear(); }
    TStringTreeMemory(const TStringTreeMemory&) = delete;
    TStringTreeMemory& operator=(const TStringTreeMemory&) = delete;

    void Clear() override;
    void DumpTree() override;  // node rows, indented, code points in decimal, to standard output
    void PrintKeys() override; // every key in tree order, UTF-8, one per line, to standard output
    void AddAllTo(TStringTree* target) override;
    void CopyTo(TStringTree* target) override;
    bool Add(TUCS4VIEW key, bool replace, uint64_t value) override;
    bool Delete(TUCS4VIEW key) override;
    bool Find(TUCS4VIEW key, uint64_t& value) override;

    // Every key with its value in tree order: depth first, a node's own key before those below it.
    void ForEach(void (*visit)(void* context, TUCS4VIEW key, uint64_t value), void* context) const;

    bool CacheEnabled = false;

  private:
    TNode* CacheLookup(TUCS4VIEW key, uint32_t hash) const;
    void CacheEnter(TUCS4VIEW key, uint32_t hash, TNode* node);
    TNode* Walk(TUCS4VIEW key) const;
    TNode* NewNode(uint32_t codePoint, TNode* parent);

    TNode* Root = nullptr;
    uint32_t CacheHashes[kCacheSlots] = {};
    TUCS4STRING CacheKeys[kCacheSlots];
    TNode* CacheNodes[kCacheSlots] = {};
    uint32_t NextCacheSlot = 0;
    // Nodes come from blocks of this many; Clear releases them all.
    static constexpr size_t kBlockNodes = 256;
    std::vector<std::unique_ptr<TNode[]>> Blocks;
    size_t UsedInLastBlock = kBlockNodes;
};
