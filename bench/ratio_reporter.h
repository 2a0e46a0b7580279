// A console reporter that also prints, for every pair of benchmarks named "X/vantrel" and
// "X/plain", the ratio of their times (plain / vantrel: above 1 means the runtime is faster), by
// real time and by the main thread's CPU time, and the same ratio of every counter both report
// in milliseconds (a name ending in "_ms", such as a latency). With --benchmark_repetitions the
// medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace vantrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Times& times = times_[run.run_name.str()];
      if (times.fromMedian && !median) continue;
      times = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median, {}};
      for (const auto& [counter, value] : run.counters) {
        if (counter.size() > 3 && counter.compare(counter.size() - 3, 3, "_ms") == 0) {
          times.milliseconds[counter] = value.value;
        }
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratios (plain time / vantrel time; >= 1 means vantrel is as fast or faster):\n");
    std::printf("  %-48s %7s %7s\n", "", "real", "cpu");
    for (const auto& [name, times] : times_) {
      std::size_t cut = name.find("/vantrel");
      if (cut == std::string::npos) continue;
      std::string plain = name.substr(0, cut) + "/plain" + name.substr(cut + 8);
      auto other = times_.find(plain);
      if (other == times_.end() || times.real <= 0 || times.cpu <= 0) continue;
      const std::string pair = name.substr(0, cut).append(name.substr(cut + 8));
      std::printf("  %-48s %7.3f %7.3f\n", pair.c_str(), other->second.real / times.real,
                  other->second.cpu / times.cpu);
      for (const auto& [counter, value] : times.milliseconds) {
        auto match = other->second.milliseconds.find(counter);
        if (match == other->second.milliseconds.end() || value <= 0) continue;
        std::printf("  %-48s %7.3f\n", (pair + " " + counter).c_str(), match->second / value);
      }
    }
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
    bool fromMedian = false;
    std::map<std::string, double> milliseconds;
  };
  std::map<std::string, Times> times_;
};

inline int runWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantrel::bench
