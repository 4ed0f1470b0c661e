// Name and type tables: insertion and the lookups the scanner and parser use.
#include "script/compiler/symbols.h"

void TSymbolTables::Clear() {
    Names.clear();
    Types.clear();
    ByName.clear(); // the arena keeps its blocks until the tables go
    TypeByName.clear();
    Names.emplace_back(); // index 0: scratch
    Names[0].Kind = kKindKeyword;
}

int TSymbolTables::Add(TNameTabelleEintrag entry) {
    const int index = static_cast<int>(Names.size());
    TNameLists& lists = ByName[entry.Name];
    lists.All.push_back(index);
    // Global lookups see no members (a common member name would otherwise make every lookup of it
    // walk the members of all types).
    if (entry.Scope.empty() && entry.Storage != kStorageMember && !entry.IsMemberPrototype)
        lists.Global.push_back(index);
    Names.push_back(std::move(entry));
    return index;
}

const TSymbolTables::TNameLists* TSymbolTables::Lists(const std::string& name) const {
    auto it = ByName.find(name);
    return it == ByName.end() ? nullptr : &it->second;
}

const std::pmr::vector<int>* TSymbolTables::WithName(const std::string& name) const {
    const TNameLists* lists = Lists(name);
    return lists ? &lists->All : nullptr;
}

int TSymbolTables::FindIn(const TNameLists* lists, const std::string& owner, const std::string& scope,
                          int firstOfScope) const {
    if (!lists) return -1;
    const std::pmr::vector<int>* list = &lists->All;
    auto matches = [&](int i) {
        const TNameTabelleEintrag& e = Names[i];
        return !e.IsMemberPrototype && e.Storage != kStorageMember && e.Scope == scope && e.Owner == owner;
    };
    if (!scope.empty()) { // a function's entries all follow its own entry: newest first, stop there
        for (auto it = list->rbegin(); it != list->rend() && *it > firstOfScope; ++it)
            if (matches(*it)) return *it;
        return -1;
    }
    for (int i : lists->Global) // a name is declared once per scope and owner
        if (matches(i)) return i;
    return -1;
}

void TSymbolTables::AddMember(int typeIndex, int entry) {
    TTypTabelleEintrag& type = Types[typeIndex];
    type.Members.push_back(entry);
    type.MemberByName[Names[entry].Name] = entry;
}

int TSymbolTables::FindMember(int typeIndex, const std::string& name) const {
    if (typeIndex < 0 || typeIndex >= static_cast<int>(Types.size())) return -1;
    const auto& byName = Types[typeIndex].MemberByName;
    auto it = byName.find(name);
    return it == byName.end() ? -1 : it->second;
}

int TSymbolTables::FindType(const std::string& name) const {
    auto it = TypeByName.find(name);
    return it == TypeByName.end() ? -1 : it->second;
}
