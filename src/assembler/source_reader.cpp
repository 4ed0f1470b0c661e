#include "assembler/source_reader.h"

#include "assembler/run_state.h"
#include "assembler/scan.h"
#include "support/file_utils.h"
#include "support/qiva_file_stream.h"
#include "support/qiva_stream.h"

#include <vector>

using namespace asm_scan;

namespace {

class TSourceReader {
  public:
    explicit TSourceReader(TAsmRun& run) : AsmRun(run) {}

    // Returns false when reading has to stop.
    bool Read(TQivaStream& stream, int32_t fileIndex) {
        const std::string fileName = AsmRun.Files[fileIndex].Name; // a copy: includes grow the list
        int32_t lineNumber = 0;
        std::string raw;
        while (stream.Position() < stream.Size()) {
            raw = stream.ReadLine();
            ++lineNumber;
            std::string_view text = TrimView(CutComment(raw));
            if (text.empty() || text[0] == ';') continue;
            if (text[0] == '.') {
                if (!Directive(text.substr(1), fileIndex)) return false;
                continue;
            }
            TCodeLine line;
            line.SourceName = fileName;
            line.FileIndex = fileIndex;
            line.LineNumber = lineNumber;
            line.Text = std::string(text);
            switch (AsmRun.Section) {
            case TAsmSection::None: AsmRun.Messages.AddPlain("You must select a section first"); return false;
            case TAsmSection::Basic: AsmRun.BasicLines.push_back(std::move(line)); break;
            default: AsmRun.CodeLines.push_back(std::move(line)); break;
            }
        }
        return true;
    }

  private:
    TAsmRun& AsmRun;
    std::vector<std::string> Including; // lower-case paths of the files being read, outermost first

    // The text before a ';' that stands outside quotes; BASIC lines have no comments.
    std::string_view CutComment(std::string_view line) const {
        if (AsmRun.Section == TAsmSection::Basic) return line;
        char quote = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ';') {
                return line.substr(0, i);
            }
        }
        return line;
    }

    bool Directive(std::string_view text, int32_t fileIndex) {
        size_t split = 0;
        while (split < text.size() && !IsBlank(text[split]))
            ++split;
        const std::string word = UpperCopy(text.substr(0, split));
        const std::string_view rest = TrimView(text.substr(split));

        if (word == "START") {
            if (!rest.empty() && rest[0] == '$') {
                uint32_t v = 0;
                for (size_t i = 1; i < rest.size() && IsHexDigit(rest[i]); ++i) {
                    const char d = Upper(rest[i]);
                    v = (v << 4) | uint32_t(IsDigit(d) ? d - '0' : d - 'A' + 10);
                }
                AsmRun.StartAddress = int32_t(v);
            } else if (!rest.empty() && IsDigit(rest[0])) {
                uint32_t v = 0;
                for (size_t i = 0; i < rest.size() && IsDigit(rest[i]); ++i)
                    v = v * 10 + uint32_t(rest[i] - '0');
                AsmRun.StartAddress = int32_t(v);
            }
            return true;
        }
        if (word == "BASIC") return Select(TAsmSection::Basic);
        if (word == "CODE") return Select(TAsmSection::Code);
        if (word == "DATA") return Select(TAsmSection::Data);
        if (word == "CONST") return Select(TAsmSection::Const);
        if (word == "MACRO") return Select(TAsmSection::Macro);
        if (word == "INCLUDE") return Include(ResolvePath(AsmRun.BaseFolder, Unquote(rest)));
        if (word == "INCBIN") return IncludeBinary(ResolvePath(AsmRun.BaseFolder, Unquote(rest)), fileIndex);
        AsmRun.Section = TAsmSection::None;
        AsmRun.Messages.AddPlain("Unknown directive \"" + word + "\"");
        return false;
    }

    bool Select(TAsmSection section) {
        AsmRun.Section = section;
        return true;
    }

    static std::string_view Unquote(std::string_view path) {
        if (!path.empty() && (path[0] == '"' || path[0] == '\'')) {
            const char quote = path[0];
            path.remove_prefix(1);
            if (!path.empty() && path.back() == quote) path.remove_suffix(1);
        }
        return path;
    }

    bool Include(const std::string& path) {
        if (!FileExists(path)) {
            AsmRun.Messages.AddPlain("File \"" + path + "\" not found");
            return false;
        }
        const std::string key = LowerText(path);
        for (const std::string& open : Including) {
            if (open == key) {
                AsmRun.Messages.AddPlain("File \"" + path + "\" includes itself");
                return false;
            }
        }
        if (int(Including.size()) >= kMaxIncludeDepth) {
            AsmRun.Messages.AddPlain("File \"" + path + "\" is included too deeply");
            return false;
        }
        TQivaFileStream file(path);
        const int32_t index = AsmRun.Files.Register(path, true);
        Including.push_back(key);
        const bool ok = Read(file, index);
        Including.pop_back();
        return ok && AsmRun.Messages.Empty();
    }

    // Every byte of the file becomes a line "DB n" named after the file, at its byte offset.
    bool IncludeBinary(const std::string& path, int32_t fileIndex) {
        if (!FileExists(path)) {
            AsmRun.Messages.AddPlain("File \"" + path + "\" not found");
            return false;
        }
        AsmRun.Files.Register(path, true);
        TQivaFileStream file(path);
        // More than the address space holds would only wrap around it (and queue a line per byte).
        if (file.Size() > 65536) {
            AsmRun.Messages.AddPlain("File \"" + path + "\" is larger than 64 KiB");
            return false;
        }
        const std::string bytes = file.GetText();
        for (size_t i = 0; i < bytes.size(); ++i) {
            TCodeLine line;
            line.SourceName = path;
            line.FileIndex = fileIndex;
            line.LineNumber = int32_t(i);
            line.Text = "DB " + std::to_string(uint8_t(bytes[i]));
            AsmRun.CodeLines.push_back(std::move(line));
        }
        return true;
    }
};

} // namespace

void ReadSource(TAsmRun& run, TQivaStream& stream, int32_t fileIndex) {
    TSourceReader(run).Read(stream, fileIndex);
}
