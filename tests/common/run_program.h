// Runs a program through /bin/sh and collects its exit status, standard output and standard error.
#pragma once
#include "common/temp_dir.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct TProgramRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// What a shell command line writes to standard output (add " 2>&1" for its errors too).
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// `command` is a shell command line (quote arguments yourself); standard input is empty.
inline TProgramRun RunProgram(const std::string& command) {
    const TTempDir scratch("run");
    const std::string errFile = scratch.File("stderr");
    TProgramRun run;
    FILE* pipe = popen((command + " </dev/null 2>'" + errFile + "'").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadWholeFile(errFile);
    return run;
}
