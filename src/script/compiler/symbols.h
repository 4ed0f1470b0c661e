// Name table and type table of the script compiler.
//
// Every keyword, named constant, variable, parameter, member, function, enum type and label is one
// entry of the name table (index 0 is a scratch entry, real entries start at 1); every structure,
// union or object type is one entry of the type table. Both are rebuilt for each compilation and
// read by the code generator. Lookups go through a hash of names to the entries that carry the name
// (in table order), so a lookup costs the few entries of one name, not a scan of the table.
#pragma once
#include <cstdint>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/huge_pages.h"

// Symbol kinds; they double as the token the scanner returns for the name.
enum : uint8_t {
    kKindKeyword = 0,
    kKindVariable = 1,
    kKindFunction = 48,
    kKindEnumType = 150,
    kKindConstant = 151,
    kKindLabel = 201,
};

// Storage classes.
enum : uint8_t {
    kStorageGlobal = 0,
    kStorageLocal = 1,
    kStorageStatic = 2,
    kStorageParameter = 3,
    kStorageHidden = 4, // this, ?FR!
    kStorageMember = 5,
};

// Type codes 1-12.
enum : uint8_t {
    kTypeUByte = 1,
    kTypeByte = 2,
    kTypeUChar = 3,
    kTypeChar = 4,
    kTypeUShort = 5,
    kTypeShort = 6,
    kTypeUInt = 7,
    kTypeInt = 8,
    kTypeFloat = 9,
    kTypeVoid = 10,
    kTypeString = 11,
    kTypeAggregate = 12,
};

inline int ScalarSize(uint8_t varType) {
    return varType <= 4 ? 1 : varType <= 6 ? 2 : 4;
}
inline bool IsSignedType(uint8_t varType) {
    return varType == kTypeByte || varType == kTypeChar || varType == kTypeShort || varType == kTypeInt;
}

struct TNameTabelleEintrag {
    std::string Name;
    std::string Owner;    // Type::name methods: the type's name
    std::string Scope;    // AsmLabel of the declaring function; empty for globals
    std::string AsmLabel; // "AV@" n for variables and functions
    uint8_t Kind = kKindVariable;
    uint8_t VarType = 0;
    int32_t TypeIndex = -1;
    int32_t DeclaringType = -1;
    bool IsPointer = false;
    bool IsArray = false;
    uint8_t Storage = kStorageGlobal;
    int32_t FrameOffset = 0; // locals: below RBP; parameters: above RBP (host offsets, first slot 16)
    int32_t LocalSize = 0;
    int32_t ParamSize = 0;
    int32_t OwnerFunction = -1;
    int32_t ParamCount = 0;
    int32_t ArrayLength = 0;
    int32_t ElementSize = 0;
    int32_t FieldOffset = 0;
    bool HasAggregateType = false;
    bool IsMemberPrototype = false;
    int32_t Value = 0;
    bool IsNative = false, IsImport = false, IsStdcall = false;
    bool IsMethod = false;      // has the hidden this
    bool ReturnsBuffer = false; // has the hidden ?FR!
    std::vector<int> Params;    // declared parameters, then hidden ones
    uint8_t TokenCode = 0;
    int32_t Signature = -1; // function pointers: the entry that holds the parameters and result
};

struct TTypTabelleEintrag {
    std::string Name;
    bool Packed = false;
    bool IsUnion = false;
    int32_t DataSize = 0; // running size while members are added
    int32_t Size = 0;
    int32_t MemberCount = 0;
    std::vector<int> Members;                          // inherited first
    std::unordered_map<std::string, int> MemberByName; // the newest member of each name
    std::vector<int> Bases;
    std::vector<int32_t> BaseOffsets;
    bool HasStrings = false; // a string member, directly or inside an aggregate member
};

class TSymbolTables {
  public:
    // arenaBlock: the first block of the name index's arena (about a byte per byte of source text;
    // from 1 MiB on it takes huge pages).
    explicit TSymbolTables(size_t arenaBlock = size_t(64) << 10) : Arena(arenaBlock, &ArenaPages) {}

    THugeVector<TNameTabelleEintrag> Names;
    std::vector<TTypTabelleEintrag> Types;

    void Clear();
    // Appends an entry and indexes it by name; returns its index.
    int Add(TNameTabelleEintrag entry);
    // The entries of one name, oldest first: all of them, and those a global lookup can find
    // (no scope, not a member).
    struct TNameLists {
        using allocator_type = std::pmr::polymorphic_allocator<int>;
        explicit TNameLists(const allocator_type& a) : All(a), Global(a) {}
        std::pmr::vector<int> All, Global;
    };
    // The lists of a name (nullptr when none): one hash probe, however many scopes are searched.
    const TNameLists* Lists(const std::string& name) const;
    // Entries with this name, oldest first (nullptr when none).
    const std::pmr::vector<int>* WithName(const std::string& name) const;
    // First entry of name/owner in the scope (or global when scope is empty) that plain lookup sees.
    // firstOfScope: index of the scope's function entry (its entries all follow it).
    int FindIn(const std::string& name, const std::string& owner, const std::string& scope,
               int firstOfScope = 0) const {
        return FindIn(Lists(name), owner, scope, firstOfScope);
    }
    int FindIn(const TNameLists* lists, const std::string& owner, const std::string& scope,
               int firstOfScope = 0) const;
    // Appends a member (an entry already added) to a type.
    void AddMember(int typeIndex, int entry);
    // The member of a type with that name (the newest of the name), or -1.
    int FindMember(int typeIndex, const std::string& name) const;
    int FindType(const std::string& name) const;

  private:
    // The name index and its lists live in an arena of huge pages, released with the tables.
    THugeUpstream ArenaPages;
    std::pmr::monotonic_buffer_resource Arena;
    std::pmr::unordered_map<std::string, TNameLists> ByName{&Arena};

    std::unordered_map<std::string, int> TypeByName;

    friend class TCompiler;
};
