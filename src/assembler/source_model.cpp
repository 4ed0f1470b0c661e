#include "assembler/source_model.h"

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

std::string Slashes(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '\\') c = '/';
    return r;
}

} // namespace

int32_t TAssemblerFiles::Register(std::string_view name, bool resolved) {
    std::string key = Lower(name);
    auto it = ByLowerName.find(key);
    if (it != ByLowerName.end()) return it->second;
    const int32_t index = Count();
    Items.push_back(TAssemblerFile{std::string(name), resolved});
    ByLowerName.emplace(std::move(key), index);
    return index;
}

void TAssemblerFiles::Clear() {
    Items.clear();
    ByLowerName.clear();
}

std::string ResolvePath(std::string_view baseFolder, std::string_view path) {
    const std::string p = Slashes(path);
    if (!p.empty() && p[0] == '/') return p;
    std::string result = Slashes(baseFolder);
    if (!result.empty() && result.back() != '/') result += '/';

    const size_t lastSlash = p.rfind('/');
    const std::string_view folder =
        lastSlash == std::string::npos ? std::string_view() : std::string_view(p).substr(0, lastSlash + 1);
    const std::string_view fileName =
        lastSlash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(lastSlash + 1);

    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Leave the last folder; above the root stays the root, and a relative base keeps
            // its "..".
            const bool canDrop =
                !result.empty() && result != "/" && !result.ends_with("../") && result != "./";
            if (canDrop) {
                result.pop_back();
                const size_t cut = result.rfind('/');
                result.erase(cut == std::string::npos ? 0 : cut + 1);
            } else if (result != "/") {
                result += "../";
            }
            continue;
        }
        result += part;
        result += '/';
    }
    result += fileName;
    return result;
}
