// encryptText, decryptText and the Blowfish engine beside OpenSSL's BF_ecb_encrypt doing the same
// work: key schedule, zero-filled last block, halves byte-swapped to this engine's order, hex
// text; and decryptText's time beside encryptText's on the same text.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/string_commands.h"
#include "transforms/encryption.h"

using namespace vantrel;

namespace {

// Both runtime and OpenSSL paths take this text as the password; its length without the
// terminating zero (sizeof KEY - 1) is the key length handed to each key schedule.
const char KEY[] = "a bench password";

// Builds reproducible text from a fixed seed, so every run and both engines see the same bytes;
// each character lies in the printable range 32 to 126.
std::string sampleText(std::size_t bytes) {
  std::string text;
  unsigned seed = 7;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    text.push_back(static_cast<char>(' ' + (seed >> 16) % 95));
  }
  return text;
}

// Reverses the four bytes of a 32-bit word with the GCC/Clang builtin.
inline uint32_t byteSwap(uint32_t w) { return __builtin_bswap32(w); }

// OpenSSL's Blowfish over whole 8-byte blocks in place, each half read little-endian as the
// runtime's cipher reads it; mode is BF_ENCRYPT or BF_DECRYPT.
void cryptBlocks(unsigned char* data, std::size_t length, const BF_KEY& key, int mode) {
  // Precondition: length is a multiple of 8, since each step copies a full 8-byte block. Every
  // half is byte-reversed before BF_ecb_encrypt and again after, so OpenSSL's byte order meets the
  // runtime's on the way in and the result returns in the runtime's order.
  for (std::size_t offset = 0; offset < length; offset += 8) {
    uint32_t halves[2];
    std::memcpy(halves, data + offset, 8);
    halves[0] = byteSwap(halves[0]);
    halves[1] = byteSwap(halves[1]);
    unsigned char block[8];
    std::memcpy(block, halves, 8);
    BF_ecb_encrypt(block, block, &key, mode);
    std::memcpy(halves, block, 8);
    halves[0] = byteSwap(halves[0]);
    halves[1] = byteSwap(halves[1]);
    std::memcpy(data + offset, halves, 8);
  }
}

void encryptTextVantrel(benchmark::State& state) {
  const StringValue key(KEY);
  const StringValue text(sampleText(static_cast<std::size_t>(state.range(0))).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(encryptText(key, text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same result as encryptText, produced with OpenSSL's engine.
void encryptTextPlain(benchmark::State& state) {
  const std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
  // Rounds the length up to whole blocks: 64 bytes stay 64, while 65 become 72.
  const int padded = static_cast<int>((text.size() + 7) / 8 * 8);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(padded));
  for (auto _ : state) {
    // The key schedule runs inside the timed loop, matching encryptText, which is given the
    // password text on every call.
    BF_KEY key;
    BF_set_key(&key, sizeof KEY - 1, reinterpret_cast<const unsigned char*>(KEY));
    // The last block is zeroed before the text is copied over it, so a short final block ends in
    // zero bytes; with 65 bytes, bytes 65 to 71 stay zero.
    std::memset(buffer.data() + padded - 8, 0, 8);
    std::memcpy(buffer.data(), text.data(), text.size());
    cryptBlocks(buffer.data(), static_cast<std::size_t>(padded), key, BF_ENCRYPT);
    benchmark::DoNotOptimize(hexEncode(buffer.data(), padded, 0));
  }
  // Counted in plain-text bytes (range(0)), not padded ones, so both sides report throughput over
  // the same amount.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Produces the hex cipher text once, outside any timed loop, so decryption benchmarks time only
// the decoding.
std::string cipherOf(const std::string& text) {
  StringValue hex = encryptText(StringValue(KEY), StringValue(text.c_str()));
  return std::string(hex.view());
}

void decryptTextVantrel(benchmark::State& state) {
  const StringValue key(KEY);
  // The cipher text is built before the loop; only decryptText is timed.
  StringValue hex(cipherOf(sampleText(static_cast<std::size_t>(state.range(0)))));
  for (auto _ : state) benchmark::DoNotOptimize(decryptText(key, hex));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same result as decryptText, produced with OpenSSL's engine: hex lowered and decoded, whole
// blocks decrypted with byte-swapped halves, the text cut at its first zero byte.
void decryptTextPlain(benchmark::State& state) {
  std::string hex = cipherOf(sampleText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    BF_KEY key;
    BF_set_key(&key, sizeof KEY - 1, reinterpret_cast<const unsigned char*>(KEY));
    // Lowercases in place so the digit lambda needs only '0'-'9' and 'a'-'f'; from the second pass
    // onward the text is already lowercase.
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Hex digits to bytes, then down to whole blocks: 146 digits give 73 bytes, which drop to 72.
    const std::size_t whole = hex.size() / 2 / 8 * 8;
    // The extra byte is zero-initialised, so the string built below always finds a terminator even
    // if no decrypted byte is zero.
    std::vector<unsigned char> buffer(whole + 1);
    for (std::size_t i = 0; i < whole; ++i) {
      auto digit = [](char d) { return d <= '9' ? d - '0' : d - 'a' + 10; };
      buffer[i] = static_cast<unsigned char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
    cryptBlocks(buffer.data(), whole, key, BF_DECRYPT);
    // Building a std::string from the pointer stops at the first zero byte, which drops the zero
    // padding from the last block.
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(buffer.data())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The block loop alone, key already set up: encryptBuffer against plain BF_ecb_encrypt.
void encryptBlocksVantrel(benchmark::State& state) {
  // The key is set once before the loop, so only encryptBuffer's block loop is timed; the sizes
  // registered for it are multiples of 8.
  BlowfishKey key;
  setKey(key, reinterpret_cast<const uint8_t*>(KEY), sizeof KEY - 1);
  const std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
  std::vector<uint8_t> out(text.size());
  for (auto _ : state) {
    encryptBuffer(key, reinterpret_cast<const uint8_t*>(text.data()), out.data(),
                  static_cast<int>(text.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void encryptBlocksPlain(benchmark::State& state) {
  BF_KEY key;
  BF_set_key(&key, sizeof KEY - 1, reinterpret_cast<const unsigned char*>(KEY));
  const std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> out(text.size());
  for (auto _ : state) {
    // No byte swap here: this times OpenSSL's block loop alone, so its output need not match
    // encryptBuffer's.
    for (std::size_t offset = 0; offset < text.size(); offset += 8) {
      BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(text.data()) + offset,
                     out.data() + offset, &key, BF_ENCRYPT);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void keySetupVantrel(benchmark::State& state) {
  BlowfishKey key;
  for (auto _ : state) {
    setKey(key, reinterpret_cast<const uint8_t*>(KEY), sizeof KEY - 1);
    // Keeps the first subkey in use so the key schedule cannot be removed as dead work.
    benchmark::DoNotOptimize(key.p[0]);
  }
}

void keySetupPlain(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, sizeof KEY - 1, reinterpret_cast<const unsigned char*>(KEY));
    benchmark::DoNotOptimize(key.P[0]);
  }
}

// Prints, for each "X/vantrel/N" beside "X/openssl/N", the runtime's speed as a percentage of
// OpenSSL's, by CPU time (steadier than wall time on a shared machine) and by wall time.
class SpeedReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the usual console table, then keeps each run's adjusted CPU and wall time under its
  // full name, for example "EncryptText/vantrel/64". Aggregates other than the median are skipped,
  // and a later entry with the same name replaces an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.str();
      times_[name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nvantrel speed as %% of OpenSSL (openssl time / vantrel time):\n");
    std::printf("  %-24s %8s %8s\n", "", "cpu", "wall");
    for (const auto& [name, time] : times_) {
      // "/vantrel" is 8 characters long. For "EncryptText/vantrel/64", cut is 11 and the partner
      // name becomes "EncryptText/openssl/64"; a name with no partner is skipped.
      const std::size_t cut = name.find("/vantrel");
      if (cut == std::string::npos) continue;
      const std::string other = name.substr(0, cut) + "/openssl" + name.substr(cut + 8);
      const auto found = times_.find(other);
      if (found == times_.end()) continue;
      std::printf("  %-24s %7.1f%% %7.1f%%\n", (name.substr(0, cut) + name.substr(cut + 8)).c_str(),
                  100 * found->second.first / time.first, 100 * found->second.second / time.second);
    }
    std::printf("\ndecryptText time / encryptText time on the same text (goal: at most 1.2):\n");
    for (const auto& [name, time] : times_) {
      // "DecryptText" is 11 characters, so substr(11) gives "/vantrel/64" and the lookup is
      // "EncryptText/vantrel/64". substr(20) keeps only the size, "64".
      if (name.rfind("DecryptText/vantrel", 0) != 0) continue;
      const auto encrypt = times_.find("EncryptText" + name.substr(11));
      if (encrypt == times_.end()) continue;
      std::printf("  %-24s %7.2f %7.2f\n", name.substr(20).c_str(), time.first / encrypt->second.first,
                  time.second / encrypt->second.second);
    }
  }

 private:
  std::map<std::string, std::pair<double, double>> times_;
};

void registerAll() {
  // Sizes run from one small message to 1 MiB, so per-call overhead and steady throughput both
  // show up.
  for (int bytes : {64, 4096, 65536, 1 << 20}) {
    benchmark::RegisterBenchmark("EncryptText/vantrel", encryptTextVantrel)->Arg(bytes);
    benchmark::RegisterBenchmark("EncryptText/openssl", encryptTextPlain)->Arg(bytes);
    benchmark::RegisterBenchmark("DecryptText/vantrel", decryptTextVantrel)->Arg(bytes);
    benchmark::RegisterBenchmark("DecryptText/openssl", decryptTextPlain)->Arg(bytes);
  }
  for (int bytes : {4096, 1 << 20}) {
    benchmark::RegisterBenchmark("EncryptBlocks/vantrel", encryptBlocksVantrel)->Arg(bytes);
    benchmark::RegisterBenchmark("EncryptBlocks/openssl", encryptBlocksPlain)->Arg(bytes);
  }
  benchmark::RegisterBenchmark("KeySetup/vantrel", keySetupVantrel);
  benchmark::RegisterBenchmark("KeySetup/openssl", keySetupPlain);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  // Registration comes first so command-line filters see every benchmark; the custom reporter then
  // replaces the default console output.
  benchmark::Initialize(&argc, argv);
  SpeedReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
