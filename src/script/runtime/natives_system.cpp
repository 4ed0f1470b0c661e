// Memory, file, time and process natives.
//
// Handles and memory blocks given to scripts are low-memory addresses. The run-time records each one
// it hands out, so a script that passes a stale or made-up value (a double close, a double free)
// gets the behaviour of 0 instead of corrupting the heap.
#include "script/engine/script_entry.h"
#include "script/engine/script_faults.h"
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"
#include "script/runtime/script_strings.h"
#include "support/host_time.h"
#include "support/low_memory.h"
#include "support/qiva_file_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

class TAddressSet {
  public:
    void Add(uint32_t a) {
        std::lock_guard lock(Mutex);
        Addresses.insert(a);
    }
    bool Contains(uint32_t a) {
        std::lock_guard lock(Mutex);
        return Addresses.count(a) != 0;
    }
    bool Remove(uint32_t a) {
        std::lock_guard lock(Mutex);
        return Addresses.erase(a) != 0;
    }

  private:
    std::mutex Mutex;
    std::unordered_set<uint32_t> Addresses;
};

TAddressSet& MemoryBlocks() {
    static TAddressSet set;
    return set;
}
TAddressSet& FileStreams() {
    static TAddressSet set;
    return set;
}

uint32_t Address(const void* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

TQivaFileStream* Stream(uint32_t handle) {
    if (!handle || !FileStreams().Contains(handle)) return nullptr;
    return reinterpret_cast<TQivaFileStream*>(uintptr_t(handle));
}

uint32_t OpenStream(uint32_t fileName, TQivaFileStream::TOpenMode mode) {
    std::string name = StringText(fileName);
    if (name.empty()) return 0;
    auto* stream = LowNew<TQivaFileStream>(name, mode);
    if (!stream) return 0;
    // A file that cannot be opened gives no handle (every file routine ignores 0).
    if (!stream->IsOpen()) {
        LowDelete(stream);
        return 0;
    }
    uint32_t handle = Address(stream);
    FileStreams().Add(handle);
    return handle;
}

// The words of a parameter text: blanks separate words, double quotes group blanks into a word
// (the quotes themselves are dropped) and \" stands for a quote.
std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            word += '"';
            inWord = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// In the child before exec: only standard input, output and error are passed on.
void CloseInheritedDescriptors() {
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
    for (int fd = 3; fd < last; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

uint32_t NativeGetMem(int32_t size) {
    if (size <= 0) return 0;
    void* p = LowAlloc(size_t(size));
    if (!p) return 0;
    MemoryBlocks().Add(Address(p));
    return Address(p);
}

// Accepts 0 and anything getmem did not hand out (both ignored).
void NativeFreeMem(uint32_t dataPointer) {
    if (dataPointer && MemoryBlocks().Remove(dataPointer))
        LowFree(reinterpret_cast<void*>(uintptr_t(dataPointer)));
}

uint32_t NativeFileOpen(uint32_t fileName) {
    return OpenStream(fileName, TQivaFileStream::kOpenOrCreate);
}
uint32_t NativeFileCreate(uint32_t fileName) {
    return OpenStream(fileName, TQivaFileStream::kCreateNew);
}

void NativeFileClose(uint32_t file) {
    if (file && FileStreams().Remove(file)) LowDelete(reinterpret_cast<TQivaFileStream*>(uintptr_t(file)));
}

int32_t NativeFileSeek(uint32_t file, int32_t position) {
    TQivaFileStream* s = Stream(file);
    return s ? s->Seek(position) : 0;
}
int32_t NativeFilePosition(uint32_t file) {
    TQivaFileStream* s = Stream(file);
    return s ? s->Position() : 0;
}
int32_t NativeFileSize(uint32_t file) {
    TQivaFileStream* s = Stream(file);
    return s ? s->Size() : 0;
}
int32_t NativeFileEof(uint32_t file) {
    TQivaFileStream* s = Stream(file);
    return s && s->Position() >= s->Size() ? 1 : 0;
}
// A count that reaches past the buffer is refused before anything is read (as far as the buffer's
// end is known: a global's data area, a local's frame).
int32_t NativeFileRead(uint32_t file, uint32_t buffer, int32_t counter) {
    TQivaFileStream* s = Stream(file);
    if (!s || !buffer) return 0;
    if (counter > 0 && !ScriptMayWrite(buffer, size_t(counter)))
        FailScript("fileread past the end of the buffer");
    return s->Read(reinterpret_cast<void*>(uintptr_t(buffer)), counter);
}
int32_t NativeFileWrite(uint32_t file, uint32_t buffer, int32_t counter) {
    TQivaFileStream* s = Stream(file);
    return s && buffer ? s->Write(reinterpret_cast<const void*>(uintptr_t(buffer)), counter) : 0;
}
uint32_t NativeFileReadLine(uint32_t file) {
    TQivaFileStream* s = Stream(file);
    return s ? StringFromText(s->ReadLine()) : 0;
}
void NativeFileWriteLine(uint32_t file, uint32_t str) {
    if (TQivaFileStream* s = Stream(file)) s->WriteLine(StringText(str));
}

uint32_t NativeGetTickCount() {
    return GetTickCount();
}

// Starts the program `fileName` with the words of `parameter` as its arguments, or, for an empty
// name, `parameter` as a shell command; waits for it to end. 1 when the program was started.
int32_t NativeExec(uint32_t fileName, uint32_t parameter) {
    std::string file = StringText(fileName), param = StringText(parameter);
    std::vector<std::string> args;
    if (file.empty()) {
        args = {"/bin/sh", "-c", param};
    } else {
        args.push_back(file);
        for (std::string& word : SplitParameters(param))
            args.push_back(std::move(word));
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A close-on-exec pipe tells whether exec worked: it closes silently on success, and the child
    // writes its errno into it on failure.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 0;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return 0;
    }
    if (pid == 0) {
        close(report[0]);
        CloseInheritedDescriptors();
        execvp(argv[0], argv.data());
        int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n;
    do
        n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return n == ssize_t(sizeof error) ? 0 : 1;
}
