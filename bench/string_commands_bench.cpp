// splitString, findText, replaceText and appending beside the same work on std::string; the
// 10 MB runs search and replace a 2-byte and a 32-byte pattern in prose-like text.
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/string_commands.h"

using namespace vantrel;

namespace {

// Builds words word0..word96 separated by one space, with two spaces after every seventh word (i =
// 0, 7, 14, ...). Splitting must therefore skip empty fields; 16 words contain three doubled gaps.
std::string sampleLine(int words) {
  std::string line;
  for (int i = 0; i < words; ++i) {
    line += "word" + std::to_string(i % 97);
    line += (i % 7 == 0) ? "  " : " ";
  }
  return line;
}

// Only the letters a to t occur. Since x, y and z never appear, "needlexyz" matches only where it
// is appended, so every search scans the whole text.
std::string sampleText(std::size_t bytes) {
  std::string text;
  unsigned seed = 1;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    text.push_back(static_cast<char>('a' + (seed >> 16) % 20));
  }
  return text;
}

void splitVantrel(benchmark::State& state) {
  StringValue line(sampleLine(static_cast<int>(state.range(0))).c_str());
  TextArray words;
  for (auto _ : state) benchmark::DoNotOptimize(splitString(line, words, " ", 1));
}

void splitPlain(benchmark::State& state) {
  std::string line = sampleLine(static_cast<int>(state.range(0)));
  std::vector<std::string> words;
  for (auto _ : state) {
    words.clear();
    std::size_t start = 0;
    while (start < line.size()) {
      // Runs of spaces yield no empty words: each word starts at the next non-space, and a
      // trailing run ends the loop through npos.
      start = line.find_first_not_of(' ', start);
      if (start == std::string::npos) break;
      std::size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      words.emplace_back(line, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(words.size());
  }
}

void findVantrel(benchmark::State& state) {
  std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
  // With Arg 64 the single match sits at offset 64.
  StringValue haystack((text + "needlexyz").c_str());
  StringValue needle("needlexyz");
  for (auto _ : state) benchmark::DoNotOptimize(findText(haystack, needle, 0));
}

void findPlain(benchmark::State& state) {
  std::string haystack = sampleText(static_cast<std::size_t>(state.range(0))) + "needlexyz";
  std::string needle = "needlexyz";
  for (auto _ : state) benchmark::DoNotOptimize(haystack.find(needle));
}

// "word1" also matches the start of word10 through word19. With 16 words (word0..word15) that
// gives seven replacements, word1 and word10 to word15; for example word12 becomes WORD-ONE2.
void replaceVantrel(benchmark::State& state) {
  StringValue text(sampleLine(static_cast<int>(state.range(0))).c_str());
  StringValue what("word1"), with("WORD-ONE");
  for (auto _ : state) {
    StringValue result = replaceText(text, what, with);
    benchmark::DoNotOptimize(result.length);
  }
}

void replacePlain(benchmark::State& state) {
  std::string text = sampleLine(static_cast<int>(state.range(0)));
  const std::string what = "word1", with = "WORD-ONE";
  for (auto _ : state) {
    std::string result;
    // The reserve is only a lower bound: each replacement adds three bytes, so the string can
    // still grow.
    result.reserve(text.size());
    std::size_t position = 0, found;
    while ((found = text.find(what, position)) != std::string::npos) {
      result.append(text, position, found - position).append(with);
      position = found + what.size();
    }
    result.append(text, position, std::string::npos);
    benchmark::DoNotOptimize(result.size());
  }
}

// Prose-like text of about 10 MB: common words (so "to" is frequent) and, every 40 words, the
// 32-byte phrase the long-pattern runs look for.
const std::string& proseText() {
  // Built once on first use, before any timed loop, and shared by every run. Building stops at the
  // first word that takes the text to 10 << 20 = 10,485,760 bytes or more.
  static const std::string text = [] {
    static const char* const words[] = {"the", "to", "of", "and", "a", "in", "into", "store", "top",
                                        "it", "stone", "tomorrow", "keep", "order", "moving", "text",
                                        "that", "with", "for", "on", "at", "not", "got", "potato"};
    std::string built;
    unsigned seed = 3;
    for (int i = 0; built.size() < (10u << 20); ++i) {
      seed = seed * 1103515245u + 12345u;
      // The phrase is 32 bytes long. Every word in it is also in the list, so random sequences may
      // add further matches. About one word in eleven is followed by ".\r\n" instead of a space.
      built += i % 40 == 39 ? "in order to keep the text moving" : words[(seed >> 16) % 24];
      built += (seed >> 8) % 11 == 0 ? ".\r\n" : " ";
    }
    return built;
  }();
  return text;
}

// Any length other than 2 selects the 32-byte phrase.
const char* prosePattern(int64_t length) { return length == 2 ? "to" : "in order to keep the text moving"; }

// Every occurrence, one findText after the other.
void findAllVantrel(benchmark::State& state) {
  StringValue text(proseText());
  StringValue what(prosePattern(state.range(0)));
  for (auto _ : state) {
    int count = 0;
    // Each search resumes one byte past the last match, so overlapping matches would be counted.
    // The loop ends at the first negative result, and the plain twin counts by the same rule.
    for (int at = findText(text, what, 0); at >= 0; at = findText(text, what, at + 1)) ++count;
    benchmark::DoNotOptimize(count);
  }
  // Counting the whole text as processed on every iteration makes the report show throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.length);
}

void findAllPlain(benchmark::State& state) {
  const std::string& text = proseText();
  const std::string what = prosePattern(state.range(0));
  for (auto _ : state) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void replaceProseVantrel(benchmark::State& state) {
  StringValue text(proseText());
  StringValue what(prosePattern(state.range(0)));
  // "TO" keeps the text the same length, while the 31-byte replacement for the 32-byte phrase
  // shortens it by one byte per match. The plain twin's reserve of text.size() therefore always
  // suffices.
  StringValue with(state.range(0) == 2 ? "TO" : "and so the text keeps on moving");
  for (auto _ : state) {
    StringValue result = replaceText(text, what, with);
    benchmark::DoNotOptimize(result.length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.length);
}

void replaceProsePlain(benchmark::State& state) {
  const std::string& text = proseText();
  const std::string what = prosePattern(state.range(0));
  const std::string with = state.range(0) == 2 ? "TO" : "and so the text keeps on moving";
  for (auto _ : state) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0, found;
    while ((found = text.find(what, position)) != std::string::npos) {
      result.append(text, position, found - position).append(with);
      position = found + what.size();
    }
    result.append(text, position, std::string::npos);
    benchmark::DoNotOptimize(result.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void appendVantrel(benchmark::State& state) {
  for (auto _ : state) {
    StringValue text;
    // Each iteration starts from an empty string, so growth from nothing is what gets timed:
    // 10,000 pieces of six bytes end at 60,000 bytes.
    for (int i = 0; i < state.range(0); ++i) text.append("piece ");
    benchmark::DoNotOptimize(text.length);
  }
}

void appendPlain(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i) text.append("piece ");
    benchmark::DoNotOptimize(text.size());
  }
}

}  // namespace

// Each vantrel run has a plain twin with the same name before the slash and the same arguments.
BENCHMARK(splitVantrel)->Name("split/vantrel")->Arg(16)->Arg(1000);
BENCHMARK(splitPlain)->Name("split/plain")->Arg(16)->Arg(1000);
BENCHMARK(findVantrel)->Name("find/vantrel")->Arg(64)->Arg(100000);
BENCHMARK(findPlain)->Name("find/plain")->Arg(64)->Arg(100000);
BENCHMARK(replaceVantrel)->Name("replace/vantrel")->Arg(16)->Arg(1000);
BENCHMARK(replacePlain)->Name("replace/plain")->Arg(16)->Arg(1000);
BENCHMARK(findAllVantrel)->Name("find_all_10MB/vantrel")->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(findAllPlain)->Name("find_all_10MB/plain")->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceProseVantrel)->Name("replace_10MB/vantrel")->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(replaceProsePlain)->Name("replace_10MB/plain")->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(appendVantrel)->Name("append/vantrel")->Arg(16)->Arg(10000);
BENCHMARK(appendPlain)->Name("append/plain")->Arg(16)->Arg(10000);

int main(int argc, char** argv) { return vantrel::bench::runWithRatios(argc, argv); }
