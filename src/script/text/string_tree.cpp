#include "script/text/string_tree.h"

#include <cstdio>
#include <string>

void TStringTreeMemory::Clear() {
    Blocks.clear();
    UsedInLastBlock = kBlockNodes;
    Root = nullptr;
    for (int i = 0; i < kCacheSlots; i++) {
        CacheHashes[i] = 0;
        CacheKeys[i].clear();
        CacheNodes[i] = nullptr;
    }
    NextCacheSlot = 0;
}

TStringTreeMemory::TNode* TStringTreeMemory::NewNode(uint32_t codePoint, TNode* parent) {
    if (UsedInLastBlock == kBlockNodes) {
        Blocks.push_back(std::make_unique<TNode[]>(kBlockNodes));
        UsedInLastBlock = 0;
    }
    TNode* node = &Blocks.back()[UsedInLastBlock++];
    node->CodePoint = codePoint;
    node->Parent = parent;
    return node;
}

TStringTreeMemory::TNode* TStringTreeMemory::CacheLookup(TUCS4VIEW key, uint32_t hash) const {
    for (int i = 0; i < kCacheSlots && CacheHashes[i] != 0; i++)
        if (CacheHashes[i] == hash && TUCS4VIEW(CacheKeys[i]) == key) return CacheNodes[i];
    return nullptr;
}

void TStringTreeMemory::CacheEnter(TUCS4VIEW key, uint32_t hash, TNode* node) {
    // A key whose hash is 0 would read as an empty slot and end the scan early; it is not cached.
    if (!CacheEnabled || hash == 0) return;
    CacheHashes[NextCacheSlot] = hash;
    CacheKeys[NextCacheSlot].assign(key);
    CacheNodes[NextCacheSlot] = node;
    NextCacheSlot = (NextCacheSlot + 1) % kCacheSlots;
}

TStringTreeMemory::TNode* TStringTreeMemory::Walk(TUCS4VIEW key) const {
    TNode* list = Root;
    TNode* node = nullptr;
    for (char32_t c : key) {
        node = list;
        while (node && node->CodePoint != uint32_t(c))
            node = node->Next;
        if (!node) return nullptr;
        list = node->Child;
    }
    return node;
}

bool TStringTreeMemory::Add(TUCS4VIEW key, bool replace, uint64_t value) {
    if (key.empty()) return false;
    uint32_t hash = 0;
    if (CacheEnabled) {
        hash = StringTreeHash(key);
        if (TNode* node = CacheLookup(key, hash)) {
            if (!replace && node->KeyEnds) return false;
            node->Value = value;
            node->KeyEnds = true;
            return true;
        }
    }
    TNode* parent = nullptr;
    TNode** head = &Root;
    TNode* node = nullptr;
    for (char32_t ch : key) {
        uint32_t c = uint32_t(ch);
        TNode* previous = nullptr;
        TNode* scan = *head;
        while (scan && scan->CodePoint < c)
            previous = scan, scan = scan->Next;
        if (scan && scan->CodePoint == c) {
            node = scan;
        } else {
            node = NewNode(c, parent);
            node->Previous = previous;
            node->Next = scan;
            if (scan) scan->Previous = node;
            if (previous)
                previous->Next = node;
            else
                *head = node;
        }
        parent = node;
        head = &node->Child;
    }
    if (node->KeyEnds && !replace) return false;
    node->Value = value;
    node->KeyEnds = true;
    CacheEnter(key, hash, node);
    return true;
}

bool TStringTreeMemory::Find(TUCS4VIEW key, uint64_t& value) {
    if (key.empty()) return false;
    uint32_t hash = 0;
    if (CacheEnabled) {
        hash = StringTreeHash(key);
        TNode* node = CacheLookup(key, hash);
        if (node && node->KeyEnds) {
            value = node->Value;
            return true;
        }
    }
    TNode* node = Walk(key);
    if (!node || !node->KeyEnds) return false;
    CacheEnter(key, hash, node);
    value = node->Value;
    return true;
}

bool TStringTreeMemory::Delete(TUCS4VIEW key) {
    if (key.empty()) return false;
    uint32_t hash = 0;
    if (CacheEnabled) {
        hash = StringTreeHash(key);
        TNode* node = CacheLookup(key, hash);
        if (node && node->KeyEnds) {
            node->KeyEnds = false;
            return true;
        }
    }
    TNode* node = Walk(key);
    if (!node || !node->KeyEnds) return false;
    CacheEnter(key, hash, node);
    node->KeyEnds = false;
    return true;
}

namespace {

void VisitNodes(const TStringTreeMemory::TNode* node, TUCS4STRING& key,
                void (*visit)(void*, TUCS4VIEW, uint64_t), void* context) {
    for (; node; node = node->Next) {
        key.push_back(char32_t(node->CodePoint));
        if (node->KeyEnds) visit(context, key, node->Value);
        VisitNodes(node->Child, key, visit, context);
        key.pop_back();
    }
}

void DumpNodes(const TStringTreeMemory::TNode* node, int depth) {
    for (; node; node = node->Next) {
        std::printf("%*s%u%s\n", depth * 2, "", node->CodePoint, node->KeyEnds ? " *" : "");
        DumpNodes(node->Child, depth + 1);
    }
}

} // namespace

void TStringTreeMemory::ForEach(void (*visit)(void*, TUCS4VIEW, uint64_t), void* context) const {
    TUCS4STRING key;
    VisitNodes(Root, key, visit, context);
}

void TStringTreeMemory::AddAllTo(TStringTree* target) {
    if (!target || target == this) return;
    ForEach(
        [](void* t, TUCS4VIEW key, uint64_t value) { static_cast<TStringTree*>(t)->Add(key, false, value); },
        target);
}

void TStringTreeMemory::CopyTo(TStringTree* target) {
    if (!target || target == this) return;
    target->Clear();
    AddAllTo(target);
}

void TStringTreeMemory::DumpTree() {
    DumpNodes(Root, 0);
}

void TStringTreeMemory::PrintKeys() {
    ForEach([](void*, TUCS4VIEW key, uint64_t) { std::printf("%s\n", Ucs4ToUtf8(key).c_str()); }, nullptr);
}
