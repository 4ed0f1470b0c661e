#include "script/cache/compiled_cache.h"

#include "script/cache/aplib.h"
#include "support/crc32.h"
#include "support/qiva_stream.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr char kTag[4] = {'Q', 'S', 'C', 'F'};
constexpr char kSignatureTag[4] = {'X', '6', '4', 'S'};
constexpr char kStatementTag[4] = {'S', 'T', 'M', 'T'}; // statement starts; absent in older files
// 5: operand forms of integer code, jumps on comparison flags, small frames, uncounted string
// arguments; 4: SSE float code; 3: x87 float code; 2: the data area right behind the code; 1: no
// checksum either
constexpr uint32_t kVersion = 5;
constexpr size_t kHeaderSize = 13, kChecksumSize = 4;
constexpr size_t kMaxNameLength = 255;
constexpr uint32_t kMaxParameterSize = 1u << 20;
constexpr size_t kMaxFileSize = kMaxCacheBodySize + 64;

enum : uint8_t {
    kSignatureDeclared = 1,
    kSignatureStdCall = 2,
    kSignatureReturnsFloat = 4,
    kSignatureReturnsPointer = 8,
    kSignatureReturnsText = 16,
    kSignatureFlags = 31,
};

class TWriter {
  public:
    std::string Bytes;
    void U8(uint8_t v) { Bytes.push_back(char(v)); }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            Bytes.push_back(char(v >> shift));
    }
    void Raw(const void* p, size_t n) { Bytes.append(static_cast<const char*>(p), n); }
    void Text(const std::string& s) {
        U32(uint32_t(s.size()));
        Bytes += s;
    }
    void Signature(const TRoutineSignature& s) {
        U8((s.Declared ? kSignatureDeclared : 0) | (s.StdCall ? kSignatureStdCall : 0) |
           (s.ReturnsFloat ? kSignatureReturnsFloat : 0) | (s.ReturnsPointer ? kSignatureReturnsPointer : 0) |
           (s.ReturnsText ? kSignatureReturnsText : 0));
        U32(uint32_t(s.Parameters.size()));
        for (const TRoutineParameter& p : s.Parameters) {
            U32(p.Size);
            U8(p.IsFloat ? 1 : 0);
        }
    }
};

// Reads from bytes of untrusted length; every read fails once the data runs out.
class TReader {
  public:
    TReader(const char* data, size_t size) : Data(data), Size(size) {}
    size_t Left() const { return Size - Pos; }
    bool U8(uint8_t& v) {
        if (Left() < 1) return false;
        v = uint8_t(Data[Pos++]);
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        const auto* p = reinterpret_cast<const uint8_t*>(Data + Pos);
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        Pos += 4;
        return true;
    }
    bool Raw(std::string& out, size_t n) {
        if (Left() < n) return false;
        out.assign(Data + Pos, n);
        Pos += n;
        return true;
    }
    bool Text(std::string& out, size_t cut = std::string::npos) {
        uint32_t n;
        if (!U32(n) || Left() < n) return false;
        out.assign(Data + Pos, std::min<size_t>(n, cut));
        Pos += n;
        return true;
    }
    bool Name(std::string& out) { return Text(out, kMaxNameLength); }
    bool Tag(const char (&tag)[4]) {
        if (Left() < 4 || std::memcmp(Data + Pos, tag, 4) != 0) return false;
        Pos += 4;
        return true;
    }
    bool Signature(TRoutineSignature& s) {
        uint8_t flags;
        uint32_t count;
        if (!U8(flags) || flags > kSignatureFlags || !U32(count)) return false;
        s = {};
        s.Declared = flags & kSignatureDeclared;
        s.StdCall = flags & kSignatureStdCall;
        s.ReturnsFloat = flags & kSignatureReturnsFloat;
        s.ReturnsPointer = flags & kSignatureReturnsPointer;
        s.ReturnsText = flags & kSignatureReturnsText;
        for (uint32_t i = 0; i < count; ++i) {
            TRoutineParameter p;
            uint8_t isFloat;
            if (!U32(p.Size) || !U8(isFloat) || p.Size == 0 || p.Size > kMaxParameterSize || isFloat > 1)
                return false;
            p.IsFloat = isFloat;
            s.Parameters.push_back(p);
        }
        return true;
    }

  private:
    const char* Data;
    size_t Size, Pos = 0;
};

struct TBodyCounts {
    uint32_t Exports, Variables, Labels, Fixups, Natives, Imports, OutputBlocks;
};

// Code offsets (exports, variables, labels) may point anywhere in the code buffer, its end included.
bool ReadSymbols(TReader& r, uint32_t count, uint64_t bufferSize, std::vector<TSymbolAddress>& out) {
    for (uint32_t i = 0; i < count; ++i) {
        TSymbolAddress s;
        uint32_t offset;
        if (!r.Name(s.Name) || !r.U32(offset) || offset > bufferSize) return false;
        s.Address = offset;
        out.push_back(std::move(s));
    }
    return true;
}

} // namespace

std::string EncodeCompiledCache(uint32_t sourceHash, const TScriptTables& tables,
                                const std::string& codeBuffer, uint32_t dataSize, bool compress) {
    if (dataSize > codeBuffer.size() || dataSize > kMaxCacheDataSize ||
        codeBuffer.size() > size_t(TQivaStream::kMaxSize))
        return {};
    for (const auto* list : {&tables.Exports, &tables.Variables})
        for (const TSymbolAddress& s : *list)
            if (s.Address > 0xFFFFFFFFu) return {}; // already linked
    uint32_t codeSize = uint32_t(codeBuffer.size() - dataSize);

    TWriter body;
    for (uint32_t v :
         {codeSize, dataSize, uint32_t(tables.Exports.size()), uint32_t(tables.Variables.size()),
          uint32_t(tables.Labels.size()), uint32_t(tables.Fixups.size()), uint32_t(tables.Natives.size()),
          uint32_t(tables.Imports.size()), uint32_t(tables.OutputBlocks.size()), 0xFFFFFFFFu, 0xFFFFFFFFu})
        body.U32(v);
    body.Raw(codeBuffer.data(), codeSize);
    for (const auto* list : {&tables.Exports, &tables.Variables})
        for (const TSymbolAddress& s : *list) {
            body.Text(s.Name);
            body.U32(uint32_t(s.Address));
        }
    for (const TLabelEntry& l : tables.Labels) {
        body.Text(l.Name);
        body.U32(l.Offset);
    }
    for (const TFixupEntry& f : tables.Fixups) {
        body.U8(f.Kind);
        body.Text(f.Target);
        body.U32(f.Position);
        body.U32(uint32_t(f.Addend));
    }
    for (const TNativeEntry& n : tables.Natives) {
        body.Text(n.Name);
        body.Text(n.Label);
    }
    for (const TImportEntry& i : tables.Imports)
        for (const std::string* s : {&i.Name, &i.Label, &i.LibraryFileName, &i.RoutineName})
            body.Text(*s);
    for (const std::string& block : tables.OutputBlocks)
        body.Text(block);
    body.Raw(kSignatureTag, 4);
    for (const TNativeEntry& n : tables.Natives)
        body.Signature(n.Signature);
    for (const TImportEntry& i : tables.Imports)
        body.Signature(i.Signature);
    body.Raw(kStatementTag, 4);
    body.U32(uint32_t(tables.Statements.size()));
    for (const TStatementCode& c : tables.Statements) {
        body.U32(c.Code);
        body.U32(c.Text);
    }
    if (body.Bytes.size() > kMaxCacheBodySize) return {};

    TWriter file;
    file.Raw(kTag, 4);
    file.U32(kVersion);
    file.U32(sourceHash);
    file.U8(compress ? 1 : 0);
    if (compress) {
        std::string block = AplibCompress(body.Bytes);
        file.U32(uint32_t(block.size()));
        file.Bytes += block;
    } else {
        file.Bytes += body.Bytes;
    }
    return SealCompiledCache(std::move(file.Bytes));
}

std::string SealCompiledCache(std::string bytes) {
    const uint32_t crc = Crc32(bytes.data(), bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(char(crc >> shift));
    return bytes;
}

bool DecodeCompiledCache(const std::string& whole, uint32_t sourceHash, TScriptTables& tables,
                         std::string& codeBuffer, uint32_t& dataSize) {
    // The checksum first: a damaged or altered file is not looked into.
    if (whole.size() < kHeaderSize + kChecksumSize) return false;
    const std::string_view file(whole.data(), whole.size() - kChecksumSize);
    uint32_t checksum;
    if (!TReader(whole.data() + file.size(), kChecksumSize).U32(checksum) ||
        checksum != Crc32(file.data(), file.size()))
        return false;
    TReader header(file.data(), file.size());
    uint32_t version, hash;
    uint8_t compressed;
    if (!header.Tag(kTag) || !header.U32(version) || version != kVersion || !header.U32(hash) ||
        hash != sourceHash || !header.U8(compressed) || compressed > 1)
        return false;
    std::string decoded;
    const char* bodyData = file.data() + (file.size() - header.Left());
    size_t bodySize = header.Left();
    if (compressed) {
        uint32_t blockSize;
        if (!header.U32(blockSize) || blockSize != header.Left()) return false;
        if (!AplibDecompress(file.data() + (file.size() - blockSize), blockSize, decoded, kMaxCacheBodySize))
            return false;
        bodyData = decoded.data();
        bodySize = decoded.size();
    }

    TReader r(bodyData, bodySize);
    uint32_t codeSize, data, reserved;
    TBodyCounts n;
    if (!r.U32(codeSize) || !r.U32(data) || !r.U32(n.Exports) || !r.U32(n.Variables) || !r.U32(n.Labels) ||
        !r.U32(n.Fixups) || !r.U32(n.Natives) || !r.U32(n.Imports) || !r.U32(n.OutputBlocks) ||
        !r.U32(reserved) || !r.U32(reserved))
        return false;
    if (data > kMaxCacheDataSize || uint64_t(codeSize) + data > uint64_t(TQivaStream::kMaxSize)) return false;
    if (n.Natives != tables.Natives.size()) return false;
    const uint64_t bufferSize = uint64_t(codeSize) + data;

    // Everything is read into fresh tables first and handed over only when all of it holds.
    TScriptTables t;
    std::string code;
    if (!r.Raw(code, codeSize)) return false;
    if (!ReadSymbols(r, n.Exports, bufferSize, t.Exports) ||
        !ReadSymbols(r, n.Variables, bufferSize, t.Variables))
        return false;
    for (uint32_t i = 0; i < n.Labels; ++i) {
        TLabelEntry l;
        if (!r.Name(l.Name) || !r.U32(l.Offset) || l.Offset > bufferSize) return false;
        t.Labels.push_back(std::move(l));
    }
    for (uint32_t i = 0; i < n.Fixups; ++i) {
        TFixupEntry f;
        uint32_t addend;
        if (!r.U8(f.Kind) || f.Kind > kFixupEngine || !r.Name(f.Target) || !r.U32(f.Position) ||
            !r.U32(addend) || uint64_t(f.Position) + 4 > bufferSize)
            return false;
        f.Addend = int32_t(addend);
        t.Fixups.push_back(std::move(f));
    }
    // Stored natives: each must name a registered one; its label goes into that entry.
    std::vector<size_t> nativeIndex;
    for (uint32_t i = 0; i < n.Natives; ++i) {
        TNativeEntry native;
        if (!r.Name(native.Name) || !r.Name(native.Label)) return false;
        size_t k = 0;
        while (k < tables.Natives.size() && tables.Natives[k].Name.substr(0, kMaxNameLength) != native.Name)
            ++k;
        if (k == tables.Natives.size()) return false;
        nativeIndex.push_back(k);
        t.Natives.push_back(std::move(native));
    }
    for (uint32_t i = 0; i < n.Imports; ++i) {
        TImportEntry e;
        if (!r.Name(e.Name) || !r.Name(e.Label) || !r.Name(e.LibraryFileName) || !r.Name(e.RoutineName))
            return false;
        t.Imports.push_back(std::move(e));
    }
    for (uint32_t i = 0; i < n.OutputBlocks; ++i) {
        std::string block;
        if (!r.Text(block)) return false;
        t.OutputBlocks.push_back(std::move(block));
    }
    if (!r.Tag(kSignatureTag)) return false;
    for (TNativeEntry& native : t.Natives)
        if (!r.Signature(native.Signature)) return false;
    for (TImportEntry& e : t.Imports)
        if (!r.Signature(e.Signature)) return false;
    if (r.Left() != 0) {
        uint32_t count;
        if (!r.Tag(kStatementTag) || !r.U32(count) || count > r.Left() / 8) return false;
        t.Statements.resize(count);
        for (TStatementCode& c : t.Statements)
            if (!r.U32(c.Code) || !r.U32(c.Text) || c.Code > codeSize) return false;
        if (r.Left() != 0) return false;
    }

    for (size_t i = 0; i < t.Natives.size(); ++i) {
        TNativeEntry& target = tables.Natives[nativeIndex[i]];
        target.Label = std::move(t.Natives[i].Label);
        target.Signature = std::move(t.Natives[i].Signature);
    }
    tables.Exports = std::move(t.Exports);
    tables.Variables = std::move(t.Variables);
    tables.Labels = std::move(t.Labels);
    tables.Fixups = std::move(t.Fixups);
    tables.Imports = std::move(t.Imports);
    tables.OutputBlocks = std::move(t.OutputBlocks);
    tables.Statements = std::move(t.Statements);
    codeBuffer = std::move(code);
    codeBuffer.resize(size_t(bufferSize), '\0');
    dataSize = data;
    return true;
}

bool SaveCompiledCache(const std::string& path, uint32_t sourceHash, const TScriptTables& tables,
                       const std::string& codeBuffer, uint32_t dataSize, bool compress) {
    if (path.empty()) return false;
    std::string bytes = EncodeCompiledCache(sourceHash, tables, codeBuffer, dataSize, compress);
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

bool LoadCompiledCache(const std::string& path, uint32_t sourceHash, TScriptTables& tables,
                       std::string& codeBuffer, uint32_t& dataSize) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size_t(st.st_size) > kMaxFileSize) return false;
    chmod(path.c_str(), st.st_mode | S_IRUSR | S_IWUSR); // the file attributes' reset
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string file(size_t(st.st_size), '\0');
    in.read(file.data(), std::streamsize(file.size()));
    if (size_t(in.gcount()) != file.size() || in.peek() != std::char_traits<char>::eof()) return false;
    return DecodeCompiledCache(file, sourceHash, tables, codeBuffer, dataSize);
}
