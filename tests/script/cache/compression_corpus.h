// Inputs for compression round trips and the compression benchmark: the independent packer's
// samples, machine code, the Commodore ROM images (when a folder is given), random and repetitive
// data, and the smallest inputs.
#pragma once
#include <fstream>
#include <random>
#include <string>
#include <vector>

struct TCorpusItem {
    std::string Name;
    std::string Data;
};

inline std::string ReadCorpusFile(const std::string& path, size_t offset = 0, size_t limit = ~size_t(0)) {
    std::ifstream in(path, std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    if (offset >= data.size()) return {};
    return data.substr(offset, limit);
}

// Where a corpus input comes from, for the test that needs them all.
enum class TCorpusSource { Checkout, SharedFixtures, Roms };

struct TMissingInput {
    std::string Name;
    TCorpusSource Source;
};

// `sourceRoot`: the checkout (the shared fixtures lie beside it); `romFolder`: may be empty. An
// input that cannot be read is left out and, when `missing` is given, named there.
inline std::vector<TCorpusItem> CompressionCorpus(const std::string& sourceRoot, const std::string& romFolder,
                                                  std::vector<TMissingInput>* missing = nullptr) {
    std::vector<TCorpusItem> items;
    auto add = [&](const std::string& name, std::string data,
                   TCorpusSource source = TCorpusSource::Checkout) {
        if (!data.empty())
            items.push_back({name, std::move(data)});
        else if (missing)
            missing->push_back({name, source});
    };
    const std::string fixtures = sourceRoot + "/../shared/fixtures/aplib/";
    for (const char* name : {"text.txt", "table.bin", "runs.bin", "far.bin"})
        add(name, ReadCorpusFile(fixtures + name), TCorpusSource::SharedFixtures);
    add("README.md", ReadCorpusFile(sourceRoot + "/README.md"));
    // x86-64 machine code: a stretch of this program's own text section.
    add("machine code", ReadCorpusFile("/proc/self/exe", 65536, 131072));
    if (!romFolder.empty()) {
        add("basic rom", ReadCorpusFile(romFolder + "/basic-901226-01.bin"), TCorpusSource::Roms);
        add("kernal rom", ReadCorpusFile(romFolder + "/kernal-901227-03.bin"), TCorpusSource::Roms);
        add("character rom", ReadCorpusFile(romFolder + "/characters-901225-01.bin"), TCorpusSource::Roms);
    }
    std::mt19937 rng(1541);
    std::string random(65536, 0);
    for (char& c : random)
        c = char(rng());
    add("random", random);
    std::string repetitive;
    for (int i = 0; i < 200; ++i)
        repetitive += std::string(size_t(1 + i % 37), char('A' + i % 5)) + "0123456789" + char(i);
    add("repetitive", repetitive);
    add("zeros", std::string(100000, '\0'));
    items.push_back({"empty", ""});
    items.push_back({"one byte", "*"});
    return items;
}
