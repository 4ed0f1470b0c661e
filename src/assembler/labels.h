// The label table: upper-case names with signed 32-bit values.
//
// Labels are created while the source is parsed and never removed; the passes only change their
// values. Names are unique, so the index found for a name never changes during a run, which lets
// expression nodes remember it after the first lookup.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TLabel {
    std::string Name; // upper case
    int32_t Value = 0;
};

class TLabels {
  public:
    static constexpr int32_t kNone = -1;

    int32_t Find(std::string_view name) const;
    // Appends a label that must not exist yet; returns its index.
    int32_t Add(std::string name, int32_t value);
    int32_t Count() const { return int32_t(Items.size()); }
    TLabel& operator[](int32_t index) { return Items[size_t(index)]; }
    const TLabel& operator[](int32_t index) const { return Items[size_t(index)]; }
    void Clear();

  private:
    std::vector<TLabel> Items;
    std::unordered_map<std::string, int32_t> ByName;
};
