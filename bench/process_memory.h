#pragma once
// The process's memory as the kernel counts it, for the benchmarks' resident and peak figures.

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace quarrow::bench {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB; 0 where there is none.
inline double status_mb(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
        const std::size_t digits = line.find_first_of("0123456789");
        std::uint64_t kb = 0;
        if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), kb);
        return static_cast<double>(kb) / 1024.0;
    }
    return 0;
}

inline double status_gb(std::string_view name) { return status_mb(name) / 1024.0; }

// The bytes this process has read through read calls so far ("rchar" of /proc/self/io), in MB:
// the difference over a step is what it read, its page cache's part included.
inline double bytes_read_mb() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line)) {
        if (!line.starts_with("rchar:")) continue;
        std::uint64_t bytes = 0;
        const std::size_t digits = line.find_first_of("0123456789");
        if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), bytes);
        return static_cast<double>(bytes) / 1e6;
    }
    return 0;
}

// Starts the peak resident size (VmHWM) again from the present one, so that a step's own peak shows.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The resident size now, in MB.
inline double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The highest resident size seen while it lives, sampled every millisecond (where the peak
// counter cannot be reset, or a figure is wanted without resetting it).
class PeakSampler {
public:
    PeakSampler()
        : thread_([this] {
              while (!stop_.load()) {
                  note();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~PeakSampler() { finish(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    double finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            note();
        }
        return peak_;
    }

private:
    void note() {
        const double now = resident_mb();
        if (now > peak_) peak_ = now;
    }
    std::atomic<bool> stop_{false};
    double peak_ = 0;
    std::thread thread_;
};

}  // namespace quarrow::bench
