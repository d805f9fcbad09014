// The RTF codec's growth: each case runs at a size and at four times that
// size, and the table at the end gives the ratio of their times (linear is
// about 4, quadratic 16; with --benchmark_repetitions, of the medians). The last case reads an ordinary description of
// about 5 MB into a document.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"
#include "tests/gui/richtext/RtfSamples.h"

using namespace gui;
using namespace gui::test;

namespace {

struct TCase {
  const char* Name;
  int Size;  // the smaller size; the larger is four times it
  std::function<std::string(int)> Sample;
  bool Write;  // writes the document the sample reads into, else reads the sample
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> List = {
      {"read_runs", 20000, [](int n) { return SampleRuns(n); }, false},
      {"read_bullets", 5000, [](int n) { return SampleList(n, false); }, false},
      {"read_numbered", 4000, [](int n) { return SampleList(n, true); }, false},
      {"read_fonts", 2500, [](int n) { return SampleFontsOrColors(n, false); }, false},
      {"read_colours", 2500, [](int n) { return SampleFontsOrColors(n, true); }, false},
      {"write_runs", 20000, [](int n) { return SampleRuns(n); }, true},
      {"write_fonts", 10000, [](int n) { return SampleFontsOrColors(n, false); }, true},
      {"write_colours", 10000, [](int n) { return SampleFontsOrColors(n, true); }, true},
  };
  return List;
}

void Run(benchmark::State& State, const TCase& Case, int Size) {
  const std::string Data = Case.Sample(Size);
  QTextDocument Doc;
  if (Case.Write) TRtfReader::Read(Data, Doc);
  for (auto _ : State) {
    if (Case.Write) benchmark::DoNotOptimize(TRtfWriter::Write(Doc));
    else TRtfReader::Read(Data, Doc);
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(Data.size()));
}

void ReadDescription(benchmark::State& State) {
  const std::string Data = SampleDescription(5u << 20);
  QTextDocument Doc;
  for (auto _ : State) TRtfReader::Read(Data, Doc);
  State.counters["blocks"] = Doc.blockCount();
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(Data.size()));
}

// The console's report, and the ratio of the larger size's time to the smaller's per case.
class TGrowthReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    // With repetitions, the median stands for the run.
    for (const Run& r : Runs)
      if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
        FTimes[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
  }
  void PrintTable() const {
    std::printf("\n%-14s %8s %8s %12s %12s %8s %8s\n", "case", "n", "4n", "cpu n", "cpu 4n", "cpu x", "real x");
    for (const TCase& c : Cases()) {
      const auto a = FTimes.find(Name(c, c.Size)), b = FTimes.find(Name(c, 4 * c.Size));
      if (a == FTimes.end() || b == FTimes.end()) continue;
      std::printf("%-14s %8d %8d %12.2f %12.2f %7.1fx %7.1fx\n", c.Name, c.Size, 4 * c.Size, a->second.Cpu,
                  b->second.Cpu, b->second.Cpu / a->second.Cpu, b->second.Real / a->second.Real);
    }
  }
  static std::string Name(const TCase& c, int Size) { return std::string(c.Name) + "/" + std::to_string(Size); }

private:
  struct TTimes {
    double Real = 0, Cpu = 0;
  };
  std::map<std::string, TTimes> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);  // fonts need the application
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const TCase& c : Cases())
    for (int Size : {c.Size, 4 * c.Size})
      benchmark::RegisterBenchmark(TGrowthReporter::Name(c, Size).c_str(),
                                   [&c, Size](benchmark::State& s) { Run(s, c, Size); })
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read_description_5MB", ReadDescription)->Unit(benchmark::kMillisecond);
  TGrowthReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
