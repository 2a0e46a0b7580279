// The Blowfish engine against OpenSSL's implementation (whose block halves are big-endian),
// and encryptText/decryptText: lengths, round trips, case, key sensitivity and odd input.
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "transforms/encryption.h"

using namespace vantrel;

namespace {

// Reverses the four bytes of a word, so 0x11223344 becomes 0x44332211; it converts between the
// little-endian halves used by encryptBuffer and the big-endian halves that OpenSSL reads.
uint32_t byteSwap(uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
}

// Keeps the low 8 bits of each draw, so a fixed seed gives the same keys and data on every run.
std::vector<uint8_t> randomBytes(std::mt19937& random, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Passes an explicit length, so zero bytes inside keys and texts are kept instead of ending the
// value at the first one.
StringValue bytesText(const std::string& bytes) { return StringValue(bytes.data(), bytes.size()); }

}  // namespace

// encryptBlock and BF_encrypt take the same two 32-bit words, so byte order plays no part here;
// each of the 200 keys encrypts eight random blocks, and decryptBlock must undo every result.
TEST(Blowfish, BlockFunctionMatchesOpenSsl) {
  std::mt19937 random(20240601);
  for (int trial = 0; trial < 200; ++trial) {
    // Trials 0..199 give lengths 1..80 twice and then 1..40, so keys longer than 72 bytes are
    // covered twice.
    const int keyLength = 1 + trial % 80;  // beyond 72 bytes the rest of the key is unused
    const std::vector<uint8_t> keyBytes = randomBytes(random, static_cast<size_t>(keyLength));
    BlowfishKey key;
    setKey(key, keyBytes.data(), keyLength);
    BF_KEY reference;
    BF_set_key(&reference, keyLength, keyBytes.data());
    for (int block = 0; block < 8; ++block) {
      const uint32_t left = static_cast<uint32_t>(random());
      const uint32_t right = static_cast<uint32_t>(random());
      uint32_t l = left, r = right;
      encryptBlock(key, l, r);
      BF_LONG data[2] = {left, right};
      BF_encrypt(data, &reference);
      ASSERT_EQ(l, data[0]) << "key length " << keyLength;
      ASSERT_EQ(r, data[1]) << "key length " << keyLength;
      // l and r are working copies; left and right keep the originals for this round-trip check.
      decryptBlock(key, l, r);
      ASSERT_EQ(l, left);
      ASSERT_EQ(r, right);
    }
  }
}

// Here encryptBuffer must load each 8-byte block as two little-endian words, so the expected
// cipher comes from OpenSSL with the bytes swapped both before and after its ECB call.
TEST(Blowfish, BufferUsesLittleEndianHalves) {
  std::mt19937 random(77);
  const std::vector<uint8_t> keyBytes = randomBytes(random, 16);
  BlowfishKey key;
  setKey(key, keyBytes.data(), 16);
  BF_KEY reference;
  BF_set_key(&reference, 16, keyBytes.data());

  const std::vector<uint8_t> plain = randomBytes(random, 64);
  std::vector<uint8_t> cipher(64);
  // 64 is a whole number of blocks, so no padding is added and the returned length equals the
  // input length.
  EXPECT_EQ(encryptBuffer(key, plain.data(), cipher.data(), 64), 64);
  for (size_t offset = 0; offset < 64; offset += 8) {
    // OpenSSL reads each half most significant byte first: swap both halves around it.
    uint32_t halves[2];
    std::memcpy(halves, plain.data() + offset, 8);  // the test host is little-endian
    unsigned char in[8], out[8];
    // Plain bytes 01 02 03 04 load as 0x04030201; swapped, they are stored as 04 03 02 01, which
    // OpenSSL reads most significant byte first as the same 0x04030201.
    const uint32_t swapped[2] = {byteSwap(halves[0]), byteSwap(halves[1])};
    std::memcpy(in, swapped, 8);
    BF_ecb_encrypt(in, out, &reference, BF_ENCRYPT);
    uint32_t outHalves[2];
    std::memcpy(outHalves, out, 8);
    // Swapping the output words back lays the expected bytes out in the same order in which
    // encryptBuffer writes them.
    const uint32_t expected[2] = {byteSwap(outHalves[0]), byteSwap(outHalves[1])};
    EXPECT_EQ(std::memcmp(cipher.data() + offset, expected, 8), 0) << "block at " << offset;
  }

  std::vector<uint8_t> back(64);
  // Only the round trip is checked, not decryptBuffer's return value.
  decryptBuffer(key, cipher.data(), back.data(), 64);
  EXPECT_EQ(back, plain);
}

// Published Blowfish vectors (key, plain block, cipher block, halves written big-endian) give
// encryptText's hex once each half is read and written least significant byte first: text
// encrypted elsewhere with a standard engine over byte-swapped halves decrypts here and back.
TEST(EncryptText, PublishedVectorsWithLittleEndianHalves) {
  // Turns each pair of hex digits into one byte; an odd trailing digit is dropped because the loop
  // needs i + 1 < size.
  auto bytes = [](const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  };
  // Reverses each 4-byte half of an 8-byte block, so a big-endian layout becomes little-endian
  // halves; every block passed to it has exactly 8 bytes.
  auto swapHalves = [](std::string block) {
    std::reverse(block.begin(), block.begin() + 4);
    std::reverse(block.begin() + 4, block.end());
    return block;
  };
  // Produces the lower-case digits, two per byte, that encryptText is expected to output.
  auto lowerHex = [](const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) hex += {digits[b >> 4], digits[b & 15]};
    return hex;
  };
  struct Vector {
    const char *key, *plain, *cipher;
  };
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
  };
  for (const Vector& v : vectors) {
    // A key such as "0000000000000000" becomes eight zero bytes, and bytesText keeps all eight.
    const StringValue key = bytesText(bytes(v.key));
    const std::string plain = swapHalves(bytes(v.plain));
    const std::string expected = lowerHex(swapHalves(bytes(v.cipher)));
    EXPECT_EQ(std::string(encryptText(key, bytesText(plain)).text()), expected) << "key " << v.key;
    StringValue hex(expected.c_str());
    const std::string back = decryptText(key, hex).text();
    // decryptText stops at the first zero byte, so the all-zero plain block gives "", and so does
    // the swapped third block, whose first byte is 00.
    EXPECT_EQ(back, plain.substr(0, plain.find('\0'))) << "key " << v.key;
  }
}

// encryptBuffer rounds the length up to the next multiple of 8 and fills the rest with zeros: 0
// stays 0, 1 and 7 become 8, 9 becomes 16 and 17 becomes 24.
TEST(Blowfish, BufferPadsTheLastBlockWithZerosAndWorksInPlace) {
  const uint8_t keyBytes[] = {'k', 'e', 'y'};
  BlowfishKey key;
  setKey(key, keyBytes, 3);
  struct Case {
    int length, padded;
  };
  for (const Case c : {Case{0, 0}, Case{1, 8}, Case{7, 8}, Case{8, 8}, Case{9, 16}, Case{17, 24}}) {
    std::vector<uint8_t> source(static_cast<size_t>(c.length), 0xab);
    std::vector<uint8_t> zeroPadded(static_cast<size_t>(c.padded), 0);
    std::copy(source.begin(), source.end(), zeroPadded.begin());
    // One extra 0xee byte after the padded length is a sentinel that catches any write past the
    // returned size.
    std::vector<uint8_t> cipher(static_cast<size_t>(c.padded) + 1, 0xee);
    EXPECT_EQ(encryptBuffer(key, source.data(), cipher.data(), c.length), c.padded);
    EXPECT_EQ(cipher.back(), 0xee) << "nothing written past the padded length " << c.padded;
    cipher.pop_back();

    std::vector<uint8_t> inPlace = zeroPadded;
    // The source and destination are the same buffer here, and the result must still equal the
    // cipher written to a separate buffer.
    EXPECT_EQ(encryptBuffer(key, inPlace.data(), inPlace.data(), c.padded), c.padded);
    EXPECT_EQ(inPlace, cipher) << "zero fill equals encrypting explicit zeros, length " << c.length;
    decryptBuffer(key, inPlace.data(), inPlace.data(), c.padded);
    EXPECT_EQ(inPlace, zeroPadded);
  }
}

// Each 8-byte block gives 16 hex digits: "123456789" has 9 bytes, which is two blocks or 32
// digits, and "" gives no digits.
TEST(EncryptText, HexLengthIsWholeBlocks) {
  const StringValue key("secret");
  struct Case {
    const char* text;
    uint32_t digits;
  };
  for (const Case c : {Case{"", 0}, Case{"a", 16}, Case{"12345678", 16}, Case{"123456789", 32}}) {
    const StringValue cipher = encryptText(key, StringValue(c.text));
    EXPECT_EQ(cipher.length, c.digits) << '"' << c.text << '"';
    EXPECT_EQ(std::strspn(cipher.text(), "0123456789abcdef"), c.digits) << cipher.text();
  }
  StringValue empty;
  EXPECT_TRUE(decryptText(key, empty).isEmpty());
}

// The texts hold byte values 1 to 255 and no zero, because decryptText ends its result at a zero
// byte; the keys include one of exactly 72 bytes, one longer, one with an embedded zero and an
// empty one.
TEST(EncryptText, RoundTripsTextsWithoutZeroBytes) {
  std::string allBytes;
  for (int c = 1; c < 256; ++c) allBytes += static_cast<char>(c);
  const std::string texts[] = {"a", "hello", "exactly8", "nine char", "a somewhat longer line of text\r\n",
                               allBytes, std::string(1000, 'x')};
  const std::string keys[] = {"k", "password", std::string(72, 'q'), std::string(100, 'z'),
                              std::string("with\0zero", 9), ""};
  for (const std::string& keyBytes : keys) {
    const StringValue key = bytesText(keyBytes);
    for (const std::string& text : texts) {
      StringValue cipher = encryptText(key, bytesText(text));
      EXPECT_EQ(std::string(decryptText(key, cipher).text()), text)
          << "key of " << keyBytes.size() << " bytes, text of " << text.size();
    }
  }
}

// The text is exactly 24 bytes, so it fills three blocks (48 digits) with no padding, and each
// block's 16 digits are compared on their own.
TEST(EncryptText, ChangingOneKeyCharacterChangesEveryBlock) {
  const StringValue text("three blocks, 24 bytes!!");
  const StringValue base = encryptText(StringValue("password"), text);
  const StringValue changed = encryptText(StringValue("passwore"), text);
  ASSERT_EQ(base.length, 48u);
  for (uint32_t block = 0; block < base.length; block += 16) {
    EXPECT_NE(std::string(base.text() + block, 16), std::string(changed.text() + block, 16))
        << "block " << block / 16 << " did not change with the key";
  }
}

// A 72-byte key is the boundary: bytes added after it change nothing, while dropping its last byte
// changes the cipher.
TEST(EncryptText, LongKeysUseTheirFirst72BytesAndAnEmptyKeyIsOneZeroByte) {
  const StringValue text("some text");
  std::string key72;
  // Since i stays below 72, i % 75 equals i, which gives 72 distinct printable characters.
  for (int i = 0; i < 72; ++i) key72 += static_cast<char>('0' + i % 75);
  const StringValue cipher72 = encryptText(bytesText(key72), text);
  EXPECT_STREQ(encryptText(bytesText(key72 + "more bytes"), text).text(), cipher72.text())
      << "bytes beyond the 72nd are not used";
  EXPECT_STRNE(encryptText(bytesText(key72.substr(0, 71)), text).text(), cipher72.text());
  EXPECT_STREQ(encryptText(StringValue(), text).text(),
               encryptText(StringValue("\0", 1), text).text())
      << "an empty key acts as one zero byte";
}

// decryptText writes to the caller's buffer, so after the call hex holds the lower-case digits
// that encryptText produced.
TEST(DecryptText, UpperCaseHexIsLoweredInPlaceAndDecrypts) {
  const StringValue key("Key");
  const StringValue cipher = encryptText(key, StringValue("Mixed Case"));
  std::string upper = cipher.text();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  StringValue hex(upper.c_str());
  EXPECT_STREQ(decryptText(key, hex).text(), "Mixed Case");
  EXPECT_STREQ(hex.text(), cipher.text()) << "the caller's value is turned to lower case";
}

// Only whole groups of 16 digits are decrypted: 33 digits give two blocks, 31 and 20 give one
// block, and 15 or fewer give an empty result.
TEST(DecryptText, StopsAtTheFirstZeroByteAndIgnoresPartialBlocks) {
  const StringValue key("k");
  // The 12 bytes fill two blocks, and the decrypted text ends at the embedded zero.
  StringValue withZero = encryptText(key, StringValue("before\0after", 12));
  EXPECT_STREQ(decryptText(key, withZero).text(), "before");

  const StringValue twoBlocks = encryptText(key, StringValue("first 8!second 8"));
  struct Case {
    size_t digits;
    const char* expected;
  };
  for (const Case c : {Case{32, "first 8!second 8"}, Case{33, "first 8!second 8"},
                       Case{31, "first 8!"}, Case{20, "first 8!"}, Case{15, ""}, Case{1, ""}}) {
    StringValue hex(twoBlocks.text(), c.digits);
    EXPECT_STREQ(decryptText(key, hex).text(), c.expected) << c.digits << " digits";
  }
}

// The expected value is built with the same digit rule and decryptBuffer, then compared with
// decryptText over 35 digits, which are two whole blocks and three leftover digits.
TEST(DecryptText, AnyDigitsDecodeByTheUncheckedRuleAndAreAllLowered) {
  // Every byte value as a digit, in two whole blocks and a partial one: each byte is
  // hi * 16 + lo of the lowered digits, a digit counting from '0' up to '9' and from 'a' above.
  std::string digits;
  // i * 83 % 255 + 1 always lies in 1..255, so no digit is a zero byte that would end the
  // StringValue early.
  for (int i = 0; i < 35; ++i) digits.push_back(static_cast<char>(i * 83 % 255 + 1));
  const StringValue key("key");
  auto value = [](char d) {
    // Lowered bytes above 127 become negative through signed char, so they take the <= '9' branch
    // and give negative digit values; the uint8_t cast then keeps the low 8 bits of the sum.
    const int lowered = static_cast<signed char>(std::tolower(static_cast<unsigned char>(d)));
    return lowered <= '9' ? lowered - '0' : lowered - 'a' + 10;
  };
  // 17 bytes leave bytes[16] zero, so the 16 decrypted bytes can be compared as a C string.
  uint8_t bytes[17] = {};
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(value(digits[2 * i]) * 16 + value(digits[2 * i + 1]));
  BlowfishKey schedule;
  setKey(schedule, reinterpret_cast<const uint8_t*>("key"), 3);
  decryptBuffer(schedule, bytes, bytes, 16);
  StringValue hex(digits);
  EXPECT_STREQ(decryptText(key, hex).text(), reinterpret_cast<const char*>(bytes));
  // The three digits after the last whole block are lowered as well.
  for (std::size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(hex.buffer[i], static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])))) << i;
}

// The 24 characters give one whole 16-digit block, and the last 8 digits are ignored.
TEST(DecryptText, GarbageTextDecryptsToSomethingWithoutFailing) {
  const StringValue key("k");
  StringValue garbage("zz!!~~\x80\xff  ..--++//GG0123");
  const StringValue result = decryptText(key, garbage);
  EXPECT_LE(result.length, 8u) << "one whole block at most, cut at a zero byte";
  EXPECT_EQ(result.length, std::strlen(result.text()));
}
