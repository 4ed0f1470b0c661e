#include "script/preprocessor/preprocess_command.h"

#include <cstdio>

#include "script/preprocessor/preprocessor.h"

int RunPreprocessCommand(const std::string& path) {
    TPreprocessor run;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "zantrix: cannot open '%s'\n", path.c_str());
        return 1;
    }
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        run.InputText.append(chunk, n);
    const bool readError = std::ferror(file);
    std::fclose(file);
    if (readError) {
        std::fprintf(stderr, "zantrix: cannot read '%s'\n", path.c_str());
        return 1;
    }
    run.MainSourceName = BytesToUcs4(path);
    run.WarningsToStandardOutput = false;
    if (!Preprocess(run)) {
        const std::string& message = run.ErrorText.empty() ? run.WarningText : run.ErrorText;
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    const std::string text = Ucs4ToBytes(run.OutputText);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
