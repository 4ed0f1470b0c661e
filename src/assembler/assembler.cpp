#include "assembler/assembler.h"

#include "assembler/basic_tokeniser.h"
#include "assembler/passes.h"
#include "assembler/program_output.h"
#include "assembler/run_state.h"
#include "assembler/source_reader.h"
#include "assembler/statement_parser.h"
#include "support/file_utils.h"
#include "support/qiva_stream.h"

#include <unistd.h>

namespace {
std::string& ErrorsOfLastRun() {
    static std::string text;
    return text;
}
} // namespace

const std::string& AssemblerErrors() {
    return ErrorsOfLastRun();
}
void SetAssemblerErrors(std::string text) {
    ErrorsOfLastRun() = std::move(text);
}

std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return ExtractFilePath(std::string(buffer, size_t(n)));
}

TAssembler::TAssembler() : Output(std::make_unique<TQivaStream>()) {
    Clear();
}

TAssembler::~TAssembler() = default;

void TAssembler::Clear() {
    BaseFolder = ProgramFolder();
    Succeeded = false;
    Failed = false;
    ErrorText.clear();
    SourceText.clear();
    SourceName.clear();
    SourceList.Clear();
}

bool TAssembler::AssembleSource() {
    // The working state (with its 64 KiB image) lives for this call only.
    auto run = std::make_unique<TAsmRun>();
    run->BaseFolder = BaseFolder;
    run->LoopWorkLimit = LoopWorkLimit;
    run->Messages.Clear();
    SourceList.Clear();
    Output->Clear();

    if (SourceText.empty()) {
        run->Messages.AddPlain("No source code to process");
    } else {
        const int32_t index = SourceName.empty() ? run->Files.Register(kInMemorySourceName)
                                                 : run->Files.Register(SourceName, true);
        TQivaStream text;
        text.SetText(SourceText);
        text.Seek(0);
        ReadSource(*run, text, index);
    }
    if (run->Messages.Empty()) {
        run->Image.fill(0);
        run->HighestAddress = 0;
        TokeniseBasic(*run);
    }
    if (run->Messages.Empty()) ParseCodeLines(*run);
    if (run->Messages.Empty()) RunPasses(*run);
    if (run->Messages.Empty()) ResolveReferences(*run);
    if (run->Messages.Empty()) WriteOutput(*run, *Output);
    if (!run->Messages.Empty()) Output->Clear();

    for (int32_t i = 0; i < run->Files.Count(); ++i)
        SourceList.Register(run->Files[i].Name, run->Files[i].Resolved);
    ErrorText = run->Messages.Text();
    Succeeded = ErrorText.empty();
    Failed = !Succeeded;
    return Succeeded;
}

bool AssembleStreams(TQivaStream* source, TQivaStream* destination, const std::string& baseFolder,
                     const std::string& sourceName) {
    if (!source || !destination) return false;
    TAssembler assembler;
    assembler.BaseFolder = baseFolder;
    assembler.SourceName = sourceName;
    assembler.SourceText = source->GetText();
    const bool ok = assembler.AssembleSource();
    destination->Assign(*assembler.Output);
    SetAssemblerErrors(TrimText(assembler.ErrorText + "\r\n"));
    return ok;
}
