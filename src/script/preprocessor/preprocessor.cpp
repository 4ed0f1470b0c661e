#include "script/preprocessor/preprocessor.h"

bool Preprocess(TPreprocessor& run) {
    run.Sources.clear();
    run.Pragmas.clear();
    run.OutputMap.clear();
    run.ErrorText.clear();
    run.WarningText.clear();
    run.Sources.push_back({run.MainSourceKind, run.MainSourceName});
    run.OutputText = BytesToUcs4(run.InputText);
    uint32_t line = 0, start = 0;
    for (uint32_t i = 0; i < run.OutputText.size(); i++) {
        if (run.OutputText[i] != U'\n' && i + 1 != run.OutputText.size()) continue;
        run.OutputMap.push_back({start, i, 0, line++});
        start = i + 1;
    }
    return true;
}

TLineMap MakeLineMap(const TPreprocessor& run) {
    TLineMap map;
    map.Entries.reserve(run.OutputMap.size());
    for (const auto& e : run.OutputMap)
        map.Entries.push_back({e.OutputStart, e.OutputEnd, e.SourceIndex, e.Line});
    for (const auto& s : run.Sources)
        map.Sources.push_back({s.Kind, Ucs4ToUtf8(s.Name)});
    return map;
}
