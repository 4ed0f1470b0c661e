#include "assembler/assembler_natives.h"

#include "assembler/assembler.h"
#include "support/file_utils.h"
#include "support/qiva_file_stream.h"
#include "support/qiva_stream.h"

#include <memory>

namespace {

// The source stream: the text in memory, or the named file (nullptr when there is none).
std::unique_ptr<TQivaStream> OpenSource(const std::string* text, const std::string* fileName) {
    if (text) {
        auto s = std::make_unique<TQivaStream>();
        s->SetText(*text);
        return s;
    }
    if (fileName->empty() || !FileExists(*fileName)) {
        SetAssemblerErrors("Source file not found");
        return nullptr;
    }
    return std::make_unique<TQivaFileStream>(*fileName);
}

int32_t Run(const std::string* text, const std::string* fileName, const std::string* destFileName,
            TAssembledProgramLoader load) {
    try {
        std::unique_ptr<TQivaStream> source = OpenSource(text, fileName);
        if (!source) return 0;
        std::unique_ptr<TQivaStream> destination;
        if (destFileName)
            destination = std::make_unique<TQivaFileStream>(*destFileName, TQivaFileStream::kCreateNew);
        else
            destination = std::make_unique<TQivaStream>();
        const std::string base = (fileName && destFileName) ? ExtractFilePath(*fileName) : ProgramFolder();
        const bool ok =
            AssembleStreams(source.get(), destination.get(), base, fileName ? *fileName : std::string());
        source.reset();
        if (!ok) return 0;
        if (!destFileName && load) {
            destination->Seek(0);
            load(*destination);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace

int32_t AssembleSourceText(const std::string& source, TAssembledProgramLoader load) {
    return Run(&source, nullptr, nullptr, load);
}

int32_t AssembleSourceFile(const std::string& sourceFileName, TAssembledProgramLoader load) {
    return Run(nullptr, &sourceFileName, nullptr, load);
}

int32_t AssembleSourceTextToFile(const std::string& source, const std::string& destFileName) {
    return Run(&source, nullptr, &destFileName, nullptr);
}

int32_t AssembleSourceFileToFile(const std::string& sourceFileName, const std::string& destFileName) {
    return Run(nullptr, &sourceFileName, &destFileName, nullptr);
}
