// Cost of the script run-time's string routines, called directly (without the adapter that
// compiled code goes through): counting a reference, concatenating short strings, the
// `s += "x"` loop that grows a string by copying, and number formatting.
// Prints nanoseconds per call, best of three runs.
//
//   bench_script_runtime [iterations]   (default 2000000)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"
#include "script/runtime/script_strings.h"

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class F>
double BestNsPerCall(long calls, F body) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        double start = ThreadSeconds();
        body(calls);
        double ns = (ThreadSeconds() - start) * 1e9 / double(calls);
        if (ns < best) best = ns;
    }
    return best;
}

volatile uint32_t gSink;

} // namespace

int main(int argc, char** argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (n <= 0) n = 2000000;
    uint32_t a = StringFromText("hello, "), b = StringFromText("world");

    double count = BestNsPerCall(n, [&](long calls) {
        for (long i = 0; i < calls; ++i)
            RTL_STRING_DECREASE(RTL_STRING_INCREASE(a));
    });
    double concat = BestNsPerCall(n, [&](long calls) {
        for (long i = 0; i < calls; ++i)
            RTL_STRING_DECREASE(RTL_STRING_CONCAT(0, b, a));
    });
    const long grow = 20000;
    double selfConcat = BestNsPerCall(grow, [&](long calls) {
        uint32_t s = 0;
        for (long i = 0; i < calls; ++i)
            s = RTL_STRING_SELF_CONCAT(b, s);
        gSink = uint32_t(StringLength(s));
        RTL_STRING_DECREASE(s);
    });
    double intToStr = BestNsPerCall(n, [&](long calls) {
        for (long i = 0; i < calls; ++i)
            RTL_STRING_DECREASE(NativeIntToStr(int32_t(i), 8));
    });
    double floatText = BestNsPerCall(n / 4, [&](long calls) {
        for (long i = 0; i < calls; ++i)
            gSink = uint32_t(FloatText(float(i) * 0.37f).size());
    });
    TScriptOutput out;
    double printNumber = BestNsPerCall(n, [&](long calls) {
        out.OutputText.clear();
        for (long i = 0; i < calls; ++i)
            RTL_PRINTF_NUMBER_SIGNED(int32_t(i), &out);
    });

    std::printf("reference count up and down    %8.1f ns\n", count);
    std::printf("concatenate 7 + 5 bytes, free  %8.1f ns\n", concat);
    std::printf("s += 5 bytes (to %ld bytes)  %8.1f ns per append (%.2f GB/s copied)\n", grow * 5, selfConcat,
                double(grow) * 5 / 2 / selfConcat);
    std::printf("inttostr(i, 8), free           %8.1f ns\n", intToStr);
    std::printf("float text                     %8.1f ns\n", floatText);
    std::printf("print a number to OutputText   %8.1f ns\n", printNumber);
    RTL_STRING_DECREASE(a);
    RTL_STRING_DECREASE(b);
    return 0;
}
