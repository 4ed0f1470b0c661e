#include "host/assemble_command.h"

#include "assembler/assembler.h"
#include "support/file_utils.h"
#include "support/qiva_file_stream.h"
#include "support/qiva_stream.h"

#include <cstdio>
#include <filesystem>

namespace {

// The source's folder as an absolute path ending in '/', so that messages name included files
// by their full paths.
std::string SourceFolder(const std::string& sourcePath) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(sourcePath, ec).parent_path();
    if (ec) return ExtractFilePath(sourcePath);
    std::string s = folder.lexically_normal().string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string DefaultOutputPath(const std::string& sourcePath) {
    const std::string ext = ExtractFileExt(sourcePath);
    return sourcePath.substr(0, sourcePath.size() - ext.size()) + ".prg";
}

void PrintMessages(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    if (out.empty()) return;
    if (out.back() != '\n') out += '\n';
    std::fputs(out.c_str(), stderr);
}

} // namespace

int RunAssembleCommand(const std::string& sourcePath, const std::string& outputPath) {
    if (sourcePath.empty() || !FileExists(sourcePath)) {
        PrintMessages("Source file not found: " + sourcePath);
        return 1;
    }
    const std::string out = outputPath.empty() ? DefaultOutputPath(sourcePath) : outputPath;

    TQivaFileStream source(sourcePath);
    TQivaStream program;
    const bool ok = AssembleStreams(&source, &program, SourceFolder(sourcePath), sourcePath);
    PrintMessages(AssemblerErrors());
    if (!ok) return 1;

    TQivaFileStream file(out, TQivaFileStream::kCreateNew);
    const int32_t size = program.Size();
    if (!file.IsOpen() || file.Assign(program) != size || file.Size() != size) {
        PrintMessages("Cannot write the program file " + out);
        return 1;
    }
    program.Seek(0);
    const int32_t start = program.ReadWord();
    std::printf("%s: %d bytes loading at $%04X\n", out.c_str(), size - 2, start);
    return 0;
}
