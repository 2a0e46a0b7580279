// PackCodec: entries round-trip through the LZO1X-1 framing, entries packed by other LZO1X
// compressors decode, and bad data decodes to nothing.
#include "transforms/pack_codec.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::vector<uint8_t> encoded(const std::string& data) {
  std::vector<uint8_t> stored;
  EXPECT_TRUE(PackCodec::encodeEntry(reinterpret_cast<const uint8_t*>(data.data()), data.size(), stored));
  return stored;
}

TEST(PackCodec, EntriesRoundTripAndOwnershipMovesOut) {
  std::string random;
  uint32_t state = 12345;
  for (int i = 0; i < 10000; ++i) {
    state = state * 1103515245 + 12345;
    random.push_back(static_cast<char>(state >> 24));
  }
  for (const std::string& data : {std::string(), std::string("a"), std::string(100000, 'z'), random}) {
    std::vector<uint8_t> stored = encoded(data);
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(stored[0] | stored[1] << 8 | stored[2] << 16 | stored[3] << 24, static_cast<int>(data.size()));
    PackCodec codec;
    EXPECT_EQ(codec.decodeEntry(stored.data(), static_cast<int32_t>(stored.size())),
              static_cast<int32_t>(data.size()));
    int32_t length = -1;
    std::unique_ptr<uint8_t[]> block = codec.takeOutput(&length);
    ASSERT_NE(block, nullptr) << "even an empty result has an address";
    EXPECT_EQ(length, static_cast<int32_t>(data.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), static_cast<std::size_t>(length)), data);
    EXPECT_EQ(codec.output, nullptr);
    EXPECT_EQ(codec.outputLength, 0);
  }
}

// Any standard LZO1X stream behind the little-endian length is an entry: a hand-assembled one
// and one from the LZO1X-999 compressor, which the packer does not use.
TEST(PackCodec, StreamsFromOtherCompressorsDecode) {
  // 3 literals "abc" (first-byte form), a 9-byte match at distance 3, the end marker.
  const std::vector<uint8_t> stream = {0x14, 'a', 'b', 'c', 0x27, 0x08, 0x00, 0x11, 0x00, 0x00};
  struct Case {
    uint32_t declared;
    int32_t decoded;
  };
  // A header larger than the stream's output gives the length the stream decodes to.
  for (const Case c : {Case{12, 12}, Case{20, 12}}) {
    std::vector<uint8_t> stored = {static_cast<uint8_t>(c.declared), 0, 0, 0};
    stored.insert(stored.end(), stream.begin(), stream.end());
    PackCodec codec;
    EXPECT_EQ(codec.decodeEntry(stored.data(), static_cast<int32_t>(stored.size())), c.decoded);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(codec.output.get()), static_cast<std::size_t>(codec.outputLength)),
              "abcabcabcabc");
  }

  ASSERT_EQ(lzo_init(), LZO_E_OK);
  std::string data;
  for (int i = 0; i < 3000; ++i) data += "line " + std::to_string(i * 7919 % 1000) + (i % 3 ? " x\r\n" : "\r\n");
  data += std::string(70000, '\0');
  std::vector<uint8_t> stored(4 + data.size() + data.size() / 16 + 67);
  for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(data.size() >> (8 * i));
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint packed = 0;
  ASSERT_EQ(lzo1x_999_compress(reinterpret_cast<const uint8_t*>(data.data()), data.size(), stored.data() + 4,
                               &packed, work.data()),
            LZO_E_OK);
  stored.resize(4 + packed);
  PackCodec codec;
  ASSERT_EQ(codec.decodeEntry(stored.data(), static_cast<int32_t>(stored.size())), static_cast<int32_t>(data.size()));
  EXPECT_EQ(std::memcmp(codec.output.get(), data.data(), data.size()), 0);
}

TEST(PackCodec, BadDataDecodesToNothing) {
  const std::vector<uint8_t> good = encoded(std::string(5000, 'q') + "tail");
  auto withLength = [&good](int32_t length) {
    std::vector<uint8_t> stored = good;
    for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    return stored;
  };
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {1, 0, 0},
      withLength(-1),
      withLength(100),                   // output overrun
      withLength(0x7FFFFFFF),            // more than the stream could ever produce
      std::vector<uint8_t>(good.begin(), good.end() - 3),  // no end marker
      {5, 0, 0, 0, 0xFF, 0xFF, 0xFF},
      // bytes after the end marker: the library reports the input as not consumed
      {4, 0, 0, 0, 0x15, 'a', 'b', 'c', 'd', 0x11, 0x00, 0x00, 0x00},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    PackCodec codec;
    EXPECT_EQ(codec.decodeEntry(cases[i].data(), static_cast<int32_t>(cases[i].size())), 0);
    EXPECT_EQ(codec.outputLength, 0);
    codec.resetCodec();
    EXPECT_EQ(codec.output, nullptr);
  }
  PackCodec codec;
  EXPECT_EQ(codec.decodeEntry(nullptr, 10), 0);
  EXPECT_NE(codec.takeOutput(nullptr), nullptr);
}

}  // namespace
}  // namespace vantrel
