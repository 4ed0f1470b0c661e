#include "assembler/labels.h"

int32_t TLabels::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? kNone : it->second;
}

int32_t TLabels::Add(std::string name, int32_t value) {
    const int32_t index = Count();
    byName_.emplace(name, index);
    items_.push_back(TLabel{std::move(name), value});
    return index;
}

void TLabels::Clear() {
    items_.clear();
    byName_.clear();
}
