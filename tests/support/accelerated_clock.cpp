#include "accelerated_clock.h"

#include "app/form1.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace {
// Set in the environment of the process that runs on the accelerated clock.
const char kRateVariable[] = "WEXA_E2E_CLOCK_IN_FORCE";
const char kFaketime[] = "/usr/bin/faketime";

// Runs on the wall clock. Qt Test's watchdog counts wall time; a flight
// on the wall clock needs more than its default five minutes per function.
int stayOnWallClock()
{
    setenv(kRateVariable, "1", 1);
    setenv("QTEST_FUNCTION_TIMEOUT", "580000", 0);
    return 1;
}

int parseRate(const char *text, int fallback)
{
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < 1 || v > 50)
        return fallback;
    return static_cast<int>(v);
}
} // namespace

namespace {
// The kernel's clock directly: faketime replaces only the library calls.
double rawMonotonicSeconds()
{
    timespec ts{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
const double kProcessStart = rawMonotonicSeconds();
} // namespace

double wallSeconds()
{
    return rawMonotonicSeconds() - kProcessStart;
}

int clockRate()
{
    return parseRate(std::getenv(kRateVariable), 1);
}

int runOnAcceleratedClock(int defaultRate)
{
    if (std::getenv(kRateVariable))
        return clockRate();
    const int rate = parseRate(std::getenv("WEXA_E2E_CLOCK_RATE"), defaultRate);
    if (rate <= 1 || access(kFaketime, X_OK) != 0) {
        if (rate > 1)
            std::fprintf(stderr, "e2e: %s not found, running on the wall clock\n", kFaketime);
        return stayOnWallClock();
    }

    // The same executable and arguments as this process.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0 || args.empty())
        return stayOnWallClock();
    self[n] = '\0';

    const std::string rateText = std::to_string(rate);
    setenv(kRateVariable, rateText.c_str(), 1);
    // The window's display interval is counted on the station's clock: on
    // one running `rate` times faster it would paint `rate` times as often
    // in wall time, and a fast clock would leave the station painting
    // instead of keeping up with the services. Scaled, it paints at the
    // wall-clock rate an operator sees (unless a run sets the interval).
    const std::string paintInterval = std::to_string(Form1::kIndicatorPaintIntervalMs * rate);
    setenv("WEXA_PAINT_INTERVAL_MS", paintInterval.c_str(), 0);
    // The wrapper keeps one clock for this process and its children; "-m"
    // takes the library for threaded programs (the uploader has a thread).
    const std::string clockSetting = "+0 x" + rateText;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("faketime"));
    argv.push_back(const_cast<char *>("-m"));
    argv.push_back(const_cast<char *>("-f"));
    argv.push_back(const_cast<char *>(clockSetting.c_str()));
    argv.push_back(self);
    for (std::size_t i = 1; i < args.size(); ++i)
        argv.push_back(const_cast<char *>(args[i].c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(kFaketime, argv.data());
    std::perror("e2e: faketime");
    return stayOnWallClock();
}

} // namespace e2e
