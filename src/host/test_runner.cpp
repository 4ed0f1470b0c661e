#include "host/test_runner.h"

#include "support/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// A script's run in its own process; its standard output and error come through `Fd`.
struct TRunning {
    size_t Index = 0;
    pid_t Pid = -1;
    int Fd = -1;
    TClock::time_point Start;
    bool TimedOut = false;
    int Status = 0; // from waitpid
    std::string Output;
};

void TakeOutput(TRunning& run) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(run.Fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN) {
                close(run.Fd);
                run.Fd = -1;
            }
            return;
        }
        size_t room = kTestOutputLimit - std::min(kTestOutputLimit, run.Output.size());
        run.Output.append(buffer, std::min(size_t(n), room));
    }
}

// Forks and execs `argv`; the child gets /dev/null as input and the pipe as output and error, and a
// process group of its own, so a timeout ends whatever it started too.
bool StartRun(const std::vector<std::string>& argv, TRunning& run) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) { // only async-signal-safe calls from here
        setpgid(0, 0);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execv(args[0], args.data());
        static const char kFailed[] = "zantrix: cannot start the test run\n";
        (void)!write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
        _exit(127);
    }
    setpgid(pid, pid); // also here, so the group exists before any kill
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    run.Pid = pid;
    run.Fd = fds[0];
    run.Start = TClock::now();
    return true;
}

TTestResult Finish(TRunning& run, const std::string& script, int timeoutSeconds) {
    TTestResult result;
    result.Script = script;
    result.Seconds = SecondsSince(run.Start);
    result.Output = std::move(run.Output);
    if (run.TimedOut) {
        result.Verdict = TTestVerdict::Timeout;
        result.Reason = "timed out after " + std::to_string(timeoutSeconds) + " s";
    } else if (WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) {
        result.Verdict = TTestVerdict::Pass;
    } else if (WIFEXITED(run.Status)) {
        result.Reason = "exit status " + std::to_string(WEXITSTATUS(run.Status));
    } else {
        result.Reason = "killed by signal " + std::to_string(WTERMSIG(run.Status));
    }
    return result;
}

const char* VerdictName(TTestVerdict verdict) {
    switch (verdict) {
    case TTestVerdict::Pass: return "PASS";
    case TTestVerdict::Fail: return "FAIL";
    case TTestVerdict::Timeout: return "TIMEOUT";
    }
    return "";
}

void PrintResult(const TTestResult& result, FILE* out) {
    std::fprintf(out, "%-7s %7.2f s  %s%s%s\n", VerdictName(result.Verdict), result.Seconds,
                 result.Script.c_str(), result.Reason.empty() ? "" : ": ", result.Reason.c_str());
    if (result.Verdict == TTestVerdict::Pass) return;
    size_t at = 0;
    while (at < result.Output.size()) {
        size_t end = result.Output.find('\n', at);
        if (end == std::string::npos) end = result.Output.size();
        std::fprintf(out, "    %.*s\n", int(end - at), result.Output.data() + at);
        at = end + 1;
    }
}

// Text for an XML attribute or element: the five special characters escaped, control characters
// other than tab and line ends and bytes that are not UTF-8 replaced by U+FFFD (XML allows neither).
std::string XmlText(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string xml;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
            case '&': xml += "&amp;"; break;
            case '<': xml += "&lt;"; break;
            case '>': xml += "&gt;"; break;
            case '"': xml += "&quot;"; break;
            case '\'': xml += "&apos;"; break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    xml += kReplacement;
                else
                    xml += char(c);
            }
            ++i;
            continue;
        }
        // A well-formed sequence of 2 to 4 bytes, no overlong form, no surrogate, at most U+10FFFF.
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        uint32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        bool ok = length != 0 && length <= 4 && c < 0xF5 && i + length <= size;
        for (size_t k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        ok = ok && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
             !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
        if (ok) {
            xml.append(text, i, length);
            i += length;
        } else {
            xml += kReplacement;
            ++i;
        }
    }
    return xml;
}

std::string Seconds3(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

bool CollectTestScripts(const std::vector<std::string>& paths, std::vector<std::string>& scripts,
                        std::string& error) {
    namespace fs = std::filesystem;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            if (!fs::exists(path, ec)) {
                error = "zantrix: no such file: " + path;
                return false;
            }
            scripts.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".qs" && it->is_regular_file(ec))
                found.push_back(it->path().string());
        if (ec) {
            error = "zantrix: cannot read the folder " + path + ": " + ec.message();
            return false;
        }
        if (found.empty()) {
            error = "zantrix: no .qs script in " + path;
            return false;
        }
        std::sort(found.begin(), found.end());
        scripts.insert(scripts.end(), found.begin(), found.end());
    }
    if (scripts.empty()) error = "zantrix: --test needs a script or a folder of scripts";
    return !scripts.empty();
}

std::string JUnitReport(const std::vector<TTestResult>& results, double seconds) {
    size_t failures = 0;
    for (const TTestResult& r : results)
        failures += r.Verdict != TTestVerdict::Pass;
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"zantrix\"" + counts + " time=\"" + Seconds3(seconds) + "\">\n";
    xml += "  <testsuite name=\"zantrix\"" + counts + " skipped=\"0\" time=\"" + Seconds3(seconds) +
           "\" timestamp=\"" + stamp + "\">\n";
    for (const TTestResult& r : results) {
        xml += "    <testcase classname=\"zantrix\" name=\"" + XmlText(r.Script) + "\" file=\"" +
               XmlText(r.Script) + "\" time=\"" + Seconds3(r.Seconds) + "\">\n";
        if (r.Verdict == TTestVerdict::Pass) {
            xml += "      <system-out>" + XmlText(r.Output) + "</system-out>\n";
        } else {
            xml += std::string("      <failure type=\"") +
                   (r.Verdict == TTestVerdict::Timeout ? "timeout" : "failure") + "\" message=\"" +
                   XmlText(r.Reason) + "\">" + XmlText(r.Output) + "</failure>\n";
        }
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

int RunTestScripts(const TTestRunSettings& settings, FILE* out) {
    std::vector<std::string> scripts;
    std::string error;
    if (!CollectTestScripts(settings.Paths, scripts, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    size_t jobs =
        settings.Jobs > 0 ? size_t(settings.Jobs) : std::max(1u, std::thread::hardware_concurrency());
    uint8_t stop = 0;
    InstallStopSignals(&stop);

    const TClock::time_point start = TClock::now();
    std::vector<TTestResult> results(scripts.size());
    std::vector<TRunning> running;
    size_t next = 0;
    while ((next < scripts.size() || !running.empty()) && !stop) {
        while (next < scripts.size() && running.size() < jobs) {
            std::vector<std::string> argv{settings.Program, "--headless", "--quiet"};
            argv.insert(argv.end(), settings.ChildOptions.begin(), settings.ChildOptions.end());
            argv.push_back("--");
            argv.push_back(scripts[next]);
            TRunning run;
            run.Index = next;
            if (!StartRun(argv, run)) {
                results[next] = {scripts[next], TTestVerdict::Fail, "cannot start a process", "", 0};
                PrintResult(results[next++], out);
                continue;
            }
            ++next;
            running.push_back(std::move(run));
        }

        std::vector<pollfd> fds;
        for (const TRunning& run : running)
            if (run.Fd >= 0) fds.push_back({run.Fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 20);
        for (size_t i = 0; i < running.size();) {
            TRunning& run = running[i];
            // An ended run is looked at before it is reaped, so its process group can still be ended
            // safely: whatever the script left running would keep the pipe open.
            siginfo_t info{};
            const bool ended = waitid(P_PID, id_t(run.Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                               info.si_pid == run.Pid;
            if (run.Fd >= 0) TakeOutput(run);
            if (ended) {
                kill(-run.Pid, SIGKILL);
                waitpid(run.Pid, &run.Status, 0);
                if (run.Fd >= 0) close(run.Fd);
                results[run.Index] = Finish(run, scripts[run.Index], settings.TimeoutSeconds);
                PrintResult(results[run.Index], out);
                running.erase(running.begin() + i);
                continue;
            }
            if (!run.TimedOut && SecondsSince(run.Start) >= settings.TimeoutSeconds) {
                kill(-run.Pid, SIGKILL);
                run.TimedOut = true;
            }
            ++i;
        }
    }
    if (stop) { // a stop signal: what still runs is ended, nothing is reported
        for (TRunning& run : running) {
            kill(-run.Pid, SIGKILL);
            waitpid(run.Pid, nullptr, 0);
            if (run.Fd >= 0) close(run.Fd);
        }
        return 1;
    }
    const double seconds = SecondsSince(start);

    size_t passed = 0, timedOut = 0;
    for (const TTestResult& r : results) {
        passed += r.Verdict == TTestVerdict::Pass;
        timedOut += r.Verdict == TTestVerdict::Timeout;
    }
    const size_t failed = results.size() - passed - timedOut;
    std::fprintf(out, "%zu script%s: %zu passed, %zu failed, %zu timed out (%.2f s)\n", results.size(),
                 results.size() == 1 ? "" : "s", passed, failed, timedOut, seconds);
    std::fflush(out);
    int status = passed == results.size() ? 0 : 1;
    if (!settings.JUnitFile.empty()) {
        const std::string xml = JUnitReport(results, seconds);
        FILE* file = std::fopen(settings.JUnitFile.c_str(), "wb");
        bool written = file && std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
        if (file && std::fclose(file) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "zantrix: cannot write %s\n", settings.JUnitFile.c_str());
            status = 2;
        }
    }
    return status;
}
