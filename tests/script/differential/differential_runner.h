// Runs one program both ways: the script through the engine (compile, link, run; in a child process,
// so a crash or an endless loop of generated code is reported instead of ending the test) and the C
// program through `tcc -run`.
#pragma once
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "script/engine/qiva_script.h"
#include "script/engine_output.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace differential {

// The script's output, or "compile error: ...", "crash: signal N", "timeout".
inline std::string RunScript(const std::string& source, int timeoutMs = 10000) {
    // The first run on a thread sets up its script stack; done here once, children inherit it.
    static const bool warm = [] {
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        if (engine->Compile("int x = 1;", "warm.qs")) engine->Run();
        return true;
    }();
    (void)warm;
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(fds[0]);
        const std::string result = EngineOutput(source);
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    bool timedOut = false;
    int waited = 0;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            waited += 100;
            if (waited >= timeoutMs) {
                timedOut = true;
                kill(child, SIGKILL);
                break;
            }
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (timedOut) return "timeout";
    if (WIFSIGNALED(status)) return "crash: signal " + std::to_string(WTERMSIG(status)) + "\n" + out;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: status " + std::to_string(status) + "\n" + out;
    return out;
}

// The C program's output through `tcc -run`, or "tcc: ..." with its messages when it fails. A
// program tcc itself gets wrong (seed 2995 of the generator never ends under tcc 0.9.27 and ends
// under gcc) is judged by gcc -O0 when gcc is there.
inline std::string RunC(const TTempDir& dir, const std::string& source) {
    const std::string file = dir.Write("program.c", source);
    const TProgramRun run = RunProgram("timeout 20 tcc -w -run '" + file + "'");
    if (run.status == 0) return run.out;
    const std::string program = dir.Path().string() + "/program_gcc";
    if (RunProgram("gcc -O0 -w -o '" + program + "' '" + file + "'").status == 0) {
        const TProgramRun gcc = RunProgram("timeout 20 '" + program + "'");
        if (gcc.status == 0) return gcc.out;
    }
    return "tcc: status " + std::to_string(run.status) + "\n" + run.err + run.out;
}

} // namespace differential
