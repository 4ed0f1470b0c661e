// Compression of the aPLib-format encoder and decoder over the round-trip corpus, beside gzip -9
// and xz -9 (run as programs) and the sizes an independent optimal-parsing packer reached on its
// samples; then writing and loading a compiled-code cache of a large synthetic program.
//   bench_compression [checkout folder, default .]   (ROM images from ZANTRIX_ROMS when set)
// Speeds are in MB of uncompressed data per second of thread CPU time.
#include "script/cache/aplib.h"
#include "script/cache/compiled_cache.h"

#include "../tests/script/cache/compression_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Thread CPU time: the figures hold on a busy machine too.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `work` until at least 0.2 s of thread time have passed; seconds per run.
template <typename F>
double TimePerRun(F work) {
    double start = ThreadSeconds();
    int runs = 0;
    do {
        work();
        ++runs;
    } while (ThreadSeconds() - start < 0.2);
    return (ThreadSeconds() - start) / runs;
}

// Size of the data compressed by a shell command (reading the file named last).
long ToolSize(const std::string& command, const std::string& file) {
    std::string line = command + " < '" + file + "' | wc -c";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    long size = -1;
    if (std::fscanf(pipe, "%ld", &size) != 1) size = -1;
    pclose(pipe);
    return size;
}

// The independent packer's sizes (bit stream only) from the samples' README.
const std::map<std::string, long> kPackerSizes = {
    {"text.txt", 4340}, {"table.bin", 10726}, {"runs.bin", 310}, {"far.bin", 38422}, {"one byte", 3}};

TScriptTables LargeProgramTables(std::string& code, uint32_t& dataSize) {
    TScriptTables t;
    std::mt19937 rng(64);
    for (int f = 0; f < 4000; ++f) {
        std::string name = "function_" + std::to_string(f);
        t.Exports.push_back({name, code.size()});
        t.Labels.push_back({"L" + std::to_string(f), uint32_t(code.size())});
        // A prologue, some moves and a call per function, with a fix-up for the call.
        code += std::string("\x55\x48\x89\xE5\x53\x51\x52\x57\x56", 9);
        for (int i = 0; i < 20; ++i)
            code += std::string("\x8B\x45") + char(rng() & 0x7C) + "\x89\x45" + char(rng() & 0x7C);
        code += '\xE8';
        t.Fixups.push_back(
            {kFixupRelativeLabel, "L" + std::to_string(rng() % 4000), uint32_t(code.size()), 0});
        code += std::string(4, '\0');
        code += std::string("\x5E\x5F\x5A\x59\x5B\xC9\xC3", 7);
    }
    for (int v = 0; v < 2000; ++v)
        t.Variables.push_back({"global_" + std::to_string(v), code.size() + 4 * v});
    dataSize = 8000;
    code += std::string(dataSize, '\0');
    t.Natives.push_back({"Peek", "N1", nullptr, {}});
    return t;
}

} // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : ".";
    const char* roms = std::getenv("ZANTRIX_ROMS");
    std::string tmp =
        std::filesystem::temp_directory_path() / ("bench_compression_" + std::to_string(getpid()));

    std::printf("%-14s %8s %8s %7s %8s %8s %8s %10s %10s\n", "input", "bytes", "ours", "ratio", "gzip-9",
                "xz-9", "packer", "enc MB/s", "dec MB/s");
    size_t totalIn = 0, totalOurs = 0;
    long totalGzip = 0, totalXz = 0;
    for (const TCorpusItem& item : CompressionCorpus(root, roms ? roms : "")) {
        std::string block, back;
        double enc = TimePerRun([&] { block = AplibCompress(item.Data); });
        double dec = TimePerRun([&] { AplibDecompress(block, back); });
        if (back != item.Data) std::printf("ROUND TRIP FAILED: %s\n", item.Name.c_str());
        {
            std::FILE* f = std::fopen(tmp.c_str(), "wb");
            std::fwrite(item.Data.data(), 1, item.Data.size(), f);
            std::fclose(f);
        }
        long gz = ToolSize("gzip -9 -c -n", tmp), xz = ToolSize("xz -9 -c", tmp);
        auto packer = kPackerSizes.find(item.Name);
        char packerText[32] = "-";
        if (packer != kPackerSizes.end())
            std::snprintf(packerText, sizeof packerText, "%ld", packer->second + 4);
        double mb = double(item.Data.size()) / 1e6;
        std::printf("%-14s %8zu %8zu %6.1f%% %8ld %8ld %8s %10.1f %10.1f\n", item.Name.c_str(),
                    item.Data.size(), block.size(),
                    item.Data.empty() ? 0.0 : 100.0 * double(block.size()) / double(item.Data.size()), gz, xz,
                    packerText, item.Data.empty() ? 0.0 : mb / enc, item.Data.empty() ? 0.0 : mb / dec);
        totalIn += item.Data.size();
        totalOurs += block.size();
        totalGzip += gz;
        totalXz += xz;
    }
    std::printf("%-14s %8zu %8zu %6.1f%% %8ld %8ld\n", "total", totalIn, totalOurs,
                100.0 * double(totalOurs) / double(totalIn), totalGzip, totalXz);
    std::printf("(ours and packer include the 4-byte size; gzip and xz include their headers)\n\n");

    // The cache of a large program: what Compile saves by loading instead of compiling.
    std::string code;
    uint32_t dataSize = 0;
    TScriptTables tables = LargeProgramTables(code, dataSize);
    for (bool compress : {false, true}) {
        double save = TimePerRun([&] { SaveCompiledCache(tmp, 0x1234, tables, code, dataSize, compress); });
        TScriptTables loaded;
        loaded.Natives = {{"Peek", "", nullptr, {}}};
        std::string loadedCode;
        uint32_t loadedData = 0;
        bool ok = true;
        double load = TimePerRun([&] {
            loaded.Natives[0].Label.clear();
            ok &= LoadCompiledCache(tmp, 0x1234, loaded, loadedCode, loadedData);
        });
        std::printf(
            "cache %-10s code %zu bytes, %zu exports, %zu fix-ups: file %ju bytes, save %.2f ms, load "
            "%.2f ms%s\n",
            compress ? "compressed" : "plain", code.size(), tables.Exports.size(), tables.Fixups.size(),
            uintmax_t(std::filesystem::file_size(tmp)), save * 1e3, load * 1e3,
            ok && loadedCode == code ? "" : "  LOAD FAILED");
    }
    std::filesystem::remove(tmp);
    return 0;
}
