// Name and type tables: insertion and the lookups the scanner and parser use.
#include "script/compiler/symbols.h"

void TSymbolTables::Clear() {
    Names.clear();
    Types.clear();
    ByName.clear();
    TypeByName.clear();
    Names.emplace_back(); // index 0: scratch
}

int TSymbolTables::Add(TNameTabelleEintrag entry) {
    const int index = static_cast<int>(Names.size());
    ByName[entry.Name].push_back(index);
    Names.push_back(std::move(entry));
    return index;
}

const std::vector<int>* TSymbolTables::WithName(const std::string& name) const {
    auto it = ByName.find(name);
    return it == ByName.end() ? nullptr : &it->second;
}

int TSymbolTables::FindIn(const std::string& name, const std::string& owner, const std::string& scope) const {
    const std::vector<int>* list = WithName(name);
    if (!list) return -1;
    for (int i : *list) {
        const TNameTabelleEintrag& e = Names[i];
        if (e.IsMemberPrototype || e.Storage == kStorageMember) continue;
        if (e.Scope == scope && e.Owner == owner) return i;
    }
    return -1;
}

int TSymbolTables::FindMember(int typeIndex, const std::string& name) const {
    if (typeIndex < 0 || typeIndex >= static_cast<int>(Types.size())) return -1;
    const std::vector<int>& members = Types[typeIndex].Members;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (Names[*it].Name == name) return *it;
    return -1;
}

int TSymbolTables::FindType(const std::string& name) const {
    auto it = TypeByName.find(name);
    return it == TypeByName.end() ? -1 : it->second;
}
