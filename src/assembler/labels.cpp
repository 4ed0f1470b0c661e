#include "assembler/labels.h"

int32_t TLabels::Find(std::string_view name) const {
    auto it = ByName.find(std::string(name));
    return it == ByName.end() ? kNone : it->second;
}

int32_t TLabels::Add(std::string name, int32_t value) {
    const int32_t index = Count();
    ByName.emplace(name, index);
    Items.push_back(TLabel{std::move(name), value});
    return index;
}

void TLabels::Clear() {
    Items.clear();
    ByName.clear();
}
