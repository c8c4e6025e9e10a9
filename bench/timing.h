#pragma once
// One row of a benchmark table: the median, fastest and slowest of a few runs.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

template <typename Work>
void measure(const char *name, long long entries, const char *password, int runs, const char *target, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("| %-36s | %7lld | %-3s | %9.1f | %9.1f – %-9.1f | %-9s | %-6s | %-22s |\n", name, entries, password,
                times[times.size() / 2], times.front(), times.back(), "", "", target);
}
