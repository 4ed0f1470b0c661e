// Phases 1-4 of the preprocessor: loading texts, tokens, directives and macro replacement.
//
// Reading works on a stack of levels. A file is one level; a macro expansion is pushed as a level of
// its own and rescanned together with what follows it. A macro is disabled while one of its levels
// is on the stack (levels are popped lazily, only when a read finds them exhausted, so a name read
// last from its own expansion still sees it). An identifier met while its macro is disabled and then
// copied into an argument carries a paint mark, so it stays unreplaced when the argument is rescanned
// inside the body.
//
// The first diagnostic ends the run; inside this file it unwinds as a TStop to Preprocess.
#include "script/preprocessor/preprocessor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "script/preprocessor/constant_expression.h"
#include "script/text/string_tree.h"
#include "support/huge_pages.h"

namespace {

// Marks the identifier that follows as not to be replaced; never reaches the output.
constexpr char32_t kPaint = char32_t(0xFFFFFFF0u);
// Keeps two tokens of an expansion apart that were apart in the source but would join when written
// next to each other; reads as a blank, puts out a space, and a stringized argument leaves it out.
constexpr char32_t kSeparator = char32_t(0xFFFFFFF1u);
constexpr uint32_t kNoSplice = 0xFFFFFFFFu;

enum TTokenKind : uint8_t { kEnd, kLineFeed, kSpace, kIdentifier, kNumber, kLiteral, kOther };

// Character classes of code points 0-255; every code point above 255 is an identifier character.
enum : uint8_t {
    kClassOther,
    kClassLetter,
    kClassDigit,
    kClassSpace,
    kClassLineFeed,
    kClassQuote,
    kClassSlash
};

struct TClassTable {
    uint8_t Class[256];
    constexpr TClassTable() : Class() {
        for (int c = 0; c < 256; c++) {
            uint8_t k = kClassOther;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
                k = kClassLetter;
            else if (c >= '0' && c <= '9')
                k = kClassDigit;
            else if (c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == 255)
                k = kClassSpace;
            else if (c == '\n')
                k = kClassLineFeed;
            else if (c == '"' || c == '\'')
                k = kClassQuote;
            else if (c == '/')
                k = kClassSlash;
            Class[c] = k;
        }
    }
};
constexpr TClassTable kClasses;

inline bool IsIdentifierChar(char32_t c) {
    return c < 256 ? (kClasses.Class[c] == kClassLetter || kClasses.Class[c] == kClassDigit) : c < kPaint;
}
inline bool IsIdentifierStart(char32_t c) {
    return c < 256 ? kClasses.Class[c] == kClassLetter : c < kPaint;
}
inline bool IsBlank(char32_t c) {
    return c < 256 && kClasses.Class[c] == kClassSpace;
}
inline int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Code points 0-255 that can be the first of two that join (see WouldJoin): most ends of tokens,
// blanks and brackets among them, cannot, which spares the question its cost.
struct TJoinTable {
    bool Left[256];
    constexpr TJoinTable() : Left() {
        for (int c = 0; c < 256; c++)
            Left[c] = kClasses.Class[c] == kClassLetter || kClasses.Class[c] == kClassDigit;
        for (const char* p = "+-<>&|/%:.#*=!^"; *p; p++)
            Left[uint8_t(*p)] = true;
    }
};
constexpr TJoinTable kJoins;

inline bool MayJoinAfter(char32_t a) {
    return a < 256 ? kJoins.Left[a] : a < kPaint;
}

// Whether a token ending in `a` directly followed by one starting with `b` would be read as one
// token: two words (names or numbers), a number and '.' (or '+', '-' after its exponent letter), a
// name and a literal (L"x"), or two characters of a longer operator (C99's and the compiler's `<>`,
// `::`). `number()` tells whether the first token is a number; it is asked only when that matters.
template <typename TIsNumber>
bool WouldJoin(char32_t a, char32_t b, TIsNumber number) {
    if (IsIdentifierChar(a)) {
        if (IsIdentifierChar(b)) return true;
        if (b == '.') return number();
        if (b == '+' || b == '-') return (a == 'e' || a == 'E' || a == 'p' || a == 'P') && number();
        return (b == '"' || b == '\'') && !number();
    }
    switch (a) {
    case '+': return b == '+' || b == '=';
    case '-': return b == '-' || b == '>' || b == '=';
    case '<': return b == '<' || b == '=' || b == '>' || b == ':' || b == '%';
    case '>': return b == '>' || b == '=';
    case '&': return b == '&' || b == '=';
    case '|': return b == '|' || b == '=';
    case '/': return b == '/' || b == '*' || b == '=';
    case '%': return b == '=' || b == '>' || b == ':';
    case ':': return b == ':' || b == '>';
    case '.': return b == '.' || (b >= '0' && b <= '9');
    case '#': return b == '#';
    case '*':
    case '=':
    case '!':
    case '^': return b == '=';
    default: return false;
    }
}

// Whether the word that ends `text` is a number.
bool EndsInNumber(TUCS4VIEW text) {
    size_t start = text.size();
    while (start > 0 && IsIdentifierChar(text[start - 1]))
        start--;
    return start < text.size() && text[start] >= '0' && text[start] <= '9';
}

// Puts a separator at the end of `out` where its last token would join the first of `next`.
[[gnu::noinline]] void SeparateInside(TUCS4STRING& out, TUCS4VIEW next) {
    char32_t b = 0;
    for (char32_t c : next)
        if (c != kPaint && c != kSeparator) {
            b = c;
            break;
        }
    if (b && WouldJoin(out.back(), b, [&] { return EndsInNumber(out); })) out.push_back(kSeparator);
}

// Storage for the texts of one run, released together when the run ends: small texts share blocks,
// a large one (the main text, mostly) gets a block of its own with huge pages (AllocateHuge).
class TTextArena {
  public:
    // Uninitialised room for `n` values of a 4-byte type.
    template <typename T>
    T* Allocate(size_t n) {
        static_assert(sizeof(T) == 4 && alignof(T) <= 4);
        if (n > size_t(-1) / 8) throw std::bad_alloc();
        const size_t bytes = (n * 4 + 7) & ~size_t(7);
        if (bytes > kBlock / 4) return static_cast<T*>(NewBlock(bytes));
        if (bytes > Left) {
            Next = static_cast<char*>(NewBlock(kBlock));
            Left = kBlock;
        }
        void* p = Next;
        Next += bytes;
        Left -= bytes;
        return static_cast<T*>(p);
    }

  private:
    static constexpr size_t kBlock = size_t(256) << 10;
    void* NewBlock(size_t bytes) {
        void* p = AllocateHuge(bytes ? bytes : 8);
        if (!p) throw std::bad_alloc();
        Blocks.emplace_back(static_cast<char*>(p));
        return p;
    }
    std::vector<std::unique_ptr<char[], THugeFree>> Blocks;
    char* Next = nullptr;
    size_t Left = 0;
};

// A loaded text after phases 1 and 2, in a run's arena. Splices holds, in ascending order, the
// offsets at which a removed line feed stood (text from there on belongs to the next line), ended by
// kNoSplice.
struct TFileText {
    const char32_t* Text = nullptr;
    size_t Size = 0;
    const uint32_t* Splices = nullptr;
};

// `splices` is scratch space, kept by the caller so that its room is reused from file to file.
TFileText LoadText(std::string_view bytes, TTextArena& arena, std::vector<uint32_t>& splices) {
    TFileText file;
    splices.clear();
    TUCS4STRING decoded;
    const bool utf8 = bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
                      uint8_t(bytes[2]) == 0xBF;
    if (utf8) decoded = Utf8ToUcs4(bytes.substr(3));
    const size_t n = utf8 ? decoded.size() : bytes.size();
    auto at = [&](size_t i) -> char32_t { return utf8 ? decoded[i] : char32_t(uint8_t(bytes[i])); };

    // Line ends and splices.
    char32_t* const out = arena.Allocate<char32_t>(n);
    size_t w = 0;
    bool escapes = false;
    for (size_t i = 0; i < n; i++) {
        char32_t c = at(i);
        if (c == '\r') {
            if (i + 1 < n && at(i + 1) == '\n') i++;
            c = '\n';
        } else if (c == '\\' && i + 1 < n) {
            char32_t d = at(i + 1);
            if (d == '\n' || d == '\r') {
                i++;
                if (d == '\r' && i + 1 < n && at(i + 1) == '\n') i++;
                splices.push_back(uint32_t(w));
                continue;
            }
            if (d == 'u' || d == 'U') escapes = true;
        }
        out[w++] = c;
    }
    size_t size = w;

    // \uXXXX and \UXXXXXXXX anywhere; any other backslash pair is kept and skipped.
    if (escapes) {
        size_t r = 0, k = 0;
        w = 0;
        auto moveSplices = [&] {
            while (k < splices.size() && splices[k] <= r)
                splices[k++] = uint32_t(w);
        };
        while (r < size) {
            char32_t c = out[r];
            if (c == '\\' && r + 1 < size) {
                char32_t d = out[r + 1];
                size_t digits = d == 'u' ? 4 : d == 'U' ? 8 : 0;
                if (digits && r + 2 + digits <= size) {
                    uint32_t value = 0;
                    size_t j = 0;
                    for (; j < digits; j++) {
                        int h = HexValue(out[r + 2 + j]);
                        if (h < 0) break;
                        value = value << 4 | uint32_t(h);
                    }
                    if (j == digits) {
                        out[w++] = char32_t(value);
                        r += 2 + digits;
                        moveSplices();
                        continue;
                    }
                }
                out[w++] = c;
                out[w++] = d;
                r += 2;
                moveSplices();
                continue;
            }
            out[w++] = c;
            r++;
            moveSplices();
        }
        size = w;
    }
    splices.push_back(kNoSplice);
    uint32_t* const spliceCopy = arena.Allocate<uint32_t>(splices.size());
    std::copy(splices.begin(), splices.end(), spliceCopy);
    file.Text = out;
    file.Size = size;
    file.Splices = spliceCopy;
    return file;
}

struct TMacroBodyItem {
    enum : uint8_t { kText = 0, kParameter = 1, kVaArgs = 2 };
    uint8_t Kind = kText;
    uint32_t Parameter = 0;
    TUCS4STRING Text;
    bool Stringize = false;
    bool Pasted = false; // operand of ##: its argument goes in without paint marks
};

enum : uint8_t { kSpecialNone, kSpecialFile, kSpecialLine, kSpecialTime, kSpecialDate, kSpecialPragma };

struct TMacro {
    bool Defined = false;
    TUCS4STRING Name;
    std::vector<TMacroBodyItem> Body;
    TUCS4STRING Flat; // the whole body of a macro without parameters
    uint32_t ParameterCount = 0;
    bool Variadic = false;
    bool FunctionLike = false; // takes arguments (F() with an empty list is object-like)
    uint8_t Special = kSpecialNone;
    uint32_t Active = 0;      // levels of this macro on the input stack
    int32_t SourceIndex = -1; // registered when first expanded
};

// The include-guard watch of a file level: nothing but blanks yet; inside the group opened by an
// #ifndef first thing in the file; after that group's #endif; not guarded.
enum : uint8_t { kGuardStart, kGuardInside, kGuardClosed, kGuardNone };

struct TLevel {
    const char32_t* Begin;
    const char32_t* Pos;
    const char32_t* End;
    const uint32_t* Splice;        // next splice offset (files)
    uint32_t Source, Line;         // Line: 0-based in the file, or counted within a macro's expansion
    uint32_t AttrSource, AttrLine; // where the output of this level is attributed
    int32_t Macro;                 // -1 for a file
    int32_t Buffer;                // pooled buffer holding the text, -1 when not pooled
    uint64_t Serial;               // order of pushing
    bool IsFile;
    // An included file's watch for the include guard (see TIncludeFile): the state, the open
    // conditions when the file was pushed and the output length where blank output is checked from.
    int32_t Include = -1; // index into the run's include files, -1 for the main text and macros
    uint8_t Guard = kGuardNone;
    size_t GuardBase = 0, GuardOutput = 0;
};

// A file #include read, by the path it was found at: its text (read once per run) and, once a whole
// pass through it showed the text to be one `#ifndef NAME ... #endif` group with only blanks around
// it, NAME (a view of the file's own text): while NAME is defined, including the file again would
// produce nothing. GuardMacro is NAME's entry in the macro table once there is one (entries stay).
struct TIncludeFile {
    TFileText Text;
    TUCS4VIEW Candidate, Guard;
    int32_t GuardMacro = -1;
};

// An include name as written: the file it was found as and the source registered under the name
// (-1 until the file is first entered by this name).
struct TIncludeName {
    uint32_t Include = 0;
    int32_t Source = -1;
};

struct TToken {
    TTokenKind Kind = kEnd;
    bool Painted = false;
    bool AtLineStart = false;
    const char32_t* Text = nullptr;
    uint32_t Length = 0;
    uint32_t Level = 0;
    uint64_t Serial = 0;
    uint32_t AttrSource = 0, AttrLine = 0;
    TUCS4VIEW View() const { return TUCS4VIEW(Text, Length); }
    bool Is(char c) const { return Kind == kOther && Length == 1 && Text[0] == char32_t(c); }
};

struct TStop {};

// One bit per hash of every name ever defined as a macro: a clear bit means "no macro", which
// spares most names the macro table's lookup.
class TNameFilter {
  public:
    void Add(TUCS4VIEW name) {
        const uint32_t h = Hash(name);
        Bits[h >> 3] |= uint8_t(1u << (h & 7));
    }
    bool MayHave(TUCS4VIEW name) const {
        const uint32_t h = Hash(name);
        return Bits[h >> 3] & (1u << (h & 7));
    }

  private:
    static uint32_t Hash(TUCS4VIEW name) { return StringTreeHash(name) & 0xFFFF; }
    uint8_t Bits[8192] = {};
};

bool LiteralClosed(TUCS4VIEW s);

enum : uint64_t {
    kDirInclude = 1,
    kDirIncludeNext,
    kDirDefine,
    kDirUndef,
    kDirIf,
    kDirIfdef,
    kDirIfndef,
    kDirElif,
    kDirElse,
    kDirEndif,
    kDirLine,
    kDirPragma,
    kDirError,
    kDirWarning
};

const char32_t kSpaceText[] = U" ";
const char32_t kSeparatorText[] = U" "; // a kSeparator read as a token (told apart by its address)

class TRun {
  public:
    explicit TRun(TPreprocessor& run) : Preprocessor(run) {}
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;
    void Run();

  private:
    // Diagnostics.
    std::string Position(bool warning) const;
    std::string Where(uint32_t source, uint32_t line) const;
    uint32_t ShownLine(uint32_t source, uint32_t line) const;
    uint32_t LineAt(uint32_t source, uint32_t shown) const;
    [[noreturn]] void Error(const std::string& message);
    [[noreturn]] void ErrorAt(const std::string& message, uint32_t source, uint32_t line);
    [[noreturn]] void Warning(const std::string& message);
    std::string Text(TUCS4VIEW s) const { return Ucs4ToUtf8(s); }

    // Sources, buffers and levels.
    uint32_t RegisterSource(uint8_t kind, TUCS4VIEW name);
    int32_t AcquireBuffer();
    // `size`: the code points the buffer held (counted in HeldText).
    void ReleaseBuffer(int32_t index, size_t size) {
        HeldText -= size;
        FreeBuffers.push_back(index);
    }
    void Hold(uint64_t held, uint64_t more) {
        if (held + more > HeldLimit) OutputTooLong();
    }
    [[noreturn]] void OutputTooLong();
    void PushFile(uint32_t source, const TFileText& file);
    void CheckIncludeDepth(); // an error when one more file would nest too deeply
    uint32_t FindInclude(TUCS4VIEW name, bool quoted, const std::string& shown);
    int OpenInclude(int32_t folder, const std::string& prefix, const std::string& file, bool& there);
    bool OnlyBlanksSince(size_t position) const;
    void GuardDirective(uint32_t level, uint64_t code);
    void PushMacro(uint32_t macro, const char32_t* begin, const char32_t* end, int32_t buffer,
                   const TToken& at);
    void PopLevel();
    int32_t CurrentFileLevel() const;

    // Tokens.
    void ReadToken(TToken& t);
    void ReadNonBlank(TToken& t, bool crossLines);
    bool TryExpand(TToken& t);
    void ReadExpanded(TToken& t) {
        do
            ReadToken(t);
        while (TryExpand(t));
    }
    void Emit(const char32_t* text, size_t length, uint32_t source, uint32_t line);
    void SeparateFromLast(char32_t next, uint32_t source, uint32_t line);
    void CopyPlainText();
    size_t OutputLength() const {
        return Preprocessor.ByteOutput ? Preprocessor.OutputBytes.size() : Preprocessor.OutputText.size();
    }
    int32_t FindMacro(TUCS4VIEW name);

    // Macros.
    void DefineSpecial(const char* name, uint8_t special, const char* body);
    void ExpandFunctionLike(uint32_t index, const TToken& name);
    void CollectArguments(const TMacro& m, const TToken& name, TUCS4STRING& text,
                          std::vector<uint32_t>& bounds);
    void Stringize(TUCS4VIEW text, TUCS4STRING& out) const;
    void ExpandSpecial(uint32_t index, const TToken& name);
    void PragmaOperator(const TToken& name);

    // Directives.
    void Directive(const TToken& hash);
    void FinishDirective();
    void DoInclude();
    void DoDefine();
    void DoUndef();
    bool EvaluateIf();
    void DoIfdef(bool wantDefined, const char* directive);
    void DoLine();
    void DoPragma();
    void DoError();
    void SkipGroup(bool toEndifOnly);
    bool ReadDefinedName(TToken& t);

    TPreprocessor& Preprocessor;
    std::deque<TMacro> Macros;
    TStringTreeMemory MacroTree, DirectiveTree;
    TNameFilter MacroNames;
    std::vector<TLevel> Levels;
    TTextArena TextArena;
    std::vector<uint32_t> SpliceScratch;
    std::string ReadBuffer; // only grows: its size is its room, not the length of a file
    std::vector<TIncludeFile> IncludeFiles;
    std::unordered_map<std::string, uint32_t> IncludeByPath;
    std::unordered_map<TUCS4STRING, TIncludeName> IncludeByName; // '"' or '<', then the name
    TUCS4STRING IncludeKey;                                      // the key of the #include at hand
    // Where quoted names are looked for first (the main text's folder, empty when its name has
    // none) and, opened once, the folders searched (the main text's last): -2 not opened yet, -1
    // failed (paths are then opened whole).
    std::string MainFolder;
    std::vector<int> FolderHandles;
    std::unordered_map<TUCS4STRING, uint32_t> SourceByName; // the kind, then the name
    TUCS4STRING SourceKey;
    int32_t GuardLevel = -1; // the level whose #ifndef may open its guard group
    std::vector<std::unique_ptr<TUCS4STRING>> Buffers;
    std::vector<int32_t> FreeBuffers;
    std::deque<std::vector<uint32_t>> BoundsPool; // argument bounds, one per collection depth (stable)
    std::vector<uint8_t> Conditions;              // per open #if: a group was taken
    uint64_t Serial = 0;
    uint32_t FileLevels = 0, MacroLevels = 0, CollectDepth = 0;
    // Code points in the argument and expansion buffers in use. Text that function-like macros
    // multiply lives there before it reaches the output, so it counts against the output limit (at
    // a quarter of it: four bytes each).
    uint64_t HeldText = 0, HeldLimit = 0;
    // Token separation: a level was pushed or popped since the last output, so the next token may
    // meet the last one without the blank the source had between them; the last code point put out
    // and whether it ended a number.
    bool Boundary = false;
    char32_t LastChar = '\n';
    bool LastNumber = false;
    bool LineStart = true;
    bool DirectiveMode = false;
    uint32_t DirectiveLevel = 0;
    std::string TimeText, DateText;
};

// ---- Diagnostics ------------------------------------------------------------------------------

int32_t TRun::CurrentFileLevel() const {
    for (size_t i = Levels.size(); i-- > 0;)
        if (Levels[i].IsFile) return int32_t(i);
    return -1;
}

// The 1-based line a diagnostic or __LINE__ shows for a 0-based line of a source: in the main text
// the script's own, with the lines in front of it counted as the compiler counts them.
uint32_t TRun::ShownLine(uint32_t source, uint32_t line) const {
    const uint32_t prelude = Preprocessor.PreludeLines;
    if (source != 0 || prelude == 0) return line + 1;
    return line >= prelude ? line + 1 - prelude : line;
}

// The 0-based line of a source that shows as `shown` (what #line sets).
uint32_t TRun::LineAt(uint32_t source, uint32_t shown) const {
    return shown - 1 + (source == 0 ? Preprocessor.PreludeLines : 0);
}

// "file[name][line]" of a position.
std::string TRun::Where(uint32_t source, uint32_t line) const {
    const TPreprocessorInputSource& s = Preprocessor.Sources[source];
    const char* kind = s.Kind == kSourceFile ? "file" : s.Kind == kSourceMacro ? "macro" : "unknown";
    std::string name = Text(s.Name);
    if (source == 0 && line < Preprocessor.PreludeLines) name = line == 0 ? "NativePart" : "OwnPreCode";
    return std::string(kind) + "[" + name + "][" + std::to_string(uint64_t(ShownLine(source, line))) + "]";
}

std::string TRun::Position(bool warning) const {
    int32_t level = CurrentFileLevel();
    if (level < 0) return warning ? "Warning: " : "Error: ";
    return (warning ? "Warning(" : "Error(") + Where(Levels[level].Source, Levels[level].Line) + "): ";
}

void TRun::Error(const std::string& message) {
    Preprocessor.ErrorText += Position(false) + message;
    throw TStop{};
}

void TRun::ErrorAt(const std::string& message, uint32_t source, uint32_t line) {
    Preprocessor.ErrorText += "Error(" + Where(source, line) + "): " + message;
    throw TStop{};
}

void TRun::Warning(const std::string& message) {
    Preprocessor.WarningText = Position(true) + message;
    if (Preprocessor.WarningsToStandardOutput) {
        std::fputs((Preprocessor.WarningText + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    throw TStop{};
}

// ---- Sources and levels -----------------------------------------------------------------------

uint32_t TRun::RegisterSource(uint8_t kind, TUCS4VIEW name) {
    SourceKey.assign(1, char32_t(kind));
    SourceKey.append(name);
    auto [it, fresh] = SourceByName.try_emplace(SourceKey, uint32_t(Preprocessor.Sources.size()));
    if (fresh) Preprocessor.Sources.push_back({kind, TUCS4STRING(name)});
    return it->second;
}

int32_t TRun::AcquireBuffer() {
    if (!FreeBuffers.empty()) {
        int32_t index = FreeBuffers.back();
        FreeBuffers.pop_back();
        Buffers[index]->clear();
        return index;
    }
    Buffers.push_back(std::make_unique<TUCS4STRING>());
    return int32_t(Buffers.size() - 1);
}

void TRun::CheckIncludeDepth() {
    if (FileLevels >= Preprocessor.MaxIncludeDepth)
        Error("#include: nested too deeply (more than " + std::to_string(Preprocessor.MaxIncludeDepth) +
              " files)");
}

void TRun::PushFile(uint32_t source, const TFileText& f) {
    CheckIncludeDepth();
    const char32_t* begin = f.Text;
    Levels.push_back(
        TLevel{begin, begin, begin + f.Size, f.Splices, source, 0, source, 0, -1, -1, Serial++, true});
    FileLevels++;
    LineStart = true;
}

void TRun::PushMacro(uint32_t macro, const char32_t* begin, const char32_t* end, int32_t buffer,
                     const TToken& at) {
    if (MacroLevels >= Preprocessor.MaxMacroDepth) {
        if (buffer >= 0) ReleaseBuffer(buffer, size_t(end - begin));
        Error(Text(Macros[macro].Name) + ": macro expansion nested too deeply");
    }
    TMacro& m = Macros[macro];
    if (m.SourceIndex < 0) m.SourceIndex = int32_t(RegisterSource(kSourceMacro, m.Name));
    m.Active++;
    Levels.push_back(TLevel{begin, begin, end, nullptr, uint32_t(m.SourceIndex), 0, at.AttrSource,
                            at.AttrLine, int32_t(macro), buffer, Serial++, false});
    MacroLevels++;
    Boundary = true;
}

void TRun::PopLevel() {
    TLevel& level = Levels.back();
    if (level.IsFile) {
        FileLevels--;
        if (level.Include >= 0 && level.Guard == kGuardClosed && OnlyBlanksSince(level.GuardOutput)) {
            TIncludeFile& file = IncludeFiles[size_t(level.Include)];
            if (file.Guard != file.Candidate) file.GuardMacro = -1;
            file.Guard = file.Candidate;
        }
    } else {
        Macros[level.Macro].Active--;
        MacroLevels--;
    }
    if (level.Buffer >= 0) ReleaseBuffer(level.Buffer, size_t(level.End - level.Begin));
    Levels.pop_back();
    Boundary = true;
}

// ---- Tokens -----------------------------------------------------------------------------------

void TRun::ReadToken(TToken& t) {
    TLevel* level;
again:
    for (;;) {
        if (Levels.empty()) {
            t.Kind = kEnd;
            return;
        }
        level = &Levels.back();
        if (DirectiveMode && Levels.size() - 1 == DirectiveLevel &&
            (level->Pos == level->End || *level->Pos == '\n')) {
            t.Kind = kEnd;
            return;
        }
        if (level->Pos != level->End) break;
        PopLevel();
    }
    TLevel& L = *level;
    t.Level = uint32_t(Levels.size() - 1);
    t.Serial = L.Serial;
    t.Painted = false;
    t.AtLineStart = LineStart;
    if (L.IsFile) {
        const uint32_t offset = uint32_t(L.Pos - L.Begin);
        while (offset >= *L.Splice)
            L.Line++, L.Splice++;
        t.AttrSource = L.Source;
        t.AttrLine = L.Line;
    } else {
        t.AttrSource = L.AttrSource;
        t.AttrLine = L.AttrLine;
    }
    const char32_t* p = L.Pos;
    const char32_t* end = L.End;
    char32_t c = *p;
    t.Text = p;
    uint8_t cls = c < 256 ? kClasses.Class[c] : uint8_t(c >= kPaint ? kClassOther : kClassLetter);
    switch (cls) {
    case kClassLetter:
        if (c == 'L' && p + 1 < end && (p[1] == '"' || p[1] == '\'')) {
            p++;
            goto literal;
        }
        p++;
        while (p < end && IsIdentifierChar(*p))
            p++;
        t.Kind = kIdentifier;
        break;
    case kClassDigit:
        p++;
        while (p < end && IsIdentifierChar(*p))
            p++;
        t.Kind = kNumber;
        break;
    case kClassQuote:
    literal : {
        const char32_t quote = *p++;
        while (p < end) {
            char32_t d = *p;
            if (d == '\n') break;
            if (d == '\\') {
                if (p + 1 < end && p[1] != '\n')
                    p += 2;
                else
                    p++;
                continue;
            }
            p++;
            if (d == quote) break;
        }
        t.Kind = kLiteral;
        break;
    }
    case kClassSpace:
        p++;
        while (p < end && IsBlank(*p))
            p++;
        t.Kind = kSpace;
        break;
    case kClassLineFeed:
        L.Pos = p + 1;
        t.Kind = kLineFeed;
        t.Length = 1;
        if (L.IsFile) {
            L.Line++;
            LineStart = true;
        }
        return;
    case kClassSlash:
        if (L.IsFile && p + 1 < end && (p[1] == '*' || p[1] == '/')) {
            if (p[1] == '/') {
                while (p < end && *p != '\n')
                    p++;
            } else {
                // Block comments nest.
                p += 2;
                int depth = 1;
                while (p < end) {
                    char32_t d = *p++;
                    if (d == '\n')
                        L.Line++;
                    else if (d == '*' && p < end && *p == '/') {
                        p++;
                        if (--depth == 0) break;
                    } else if (d == '/' && p < end && *p == '*') {
                        p++;
                        depth++;
                    }
                }
            }
            L.Pos = p;
            t.Kind = kSpace;
            t.Text = kSpaceText;
            t.Length = 1;
            if (!L.IsFile) LineStart = false;
            return;
        }
        p++;
        t.Kind = kOther;
        break;
    default:
        if (c >= kPaint) {
            if (c == kSeparator) {
                L.Pos = p + 1;
                t.Kind = kSpace;
                t.Text = kSeparatorText;
                t.Length = 1;
                if (!L.IsFile) LineStart = false;
                return;
            }
            if (c == kPaint && p + 1 < end && IsIdentifierStart(p[1])) {
                p += 2;
                while (p < end && IsIdentifierChar(*p))
                    p++;
                t.Kind = kIdentifier;
                t.Painted = true;
                t.Text++;
                break;
            }
            // A stray mark: drop it and read on (a mark is at least one code point, so this ends).
            L.Pos = p + 1;
            goto again;
        }
        p++;
        t.Kind = kOther;
        break;
    }
    L.Pos = p;
    t.Length = uint32_t(p - t.Text);
    if (t.Kind != kSpace || !L.IsFile) LineStart = false;
}

void TRun::ReadNonBlank(TToken& t, bool crossLines) {
    do
        ReadToken(t);
    while (t.Kind == kSpace || (crossLines && t.Kind == kLineFeed));
}

void TRun::Emit(const char32_t* text, size_t length, uint32_t source, uint32_t line) {
    if (length == 0) return;
    const size_t start = OutputLength();
    if (start + length > Preprocessor.MaxOutputLength) OutputTooLong();
    LastChar = text[length - 1];
    if (Preprocessor.ByteOutput) {
        THugeVector<char>& out = Preprocessor.OutputBytes;
        out.resize(start + length);
        char* to = out.data() + start;
        for (size_t i = 0; i < length; ++i)
            to[i] = char(text[i]);
    } else {
        Preprocessor.OutputText.append(text, length);
    }
    const uint32_t last = uint32_t(start + length - 1);
    if (!Preprocessor.OutputMap.empty()) {
        TPreprocessorOutputInfoItem& e = Preprocessor.OutputMap.back();
        if (e.SourceIndex == source && e.Line == line) {
            e.OutputEnd = last;
            return;
        }
    }
    Preprocessor.OutputMap.push_back({uint32_t(start), last, source, line});
}

void TRun::OutputTooLong() {
    Error("output text longer than " + std::to_string(Preprocessor.MaxOutputLength) + " characters");
}

// Tokens that met across a level's edge are kept apart by a blank where they would join.
void TRun::SeparateFromLast(char32_t next, uint32_t source, uint32_t line) {
    Boundary = false;
    if (MayJoinAfter(LastChar) && WouldJoin(LastChar, next, [&] { return LastNumber; }))
        Emit(kSpaceText, 1, source, line);
}

// Copies text of the file on top that needs no token-by-token work (as ReadToken and Emit would
// produce it), a line at a time, and stops in front of anything that might: a directive, a name that
// may be a macro, a literal, a comment, a splice, a code point above 255 or a paint mark.
void TRun::CopyPlainText() {
    TLevel& L = Levels.back();
    const char32_t* p = L.Pos;
    const char32_t* const end = L.End;
    const uint32_t splice = *L.Splice;
    const char32_t* const spliceAt = splice < uint32_t(end - L.Begin) ? L.Begin + splice : end;
    while (p < spliceAt) {
        const char32_t* const lineStart = p;
        if (LineStart) { // a directive is the slow path's to find
            while (p < spliceAt && IsBlank(*p))
                p++;
            if (p == spliceAt || *p == '#' || *p == '%') break;
        }
        bool lineFeed = false;
        while (p < spliceAt) {
            const char32_t c = *p;
            if (c >= 256) break;
            const uint8_t cls = kClasses.Class[c];
            if (cls == kClassLetter) {
                const char32_t* q = p + 1;
                while (q < end && IsIdentifierChar(*q))
                    q++;
                if (q > spliceAt || MacroNames.MayHave(TUCS4VIEW(p, size_t(q - p))) ||
                    (c == 'L' && q == p + 1 && q < end && (*q == '"' || *q == '\'')))
                    break;
                p = q;
            } else if (cls == kClassDigit) {
                const char32_t* q = p + 1;
                while (q < end && IsIdentifierChar(*q))
                    q++;
                if (q > spliceAt) break;
                p = q;
            } else if (cls == kClassSpace) { // one token, as a name is: it takes the line it starts on
                const char32_t* q = p + 1;
                while (q < end && IsBlank(*q))
                    q++;
                if (q > spliceAt) break;
                p = q;
            } else if (cls == kClassQuote) {
                break;
            } else if (cls == kClassSlash) {
                if (p + 1 < end && (p[1] == '*' || p[1] == '/')) break;
                p++;
            } else if (cls == kClassLineFeed) {
                p++;
                lineFeed = true;
                break;
            } else {
                p++;
            }
        }
        if (p == lineStart) break;
        if (Boundary) SeparateFromLast(*lineStart, L.Source, L.Line);
        Emit(lineStart, size_t(p - lineStart), L.Source, L.Line);
        LastNumber = IsIdentifierChar(p[-1]) && EndsInNumber(TUCS4VIEW(lineStart, size_t(p - lineStart)));
        L.Pos = p;
        if (lineFeed) {
            L.Line++;
            LineStart = true;
        } else {
            // Something was copied that is not blank, or the line's blanks end at a stop; either
            // way ReadToken would have set the flag the same.
            for (const char32_t* q = lineStart; q < p; q++)
                if (!IsBlank(*q)) {
                    LineStart = false;
                    break;
                }
            break;
        }
    }
}

int32_t TRun::FindMacro(TUCS4VIEW name) {
    if (!MacroNames.MayHave(name)) return -1;
    uint64_t value;
    if (!MacroTree.Find(name, value)) return -1;
    return int32_t(value);
}

// Replaces the macro named by `t` if it is one and enabled: pushes its expansion (or handles the
// operator) and returns true. Otherwise returns false, with t.Painted set for a disabled macro.
bool TRun::TryExpand(TToken& t) {
    if (t.Kind != kIdentifier || t.Painted) return false;
    const int32_t index = FindMacro(t.View());
    if (index < 0) return false;
    TMacro& m = Macros[index];
    if (!m.Defined) return false;
    if (m.Active) {
        t.Painted = true;
        return false;
    }
    if (m.Special != kSpecialNone) {
        ExpandSpecial(uint32_t(index), t);
        return true;
    }
    if (!m.FunctionLike) {
        PushMacro(uint32_t(index), m.Flat.data(), m.Flat.data() + m.Flat.size(), -1, t);
        return true;
    }
    ExpandFunctionLike(uint32_t(index), t);
    return true;
}

// ---- Macros -----------------------------------------------------------------------------------

void TRun::Stringize(TUCS4VIEW text, TUCS4STRING& out) const {
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (char32_t c : text) {
        const char* escape = nullptr;
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\'': escape = "\\'"; break;
        case '?': escape = "\\?"; break;
        case 7: escape = "\\a"; break;
        case 8: escape = "\\b"; break;
        case 9: escape = "\\t"; break;
        case 10: escape = "\\n"; break;
        case 11: escape = "\\v"; break;
        case 12: escape = "\\f"; break;
        case 13: escape = "\\r"; break;
        case 0: escape = "\\0"; break;
        default: break;
        }
        if (escape) {
            for (const char* e = escape; *e; e++)
                out.push_back(char32_t(*e));
        } else if (c == kPaint || c == kSeparator) {
        } else if (c > 127) {
            const int digits = c > 0xFFFF ? 8 : 4;
            out.push_back('\\');
            out.push_back(digits == 8 ? 'U' : 'u');
            for (int i = digits - 1; i >= 0; i--)
                out.push_back(char32_t(kHex[(uint32_t(c) >> (4 * i)) & 15]));
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void TRun::DefineSpecial(const char* name, uint8_t special, const char* body) {
    TMacro m;
    m.Defined = true;
    Ucs4AppendText(m.Name, name);
    Ucs4AppendText(m.Flat, body);
    m.Special = special;
    MacroNames.Add(m.Name);
    MacroTree.Add(m.Name, true, Macros.size());
    Macros.push_back(std::move(m));
}

void TRun::ExpandSpecial(uint32_t index, const TToken& name) {
    const TMacro& m = Macros[index];
    if (m.Special == kSpecialPragma) return PragmaOperator(name);
    const int32_t buffer = AcquireBuffer();
    TUCS4STRING& out = *Buffers[buffer];
    const TLevel& level = Levels[name.Level];
    switch (m.Special) {
    case kSpecialFile: Stringize(Preprocessor.Sources[level.Source].Name, out); break;
    case kSpecialLine:
        Ucs4AppendText(out, std::to_string(uint64_t(ShownLine(level.Source, level.Line))));
        break;
    case kSpecialTime: Ucs4AppendText(out, TimeText); break;
    default: Ucs4AppendText(out, DateText); break;
    }
    HeldText += out.size();
    PushMacro(index, out.data(), out.data() + out.size(), buffer, name);
}

void TRun::PragmaOperator(const TToken& name) {
    const std::string prefix = Text(name.View());
    TToken t;
    ReadNonBlank(t, !DirectiveMode);
    if (!t.Is('(')) Error(prefix + ": missing (");
    ReadNonBlank(t, !DirectiveMode);
    if (t.Kind != kLiteral) Error(prefix + ": string was expected");
    TUCS4VIEW s = t.View();
    if (s[0] == 'L') s.remove_prefix(1);
    if (!LiteralClosed(s)) Error(prefix + ": string not closed");
    if (s[0] != '"') Error(prefix + ": invalid string");
    TUCS4STRING text;
    for (size_t i = 1; i + 1 < s.size(); i++) {
        if (s[i] == '\\' && (s[i + 1] == '"' || s[i + 1] == '\\') && i + 2 < s.size()) i++;
        text.push_back(s[i]);
    }
    ReadNonBlank(t, !DirectiveMode);
    if (!t.Is(')')) Error(prefix + ": missing )");
    Preprocessor.Pragmas.push_back({uint32_t(OutputLength() + 1), std::move(text)});
}

// Reads the argument list after a function-like macro's name, expanding macros as it goes. The
// arguments' text lands in `text` (blanks folded to one space, none at either end), their bounds
// in `bounds` as start/end pairs. Parentheses and commas count only when they come from text that
// was there before the list began, not from expansions made while reading it.
void TRun::CollectArguments(const TMacro& m, const TToken& name, TUCS4STRING& text,
                            std::vector<uint32_t>& bounds) {
    const uint64_t firstInner = Serial;
    uint32_t depth = 0, argStart = 0;
    bool space = false, separator = false, any = false;
    TToken t;
    for (;;) {
        ReadExpanded(t);
        if (t.Kind == kEnd) ErrorAt(Text(m.Name) + ": missing )", name.AttrSource, name.AttrLine);
        if (t.Kind == kSpace || t.Kind == kLineFeed) {
            if (t.Text == kSeparatorText)
                separator = uint32_t(text.size()) != argStart;
            else
                space = uint32_t(text.size()) != argStart;
            continue;
        }
        if (t.Kind == kOther && t.Length == 1 && t.Serial < firstInner) {
            const char32_t c = t.Text[0];
            if (c == ')' && depth == 0) {
                if (any || !bounds.empty() || uint32_t(text.size()) != argStart) {
                    bounds.push_back(argStart);
                    bounds.push_back(uint32_t(text.size()));
                }
                return;
            }
            if (c == ',' && depth == 0) {
                bounds.push_back(argStart);
                bounds.push_back(uint32_t(text.size()));
                argStart = uint32_t(text.size());
                space = separator = false;
                any = true;
                continue;
            }
            if (c == '(')
                depth++;
            else if (c == ')')
                depth--;
        }
        if (space)
            text.push_back(' ');
        else if (separator || (Boundary && uint32_t(text.size()) != argStart && MayJoinAfter(text.back()) &&
                               WouldJoin(text.back(), t.Text[0], [&] { return EndsInNumber(text); })))
            text.push_back(kSeparator);
        space = separator = Boundary = false;
        if (t.Painted) text.push_back(kPaint);
        text.append(t.Text, t.Length);
        Hold(HeldText, text.size());
    }
}

void TRun::ExpandFunctionLike(uint32_t index, const TToken& name) {
    const TMacro& m = Macros[index];
    TToken t;
    ReadNonBlank(t, !DirectiveMode);
    if (!t.Is('(')) ErrorAt(Text(m.Name) + ": missing (", name.AttrSource, name.AttrLine);
    if (CollectDepth >= 256)
        ErrorAt(Text(m.Name) + ": macro arguments nested too deeply", name.AttrSource, name.AttrLine);
    if (BoundsPool.size() <= CollectDepth) BoundsPool.resize(CollectDepth + 1);
    std::vector<uint32_t>& bounds = BoundsPool[CollectDepth];
    bounds.clear();
    const int32_t argBuffer = AcquireBuffer();
    CollectDepth++;
    try {
        CollectArguments(m, name, *Buffers[argBuffer], bounds);
    } catch (...) {
        CollectDepth--;
        throw;
    }
    CollectDepth--;
    const TUCS4STRING& args = *Buffers[argBuffer];
    HeldText += args.size();
    const uint32_t count = uint32_t(bounds.size() / 2);
    if (count < m.ParameterCount || (!m.Variadic && count > m.ParameterCount)) {
        ReleaseBuffer(argBuffer, args.size());
        ErrorAt(Text(m.Name) + ": Wrong amount of parameters", name.AttrSource, name.AttrLine);
    }
    auto arg = [&](uint32_t i) {
        return TUCS4VIEW(args).substr(bounds[2 * i], bounds[2 * i + 1] - bounds[2 * i]);
    };
    const int32_t buffer = AcquireBuffer();
    TUCS4STRING& out = *Buffers[buffer];
    TUCS4STRING extra; // the variadic arguments joined by ','
    for (uint32_t i = m.ParameterCount; i < count; i++) {
        if (i > m.ParameterCount) extra.push_back(',');
        extra.append(arg(i));
    }
    // An argument and the body text around it were apart in the macro's definition: a blank keeps
    // them apart where they would join (not across ##).
    auto separate = [&](TUCS4VIEW next) {
        if (!out.empty() && MayJoinAfter(out.back())) SeparateInside(out, next);
    };
    auto append = [&](TUCS4VIEW text, const TMacroBodyItem& item) {
        if (item.Stringize) {
            separate(U"\"");
            Stringize(text, out);
        } else if (!item.Pasted) {
            separate(text);
            out.append(text);
        } else {
            for (char32_t c : text)
                if (c != kPaint) out.push_back(c);
        }
        Hold(HeldText, out.size());
    };
    for (size_t k = 0; k < m.Body.size(); k++) {
        const TMacroBodyItem& item = m.Body[k];
        switch (item.Kind) {
        case TMacroBodyItem::kText:
            if (k > 0 && !m.Body[k - 1].Pasted) separate(item.Text);
            out.append(item.Text);
            break;
        case TMacroBodyItem::kParameter: append(arg(item.Parameter), item); break;
        default:
            if (count <= m.ParameterCount && !item.Stringize) {
                // No variadic arguments: a ',' of the body right before __VA_ARGS__ goes too.
                if (k > 0 && m.Body[k - 1].Kind == TMacroBodyItem::kText) {
                    size_t e = out.size();
                    while (e > 0 && out[e - 1] == ' ')
                        e--;
                    if (e > 0 && out[e - 1] == ',') out.erase(e - 1);
                }
                break;
            }
            append(extra, item);
            break;
        }
    }
    ReleaseBuffer(argBuffer, args.size());
    Hold(HeldText, out.size());
    HeldText += out.size();
    PushMacro(index, out.data(), out.data() + out.size(), buffer, name);
}

// ---- Directives -------------------------------------------------------------------------------

void TRun::FinishDirective() {
    while (Levels.size() - 1 > DirectiveLevel)
        PopLevel();
    TToken t;
    do
        ReadToken(t);
    while (t.Kind != kEnd);
    DirectiveMode = false;
}

void TRun::Directive(const TToken& hash) {
    DirectiveMode = true;
    DirectiveLevel = hash.Level;
    TToken t;
    ReadNonBlank(t, false);
    if (t.Kind == kEnd) Warning("undefined statement: \n");
    uint64_t code = 0;
    if (t.Kind != kIdentifier || !DirectiveTree.Find(t.View(), code))
        Warning("undefined statement: " + Text(t.View()));
    if (Levels[hash.Level].Guard != kGuardNone) GuardDirective(hash.Level, code);
    switch (code) {
    case kDirInclude: return DoInclude();
    case kDirIncludeNext: Warning("#include_next is a GCC extension!");
    case kDirDefine: DoDefine(); break;
    case kDirUndef: DoUndef(); break;
    case kDirIf: {
        const bool value = EvaluateIf();
        Conditions.push_back(value);
        FinishDirective();
        if (!value) SkipGroup(false);
        return;
    }
    case kDirIfdef: return DoIfdef(true, "#ifdef");
    case kDirIfndef: return DoIfdef(false, "#ifndef");
    case kDirElif: {
        if (Conditions.empty()) Error("missing #if");
        if (Conditions.back()) {
            FinishDirective();
            return SkipGroup(true);
        }
        const bool value = EvaluateIf();
        FinishDirective();
        if (value)
            Conditions.back() = 1;
        else
            SkipGroup(false);
        return;
    }
    case kDirElse:
        if (Conditions.empty()) Error("missing #if");
        FinishDirective();
        if (Conditions.back()) return SkipGroup(true);
        Conditions.back() = 1;
        return;
    case kDirEndif:
        if (Conditions.empty()) Error("missing #if");
        Conditions.pop_back();
        break;
    case kDirLine: return DoLine();
    case kDirPragma: return DoPragma();
    default: return DoError();
    }
    FinishDirective();
}

void TRun::DoIfdef(bool wantDefined, const char* directive) {
    TToken t;
    ReadNonBlank(t, false);
    if (t.Kind != kIdentifier) Warning(std::string(directive) + ": missing identifier");
    const int32_t index = FindMacro(t.View());
    const bool defined = index >= 0 && Macros[index].Defined;
    Conditions.push_back(defined == wantDefined);
    if (GuardLevel >= 0) { // the #ifndef that may open the file's guard group
        TLevel& level = Levels[size_t(GuardLevel)];
        IncludeFiles[size_t(level.Include)].Candidate = t.View(); // the file's own text
        level.Guard = t.Kind == kIdentifier ? kGuardInside : kGuardNone;
        GuardLevel = -1;
    }
    FinishDirective();
    if (defined != wantDefined) SkipGroup(false);
}

// Output since `position` is blank: white space and line ends only.
bool TRun::OnlyBlanksSince(size_t position) const {
    const size_t end = OutputLength();
    for (size_t i = position; i < end; i++) {
        const char32_t c = Preprocessor.ByteOutput ? char32_t(uint8_t(Preprocessor.OutputBytes[i]))
                                                   : Preprocessor.OutputText[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

// Follows a directive of a watched file level: an #ifndef first thing in the file may open the
// guard group, its #endif closes it; anything else outside the group, and an #else or #elif of the
// group itself, shows the file unguarded.
void TRun::GuardDirective(uint32_t index, uint64_t code) {
    TLevel& level = Levels[index];
    const size_t depth = Conditions.size();
    if (depth == level.GuardBase) {
        if (code == kDirIfndef && level.Guard == kGuardStart && OnlyBlanksSince(level.GuardOutput))
            GuardLevel = int32_t(index); // DoIfdef takes the name
        else
            level.Guard = kGuardNone;
    } else if (depth == level.GuardBase + 1 && level.Guard == kGuardInside) {
        if (code == kDirEndif) {
            level.Guard = kGuardClosed;
            level.GuardOutput = OutputLength();
        } else if (code == kDirElse || code == kDirElif) {
            level.Guard = kGuardNone;
        }
    }
}

// Skips a group whose condition is false, from the end of the directive line that opened it, up to
// the matching #elif, #else or #endif (only #endif when `toEndifOnly`). Only directive lines are
// looked at; comments are followed so that a directive inside one does not count. The level is left
// at the '#' of the ending directive, which the main loop then reads as usual.
void TRun::SkipGroup(bool toEndifOnly) {
    TLevel& L = Levels.back();
    const char32_t* p = L.Pos;
    const char32_t* end = L.End;
    uint32_t depth = 0;
    auto skipComment = [&](const char32_t* q) { // q at "/*"; returns the position after it
        q += 2;
        int nest = 1;
        while (q < end) {
            char32_t d = *q++;
            if (d == '\n')
                L.Line++;
            else if (d == '*' && q < end && *q == '/') {
                q++;
                if (--nest == 0) break;
            } else if (d == '/' && q < end && *q == '*') {
                q++;
                nest++;
            }
        }
        return q;
    };
    auto skipBlanks = [&](const char32_t* q) {
        for (;;) {
            while (q < end && IsBlank(*q))
                q++;
            if (q + 1 < end && q[0] == '/' && q[1] == '*')
                q = skipComment(q);
            else
                return q;
        }
    };
    for (;;) {
        // Rest of the current line.
        while (p < end && *p != '\n') {
            char32_t c = *p;
            if (c == '/' && p + 1 < end && p[1] == '*') {
                p = skipComment(p);
            } else if (c == '/' && p + 1 < end && p[1] == '/') {
                while (p < end && *p != '\n')
                    p++;
            } else if (c == '"' || c == '\'') {
                p++;
                while (p < end && *p != '\n' && *p != c)
                    p += (*p == '\\' && p + 1 < end && p[1] != '\n') ? 2 : 1;
                if (p < end && *p == c) p++;
            } else {
                p++;
            }
        }
        if (p == end) {
            L.Pos = p;
            Error("missing #endif");
        }
        p++;
        L.Line++;
        p = skipBlanks(p);
        const char32_t* hash = p;
        if (p < end && *p == '#')
            p++;
        else if (p + 1 < end && p[0] == '%' && p[1] == ':')
            p += 2;
        else
            continue;
        p = skipBlanks(p);
        const char32_t* nameStart = p;
        while (p < end && IsIdentifierChar(*p))
            p++;
        uint64_t code = 0;
        if (p == nameStart || !DirectiveTree.Find(TUCS4VIEW(nameStart, size_t(p - nameStart)), code))
            continue;
        if (code == kDirIf || code == kDirIfdef || code == kDirIfndef) {
            depth++;
        } else if (code == kDirEndif) {
            if (depth-- == 0) {
                L.Pos = hash;
                LineStart = true;
                return;
            }
        } else if ((code == kDirElif || code == kDirElse) && depth == 0 && !toEndifOnly) {
            L.Pos = hash;
            LineStart = true;
            return;
        }
    }
}

// `defined name` or `defined ( name )`, read without expansion; true when the name is a macro.
bool TRun::ReadDefinedName(TToken& t) {
    ReadNonBlank(t, false);
    bool parenthesis = t.Is('(');
    if (parenthesis) ReadNonBlank(t, false);
    if (t.Kind != kIdentifier) Error("TERM: missing macro name");
    const int32_t index = FindMacro(t.View());
    const bool defined = index >= 0 && Macros[index].Defined;
    if (parenthesis) {
        ReadNonBlank(t, false);
        if (!t.Is(')')) Error("TERM: missing )");
    }
    return defined;
}

bool TRun::EvaluateIf() {
    // Tokens keep their spacing, so that "& &" does not become "&&"; replaced names and character
    // constants are set off by blanks.
    TUCS4STRING expression;
    TToken t;
    for (;;) {
        ReadToken(t);
        if (t.Kind == kEnd) break;
        Hold(HeldText, expression.size());
        if (t.Kind == kSpace || t.Kind == kLineFeed) {
            expression.push_back(' ');
            continue;
        }
        if (t.Kind == kIdentifier && !t.Painted && Ucs4EqualsText(t.View(), "defined")) {
            Ucs4AppendText(expression, ReadDefinedName(t) ? " 1L " : " 0L ");
            continue;
        }
        if (TryExpand(t)) continue;
        if (t.Kind == kIdentifier) {
            Ucs4AppendText(expression, " 0 ");
        } else if (t.Kind == kLiteral && (t.Text[0] == '\'' || (t.Text[0] == 'L' && t.Text[1] == '\''))) {
            // A character constant: value = value * 256 + code for each character, escapes decoded.
            TUCS4VIEW s = t.View();
            const bool wide = s[0] == 'L';
            if (wide) s.remove_prefix(1);
            if (s.size() < 2 || s.back() != '\'')
                Error("TERM: invalid token in constant integral expression");
            uint32_t value = 0;
            for (size_t i = 1; i + 1 < s.size(); i++) {
                uint32_t code = s[i];
                if (code == '\\' && i + 2 < s.size()) {
                    char32_t e = s[++i];
                    switch (e) {
                    case 'n': code = 10; break;
                    case 't': code = 9; break;
                    case 'r': code = 13; break;
                    case 'a': code = 7; break;
                    case 'b': code = 8; break;
                    case 'f': code = 12; break;
                    case 'v': code = 11; break;
                    case 'x':
                        code = 0;
                        while (i + 2 < s.size() && HexValue(s[i + 1]) >= 0)
                            code = code * 16 + HexValue(s[++i]);
                        break;
                    default:
                        if (e >= '0' && e <= '7') {
                            code = e - '0';
                            for (int n = 0; n < 2 && i + 2 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7';
                                 n++)
                                code = code * 8 + (s[++i] - '0');
                        } else {
                            code = e;
                        }
                    }
                }
                value = value * 256 + code;
            }
            Ucs4AppendText(expression, " " + std::to_string(value));
            if (wide) expression.push_back('L');
            expression.push_back(' ');
        } else {
            expression.append(t.Text, t.Length);
        }
    }
    TConstantExpressionResult result = EvaluateConstantExpression(expression);
    if (!result.Ok) {
        if (result.Warning) Warning(result.Message);
        Error(result.Message);
    }
    return result.Value;
}

// A literal as the reader cut it (opening quote first, any L prefix removed) ends with its own
// closing quote.
bool LiteralClosed(TUCS4VIEW s) {
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i] == '\\')
            i++;
        else if (s[i] == s[0])
            return i == s.size() - 1;
    }
    return false;
}

std::string PathText(TUCS4VIEW name) {
    for (char32_t c : name)
        if (c > 255) return Ucs4ToUtf8(name);
    return Ucs4ToBytes(name);
}

bool PathExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// Reads an open file whole (and closes it). Only regular files are read: a folder, a device or a
// pipe that happens to carry the name fails. One read of the size the file has and one byte more,
// so that a short read (the end of a regular file) needs no second call; a file that grew meanwhile
// is read on. `buffer` only grows; the length read goes to `length`.
bool ReadOpenFile(int handle, std::string& buffer, size_t& length) {
    struct stat info;
    bool ok = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
    length = 0;
    if (ok && buffer.size() < size_t(info.st_size) + 1) buffer.resize(size_t(info.st_size) + 1);
    while (ok) {
        const size_t want = buffer.size() - length;
        const ssize_t n = ::read(handle, buffer.data() + length, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        length += size_t(n);
        if (size_t(n) < want) break;
        buffer.resize(buffer.size() * 2);
    }
    ::close(handle);
    return ok;
}

TRun::~TRun() {
    for (int handle : FolderHandles)
        if (handle >= 0) ::close(handle);
}

// Opens `prefix` + `file` for reading; through the handle of folder `folder` (an index into
// FolderHandles, -1 for none) where the prefix names a folder, which spares the kernel the walk
// along it. `there`: the path names something, even if it cannot be opened (then -1 comes back).
int TRun::OpenInclude(int32_t folder, const std::string& prefix, const std::string& file, bool& there) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; // a pipe must not block
    int handle = -1;
    int at = -1;
    if (folder >= 0 && !prefix.empty() && prefix.back() == '/' && !file.empty() && file[0] != '/') {
        int& known = FolderHandles[size_t(folder)];
        if (known == -2) known = ::open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        at = known;
    }
    handle = at >= 0 ? ::openat(at, file.c_str(), kFlags) : ::open((prefix + file).c_str(), kFlags);
    there = handle >= 0 || (errno != ENOENT && errno != ENOTDIR && PathExists(prefix + file));
    return handle;
}

// The include file a name is found as, read when it is new to the run. A name is looked for in the
// main text's folder (quoted names), the include directories, then as it is.
uint32_t TRun::FindInclude(TUCS4VIEW name, bool quoted, const std::string& shown) {
    const std::string file = PathText(name);
    std::string found;
    int handle = -1;
    bool there = false;
    auto look = [&](int32_t folder, const std::string& prefix) {
        std::string path = prefix + file;
        if (IncludeByPath.count(path) == 0)
            handle = OpenInclude(folder, prefix, file, there);
        else
            there = true; // read already
        if (there) found = std::move(path);
        return there;
    };
    const size_t directories = Preprocessor.IncludeDirectories.size();
    if (!(quoted && !MainFolder.empty() && look(int32_t(directories), MainFolder))) {
        size_t i = 0;
        while (i < directories && !look(int32_t(i), Preprocessor.IncludeDirectories[i]))
            i++;
        if (i == directories && !look(-1, std::string())) Error("#include: File " + shown + " not found");
    }
    auto [at, fresh] = IncludeByPath.try_emplace(found, uint32_t(IncludeFiles.size()));
    if (fresh) {
        size_t length = 0;
        if (handle < 0 || !ReadOpenFile(handle, ReadBuffer, length)) {
            IncludeByPath.erase(at);
            Error("#include: File " + shown + " I/O error");
        }
        TIncludeFile entry;
        entry.Text = LoadText(std::string_view(ReadBuffer.data(), length), TextArena, SpliceScratch);
        IncludeFiles.push_back(entry);
        Preprocessor.FilesRead++;
    } else if (handle >= 0) {
        ::close(handle);
    }
    return at->second;
}

void TRun::DoInclude() {
    TToken t;
    do
        ReadExpanded(t);
    while (t.Kind == kSpace);
    // The key: '"' or '<', then the name.
    TUCS4STRING& key = IncludeKey;
    bool quoted = false;
    if (t.Is('<')) {
        key.assign(1, '<');
        // Raw characters up to '>', through whatever levels supply them.
        for (;;) {
            TLevel& L = Levels.back();
            if (L.Pos == L.End || *L.Pos == '\n') {
                if (Levels.size() - 1 == DirectiveLevel) Error("#include: missing >");
                PopLevel();
                continue;
            }
            const char32_t c = *L.Pos++;
            if (c == '>') break;
            if (c != kPaint && c != kSeparator) key.push_back(c);
        }
    } else if (t.Kind == kLiteral && t.Text[0] == '"') {
        TUCS4VIEW s = t.View();
        if (s.size() < 2 || s.back() != '"') Error("#include: missing \"");
        key.assign(1, '"');
        key.append(s.substr(1, s.size() - 2));
        quoted = true;
    } else {
        Error("#include: missing filename");
    }
    FinishDirective();

    // Each name is looked for once per run.
    auto it = IncludeByName.find(key);
    if (it == IncludeByName.end()) {
        const TUCS4VIEW name = TUCS4VIEW(key).substr(1);
        const std::string shown = quoted ? "\"" + Text(name) + "\"" : "<" + Text(name) + ">";
        const uint32_t include = FindInclude(name, quoted, shown);
        it = IncludeByName.try_emplace(key, TIncludeName{include, -1}).first;
    }
    TIncludeName& known = it->second;
    const uint32_t include = known.Include;
    TIncludeFile& entry = IncludeFiles[include];
    if (!entry.Guard.empty()) {
        if (entry.GuardMacro < 0) entry.GuardMacro = FindMacro(entry.Guard);
        if (entry.GuardMacro >= 0 && Macros[size_t(entry.GuardMacro)].Defined) {
            CheckIncludeDepth();
            return; // the whole text would be skipped
        }
    }
    if (known.Source < 0) known.Source = int32_t(RegisterSource(kSourceFile, TUCS4VIEW(it->first).substr(1)));
    PushFile(uint32_t(known.Source), entry.Text);
    TLevel& level = Levels.back();
    level.Include = int32_t(include);
    level.Guard = kGuardStart;
    level.GuardBase = Conditions.size();
    level.GuardOutput = OutputLength();
}

void TRun::DoDefine() {
    TToken t;
    ReadNonBlank(t, false);
    if (t.Kind != kIdentifier) Warning("#define: missing macro name");
    TUCS4STRING name(t.View());
    TMacro def;
    std::vector<TUCS4STRING> parameters;
    TLevel& L = Levels.back();
    if (L.Pos != L.End && *L.Pos == '(') {
        ReadToken(t);
        ReadNonBlank(t, false);
        if (!t.Is(')')) {
            for (;;) {
                if (t.Kind == kIdentifier && !t.Painted) {
                    parameters.emplace_back(t.View());
                    ReadNonBlank(t, false);
                } else if (t.Is('.') && L.End - L.Pos >= 2 && L.Pos[0] == '.' && L.Pos[1] == '.') {
                    L.Pos += 2;
                    def.Variadic = true;
                    ReadNonBlank(t, false);
                    if (!t.Is(')')) Warning("#define: bad macro parameter");
                    break;
                } else {
                    Warning("#define: bad macro parameter");
                }
                if (t.Is(')')) break;
                if (!t.Is(',')) Warning("#define: bad macro parameter");
                ReadNonBlank(t, false);
            }
        }
        def.ParameterCount = uint32_t(parameters.size());
        def.FunctionLike = def.ParameterCount > 0 || def.Variadic;
    }

    // The body: parameters become references, '#' marks the next token for stringizing (in a macro
    // with parameters), '##' joins its neighbours by dropping the blanks around it.
    std::vector<TMacroBodyItem>& body = def.Body;
    auto text = [&]() -> TUCS4STRING& {
        if (body.empty() || body.back().Kind != TMacroBodyItem::kText) body.emplace_back();
        return body.back().Text;
    };
    bool space = false, pasteNext = false, stringizeNext = false;
    for (;;) {
        ReadToken(t);
        if (t.Kind == kEnd) break;
        if (t.Kind == kSpace) {
            space = !body.empty() && !pasteNext && !stringizeNext;
            continue;
        }
        if (t.Is('#') && L.Pos != L.End && *L.Pos == '#') {
            L.Pos++;
            if (!body.empty()) {
                if (body.back().Kind == TMacroBodyItem::kText) {
                    TUCS4STRING& s = body.back().Text;
                    while (!s.empty() && s.back() == ' ')
                        s.pop_back();
                } else {
                    body.back().Pasted = true;
                }
            }
            space = false;
            pasteNext = true;
            continue;
        }
        if (space) text().push_back(' ');
        space = false;
        if (t.Is('#') && def.FunctionLike && !stringizeNext) {
            stringizeNext = true;
            continue;
        }
        int32_t parameter = -1;
        bool va = false;
        if (t.Kind == kIdentifier) {
            for (size_t i = 0; i < parameters.size() && parameter < 0; i++)
                if (TUCS4VIEW(parameters[i]) == t.View()) parameter = int32_t(i);
            if (parameter < 0 && Ucs4EqualsText(t.View(), "__VA_ARGS__")) {
                if (!def.Variadic) Warning("#define: __VA_ARGS__ not allowed here");
                va = true;
            }
        }
        if (parameter >= 0 || va) {
            TMacroBodyItem item;
            item.Kind = va ? TMacroBodyItem::kVaArgs : TMacroBodyItem::kParameter;
            item.Parameter = uint32_t(parameter < 0 ? 0 : parameter);
            item.Stringize = stringizeNext;
            item.Pasted = pasteNext;
            body.push_back(std::move(item));
        } else if (stringizeNext) {
            Stringize(t.View(), text());
        } else {
            text().append(t.Text, t.Length);
        }
        stringizeNext = pasteNext = false;
    }
    if (stringizeNext) text().push_back('#');
    if (!body.empty() && body.back().Kind == TMacroBodyItem::kText)
        while (!body.back().Text.empty() && body.back().Text.back() == ' ')
            body.back().Text.pop_back();
    if (!def.FunctionLike) { // read from Flat alone
        for (TMacroBodyItem& item : body)
            if (def.Flat.empty())
                def.Flat = std::move(item.Text);
            else
                def.Flat += item.Text;
        body.clear();
    }

    int32_t index = FindMacro(name);
    if (index < 0) {
        index = int32_t(Macros.size());
        Macros.emplace_back();
        MacroNames.Add(name);
        MacroTree.Add(name, true, uint64_t(index));
    }
    TMacro& m = Macros[index];
    const int32_t source = m.SourceIndex;
    m = std::move(def);
    m.Name = std::move(name);
    m.Defined = true;
    m.SourceIndex = source;
}

void TRun::DoUndef() {
    TToken t;
    ReadNonBlank(t, false);
    if (t.Kind != kIdentifier) Warning("#undef: missing macro name");
    const int32_t index = FindMacro(t.View());
    if (index >= 0) Macros[index].Defined = false;
}

void TRun::DoLine() {
    TToken t;
    do
        ReadExpanded(t);
    while (t.Kind == kSpace);
    if (t.Kind != kNumber) Warning("#line: missing number");
    uint32_t number = 0;
    for (uint32_t i = 0; i < t.Length && t.Text[i] >= '0' && t.Text[i] <= '9'; i++)
        number = number * 10 + uint32_t(t.Text[i] - '0');
    do
        ReadExpanded(t);
    while (t.Kind == kSpace);
    int32_t source = -1;
    if (t.Kind == kLiteral && t.Text[0] != 'L') {
        TUCS4VIEW s = t.View();
        if (!LiteralClosed(s)) Error("#line: string not closed");
        if (s[0] != '"') Error("#line: invalid string");
        TUCS4STRING name;
        for (size_t i = 1; i + 1 < s.size(); i++) {
            char32_t c = s[i];
            if (c == '\\' && i + 2 < s.size()) {
                c = s[++i];
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
            }
            name.push_back(c);
        }
        source = int32_t(RegisterSource(kSourceFile, name));
    } else if (t.Kind == kIdentifier) {
        source = int32_t(RegisterSource(kSourceFile, t.View()));
    }
    FinishDirective();
    TLevel& L = Levels.back();
    // The line feed that ends this directive moves on to the given line.
    if (source >= 0) L.Source = uint32_t(source);
    L.Line = LineAt(L.Source, number) - 1;
}

void TRun::DoPragma() {
    const TLevel& L = Levels.back();
    const char32_t* p = L.Pos;
    while (p < L.End && *p != '\n')
        p++;
    Preprocessor.Pragmas.push_back({uint32_t(OutputLength() + 1), TUCS4STRING(L.Pos, size_t(p - L.Pos))});
    FinishDirective();
}

void TRun::DoError() {
    TUCS4STRING message;
    TToken t;
    ReadNonBlank(t, false);
    while (t.Kind != kEnd) {
        message.append(t.Text, t.Length);
        ReadToken(t);
    }
    while (!message.empty() && IsBlank(message.back()))
        message.pop_back();
    Error(Text(message));
}

// ---- The run ----------------------------------------------------------------------------------

void TRun::Run() {
    HeldLimit = Preprocessor.MaxOutputLength / 4;
    MacroTree.CacheEnabled = true;
    DirectiveTree.CacheEnabled = true;
    static const char* const kDirectives[] = {"include", "include_next", "define", "undef",  "if",
                                              "ifdef",   "ifndef",       "elif",   "else",   "endif",
                                              "line",    "pragma",       "error",  "warning"};
    for (uint64_t i = 0; i < 14; i++)
        DirectiveTree.Add(BytesToUcs4(kDirectives[i]), true, i + 1);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "\"%H:%M:%S\"", &local);
    TimeText = buffer;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(buffer, sizeof buffer, "\"%s %02d %04d\"", kMonths[local.tm_mon % 12], local.tm_mday,
                  local.tm_year + 1900);
    DateText = buffer;

    DefineSpecial("__FILE__", kSpecialFile, "");
    DefineSpecial("__LINE__", kSpecialLine, "");
    DefineSpecial("__TIME__", kSpecialTime, "");
    DefineSpecial("__DATE__", kSpecialDate, "");
    DefineSpecial("_Pragma", kSpecialPragma, "");
    DefineSpecial("__STDC__", kSpecialNone, "1");
    DefineSpecial("__KVCC__", kSpecialNone, "1");
    DefineSpecial("__STDC_HOSTED__", kSpecialNone, "1");
    DefineSpecial("__SIZE_TYPE__", kSpecialNone, "unsigned int");
    DefineSpecial("__PTRDIFF_TYPE__", kSpecialNone, "int");
    DefineSpecial("__WCHAR_TYPE__", kSpecialNone, "int");
    DefineSpecial("__STDC_VERSION__", kSpecialNone, "199901L");

    RegisterSource(Preprocessor.MainSourceKind, Preprocessor.MainSourceName);
    const std::string mainName = PathText(Preprocessor.MainSourceName);
    const size_t slash = mainName.find_last_of("/\\");
    if (slash != std::string::npos) MainFolder = mainName.substr(0, slash + 1);
    FolderHandles.assign(Preprocessor.IncludeDirectories.size() + 1, -2);
    const TFileText main = LoadText(Preprocessor.InputBytes.data() ? Preprocessor.InputBytes
                                                                   : std::string_view(Preprocessor.InputText),
                                    TextArena, SpliceScratch);
    const size_t expected = main.Size + main.Size / 4;
    Preprocessor.OutputMap.reserve(64 + main.Size / 16); // about a line's worth each
    if (Preprocessor.ByteOutput) {
        Preprocessor.OutputBytes.reserve(expected);
    } else {
        Preprocessor.OutputText.reserve(expected);
        AdviseHugePages(Preprocessor.OutputText.data(),
                        Preprocessor.OutputText.capacity() * sizeof(char32_t));
    }
    PushFile(0, main);

    TToken t;
    for (;;) {
        if (!Levels.empty() && Levels.back().IsFile && Levels.back().Pos != Levels.back().End)
            CopyPlainText();
        ReadExpanded(t);
        if (t.Kind == kEnd) break;
        if (t.AtLineStart && t.Kind == kOther && Levels[t.Level].IsFile) {
            if (t.Text[0] == '#') {
                Directive(t);
                continue;
            }
            TLevel& L = Levels[t.Level];
            if (t.Text[0] == '%' && L.Pos != L.End && *L.Pos == ':') {
                L.Pos++;
                Directive(t);
                continue;
            }
        }
        if (Boundary) SeparateFromLast(t.Text[0], t.AttrSource, t.AttrLine);
        Emit(t.Text, t.Length, t.AttrSource, t.AttrLine);
        LastNumber = t.Kind == kNumber;
    }
}

} // namespace

bool Preprocess(TPreprocessor& run) {
    run.Sources.clear();
    run.FilesRead = 0;
    run.Pragmas.clear();
    run.OutputMap.clear();
    run.OutputText.clear();
    run.OutputBytes.clear();
    run.ErrorText.clear();
    run.WarningText.clear();
    try {
        TRun(run).Run();
    } catch (const TStop&) {
        return false;
    }
    return true;
}

TLineMap TakeLineMap(TPreprocessor& run) {
    TLineMap map;
    map.Entries = std::move(run.OutputMap);
    run.OutputMap.clear();
    for (const auto& s : run.Sources)
        map.Sources.push_back({s.Kind, Ucs4ToUtf8(s.Name)});
    return map;
}
