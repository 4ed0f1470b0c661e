#include "script/link/linker.h"

#include "script/link/native_adapter.h"
#include "support/huge_pages.h"
#include "support/low_memory.h"
#include "support/qiva_stream.h"
#include "support/x64_emitter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

void TCodeBlock::Release() {
    if (Block) LowFreeExec(Block, Mapped);
    Block = nullptr;
    Mapped = 0;
    CodeSize = DataAreaSize = AdapterOffset = 0;
    ImportResults.reset();
}

namespace {

// What a fix-up's field refers to, found in the first pass.
struct TTarget {
    enum TKind : uint8_t { kFailed, kEngine, kLabel, kAdapter } Kind = kFailed;
    uint32_t Offset = 0;  // code offset (kLabel)
    int32_t Adapter = -1; // index into the adapter list (kAdapter)
};

// A routine that needs an adapter: a native or an import entry, or a native's own code.
struct TAdapterUse {
    const void* Routine = nullptr;
    const TRoutineSignature* Signature = nullptr;
    const std::string* Code = nullptr; // copied in place of an adapter when set
    uint32_t Offset = 0;               // inside the adapter area
    TPointerResultCheck PointerCheck;  // an import's pointer result (Routine null: none)
};

// Name to value; the first insertion of a name wins. Generated names ("GL@" n, "AV@" n,
// "ReturnAV@" n) sit in arrays by n: a large program has hundreds of thousands of them, and a hash
// probe per fix-up misses the cache. Numbers far beyond the table's size (only a crafted cache file
// has them) go to the hash map like every other name.
template <class T>
class TLabelMap {
  public:
    // Numbers up to about 4 x `expected` go to the arrays; each array has room for `room` numbers
    // up front, so it grows without copying (a doubling array touches twice the final memory).
    TLabelMap(size_t expected, size_t room) : Limit(4 * expected + 1024) {
        Other.reserve(64);
        for (THugeVector<TSlot>& slots : Numbered)
            slots.reserve(room);
    }

    void Insert(const std::string& name, T value) {
        uint32_t n;
        const int family = Family(name, n);
        if (family < 0) {
            Other.emplace(name, value);
            return;
        }
        THugeVector<TSlot>& slots = Numbered[family];
        if (n >= slots.size()) slots.resize(n + 1);
        if (!slots[n].Set) slots[n] = {value, true};
    }

    const T* Find(const std::string& name) const {
        uint32_t n;
        const int family = Family(name, n);
        if (family < 0) {
            if (Other.empty()) return nullptr;
            auto it = Other.find(name);
            return it == Other.end() ? nullptr : &it->second;
        }
        const THugeVector<TSlot>& slots = Numbered[family];
        return n < slots.size() && slots[n].Set ? &slots[n].Value : nullptr;
    }

  private:
    struct TSlot {
        T Value{};
        bool Set = false;
    };

    // 0-2 for the generated families with their number in n, -1 for any other name.
    int Family(const std::string& name, uint32_t& n) const {
        static constexpr std::string_view kPrefixes[] = {"GL@", "AV@", "ReturnAV@"};
        for (int f = 0; f < 3; ++f) {
            const std::string_view prefix = kPrefixes[f];
            if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
                name.compare(0, prefix.size(), prefix) != 0)
                continue;
            uint64_t value = 0;
            for (size_t i = prefix.size(); i < name.size(); ++i) {
                const char c = name[i];
                if (c < '0' || c > '9') return -1;
                value = value * 10 + uint64_t(c - '0');
            }
            if ((name[prefix.size()] == '0' && name.size() > prefix.size() + 1) || value >= Limit) return -1;
            n = uint32_t(value);
            return f;
        }
        return -1;
    }

    size_t Limit;
    THugeVector<TSlot> Numbered[3];
    std::unordered_map<std::string, T> Other;
};

class TLinker {
  public:
    TLinker(const TLinkRequest& request, std::vector<std::string>& errors)
        : Request(request), Tables(*request.Tables), Errors(errors),
          LabelOffsets(Tables.Labels.size(), Tables.Labels.size() + 1),
          RoutineByLabel(Tables.Labels.size(), Tables.Natives.size() + Tables.Imports.size()) {
        for (const TLabelEntry& l : Tables.Labels)
            LabelOffsets.Insert(l.Name, l.Offset);
        // name and label lookups of natives and imports (the first entry wins, imports before
        // natives for labels): one hash probe per fix-up instead of a scan of both tables
        for (size_t i = 0; i < Tables.Natives.size(); ++i)
            NativeByName.emplace(Tables.Natives[i].Name, int(i));
        for (size_t i = 0; i < Tables.Imports.size(); ++i) {
            ImportByName.emplace(Tables.Imports[i].Name, int(i));
            if (!Tables.Imports[i].Label.empty()) RoutineByLabel.Insert(Tables.Imports[i].Label, int(i));
        }
        for (size_t i = 0; i < Tables.Natives.size(); ++i)
            if (!Tables.Natives[i].Label.empty()) RoutineByLabel.Insert(Tables.Natives[i].Label, ~int(i));
        NativeAdapter.assign(Tables.Natives.size(), -1);
        ImportAdapter.assign(Tables.Imports.size(), -1);
        ImportAddress.assign(Tables.Imports.size(), nullptr);
        ImportTried.assign(Tables.Imports.size(), false);
    }

    bool Link(TCodeBlock& block);

  private:
    TTarget Resolve(const TFixupEntry& f);
    TTarget NativeTarget(size_t index);
    TTarget ImportTarget(size_t index);
    TDynamicLinkLibrary* LibraryFor(const std::string& fileName);
    void Fail(const char* message) { Errors.emplace_back(message); }

    const TLinkRequest& Request;
    TScriptTables& Tables;
    std::vector<std::string>& Errors;
    TLabelMap<uint32_t> LabelOffsets;
    std::unordered_map<std::string, int> NativeByName, ImportByName;
    TLabelMap<int> RoutineByLabel;                 // import index, or ~native index
    std::vector<int> NativeAdapter, ImportAdapter; // adapter index per entry, -1 before first use
    std::vector<void*> ImportAddress;
    std::vector<bool> ImportTried;
    std::vector<TAdapterUse> Adapters;
    std::unique_ptr<TImportResults> ImportResults; // created with the first pointer-returning import
};

TTarget TLinker::NativeTarget(size_t index) {
    const TNativeEntry& n = Tables.Natives[index];
    if (!n.Address && n.Code.empty()) {
        Fail(kNativeNullPointerError);
        return {};
    }
    if (NativeAdapter[index] < 0) {
        NativeAdapter[index] = int(Adapters.size());
        Adapters.push_back({n.Address, &n.Signature, n.Code.empty() ? nullptr : &n.Code, 0, {}});
    }
    return {TTarget::kAdapter, 0, NativeAdapter[index]};
}

TDynamicLinkLibrary* TLinker::LibraryFor(const std::string& fileName) {
    for (auto& library : *Request.Libraries)
        if (library->FileName() == fileName) return library.get();
    // Loaded once per file name; the object stays in the list even when loading fails.
    Request.Libraries->push_back(std::make_unique<TDynamicLinkLibrary>(fileName));
    TDynamicLinkLibrary* library = Request.Libraries->back().get();
    if (!library->Load(fileName) && Request.Archive && *Request.Archive) {
        TQivaStream image;
        if ((*Request.Archive)(fileName, image)) library->LoadFromStream(image);
    }
    return library;
}

TTarget TLinker::ImportTarget(size_t index) {
    const TImportEntry& entry = Tables.Imports[index];
    if (!ImportTried[index]) {
        ImportTried[index] = true;
        if (!entry.LibraryFileName.empty() && !entry.RoutineName.empty())
            ImportAddress[index] = LibraryFor(entry.LibraryFileName)->FindExport(entry.RoutineName);
    }
    if (!ImportAddress[index]) {
        Fail(kCodeFixUpError);
        return {};
    }
    if (ImportAdapter[index] < 0) {
        ImportAdapter[index] = int(Adapters.size());
        TAdapterUse use{ImportAddress[index], &entry.Signature, nullptr, 0, {}};
        if (entry.Signature.ReturnsPointer) {
            if (!ImportResults) ImportResults = std::make_unique<TImportResults>();
            use.PointerCheck = {reinterpret_cast<const void*>(&TakeImportPointerResult),
                                ImportResults->AddSite(entry.Name, entry.Signature.ReturnsText)};
        }
        Adapters.push_back(use);
    }
    return {TTarget::kAdapter, 0, ImportAdapter[index]};
}

TTarget TLinker::Resolve(const TFixupEntry& f) {
    if (uint64_t(f.Position) + 4 > Request.Size) {
        Fail(kCodeFixUpError);
        return {};
    }
    switch (f.Kind) {
    case kFixupEngine: return {TTarget::kEngine};
    case kFixupAbsoluteNative:
    case kFixupRelativeNative: {
        auto n = NativeByName.find(f.Target);
        if (n != NativeByName.end()) return NativeTarget(size_t(n->second));
        break;
    }
    case kFixupRelativeImport: {
        auto i = ImportByName.find(f.Target);
        if (i != ImportByName.end()) return ImportTarget(size_t(i->second));
        break;
    }
    case kFixupRelativeToLabelNoEnd:
    case kFixupAbsoluteLabel:
    case kFixupRelativeLabel: {
        if (const int* routine = RoutineByLabel.Find(f.Target))
            return *routine >= 0 ? ImportTarget(size_t(*routine)) : NativeTarget(size_t(~*routine));
        if (const uint32_t* label = LabelOffsets.Find(f.Target)) return {TTarget::kLabel, *label};
        break;
    }
    default: break;
    }
    Fail(kCodeFixUpError);
    return {};
}

bool TLinker::Link(TCodeBlock& block) {
    const size_t errorsBefore = Errors.size();
    THugeVector<TTarget> targets;
    targets.reserve(Tables.Fixups.size());
    for (const TFixupEntry& f : Tables.Fixups)
        targets.push_back(Resolve(f));

    x64::Emitter adapterCode(0);
    for (TAdapterUse& use : Adapters) {
        while (adapterCode.Size() % 16)
            adapterCode.int3(); // adapters start on 16-byte boundaries
        use.Offset = uint32_t(adapterCode.Size());
        if (use.Code)
            adapterCode.bytes(reinterpret_cast<const uint8_t*>(use.Code->data()), use.Code->size());
        else if (!EmitNativeAdapter(adapterCode, use.Routine, *use.Signature, Request.AlignVariables,
                                    use.PointerCheck.Routine ? &use.PointerCheck : nullptr))
            Fail(kCodeFixUpError); // an argument area that ret n cannot remove
    }
    if (!adapterCode.Ok()) Fail(kCodeFixUpError);
    if (Errors.size() != errorsBefore) return false;

    // the adapters on a page of their own, apart from the data area's stores
    const size_t adapterOffset = (size_t(Request.Size) + kCodePageSize - 1) & ~size_t(kCodePageSize - 1);
    const size_t total = adapterOffset + adapterCode.Size() + 16;
    auto* base = static_cast<uint8_t*>(LowAllocExec(total));
    if (!base) {
        Fail(kCodeFixUpError);
        return false;
    }
    if (Request.Size) std::memcpy(base, Request.Code, Request.Size);
    if (adapterCode.Size()) std::memcpy(base + adapterOffset, adapterCode.Data(), adapterCode.Size());

    const int64_t B = int64_t(reinterpret_cast<uintptr_t>(base));
    for (size_t i = 0; i < targets.size(); ++i) {
        const TFixupEntry& f = Tables.Fixups[i];
        const TTarget& t = targets[i];
        const int64_t P = f.Position, A = f.Addend;
        int64_t offset = t.Offset; // the target as an offset from B
        if (t.Kind == TTarget::kAdapter) offset = int64_t(adapterOffset + Adapters[size_t(t.Adapter)].Offset);
        int64_t value = 0;
        bool absolute = false;
        switch (f.Kind) {
        case kFixupEngine:
            value = int64_t(Request.EngineAddress);
            absolute = true;
            break;
        case kFixupAbsoluteNative:
            value = offset + B;
            absolute = true;
            break;
        case kFixupRelativeNative:
        case kFixupRelativeImport: value = offset - P - 4; break;
        case kFixupRelativeLabel: value = offset + A - P - 4; break;
        case kFixupAbsoluteLabel:
            value = offset + A + B;
            absolute = true;
            break;
        case kFixupRelativeToLabelNoEnd: value = offset + A - P; break;
        }
        const bool fits = absolute ? value >= 0 && value < int64_t(kLowMemoryLimit)
                                   : value >= INT32_MIN && value <= INT32_MAX;
        if (!fits) {
            Fail(kCodeFixUpError);
            continue;
        }
        const uint32_t field = uint32_t(value);
        std::memcpy(base + f.Position, &field, 4);
    }
    if (Errors.size() != errorsBefore) {
        LowFreeExec(base, total);
        return false;
    }

    for (TSymbolAddress& s : Tables.Exports)
        s.Address += uint64_t(B);
    for (TSymbolAddress& s : Tables.Variables)
        s.Address += uint64_t(B);
    block.Adopt(base, total, Request.Size, Request.DataSize, uint32_t(adapterOffset));
    block.AdoptImportResults(std::move(ImportResults));
    return true;
}

} // namespace

bool LinkProgram(const TLinkRequest& request, TCodeBlock& block, std::vector<std::string>& errors) {
    block.Release();
    if (!request.Tables || !request.Libraries || (request.Size && !request.Code)) {
        errors.emplace_back(kCodeFixUpError);
        return false;
    }
    TLinker linker(request, errors);
    return linker.Link(block);
}
