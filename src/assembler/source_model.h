// The source model between the reader and the parser: registered source names and the queues of
// source lines waiting to be parsed.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Name under which the in-memory source text is registered.
inline constexpr std::string_view kInMemorySourceName = "/\\";

// One registered source: a file, the in-memory text, a binary include or a macro name.
struct TAssemblerFile {
    std::string Name;
    bool Resolved = false; // the name is already a path resolved against the base folder
};

// Registered source names; a name equal to an earlier one ignoring ASCII case gets its index.
class TAssemblerFiles {
  public:
    int32_t Register(std::string_view name, bool resolved = false);
    int32_t Count() const { return int32_t(Items.size()); }
    const TAssemblerFile& operator[](int32_t index) const { return Items[size_t(index)]; }
    void Clear();

  private:
    std::vector<TAssemblerFile> Items;
    std::unordered_map<std::string, int32_t> ByLowerName;
};

// One source line waiting to be parsed (comment removed, trimmed).
struct TCodeLine {
    bool FromMacro = false;
    std::string SourceName; // registered file name, binary-include path or macro name
    int32_t FileIndex = 0;
    int32_t LineNumber = 0; // 1-based in a file; byte offset in a binary include; 0-based in a macro
    std::string Text;
    int32_t MacroDepth = 0; // nesting of the block-macro expansions that produced the line
};

// First-in first-out; macro expansions are inserted at the front.
using TCodeLines = std::deque<TCodeLine>;

// Resolves a source path against the base folder: '\' counts as '/', a path starting with '/'
// is absolute, "." and ".." components are folded into the folder.
std::string ResolvePath(std::string_view baseFolder, std::string_view path);
