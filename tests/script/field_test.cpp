// The field reader: delimiters, Shift-JIS pairs, quoted parts and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"

namespace orvik {
namespace {

struct FieldCase {
  const char* name;
  std::string text;
  const char* delimiters;
  int result;
  std::string field;
  int endPos;
};

TEST(ReadField, SplitsFieldsAsTheInterpreterNeeds) {
  const std::vector<FieldCase> cases = {
      {"second delimiter wins index 2", "abc)def", ",)", 2, "abc", 4},
      {"first of the list", "12,34", ",)", 1, "12", 3},
      {"empty field", ",x", ",", 1, "", 1},
      // 0x95 0x5C is one character whose second byte is a backslash.
      {"double-byte pair never splits", "\x95\x5C\\rest", "\\", 1, "\x95\x5C", 3},
      {"lead byte 0xA0 pairs too", "\xA0,x,", ",", 1, "\xA0,x", 4},
      {"quoted part hides delimiters", "\"a,b\",c", ",", 1, "\"a,b\"", 6},
      {"quote as delimiter ends the field", "12\"text\"", "\"'", 1, "12", 3},
      {"apostrophe, second in the list", "7'x'", "\"'", 2, "7", 2},
      {"NUL is no delimiter", std::string("a\0b,", 4), ",", 1, std::string("a\0b", 3), 4},
  };
  for (const FieldCase& c : cases) {
    std::vector<std::uint8_t> buffer(c.text.begin(), c.text.end());
    buffer.resize(buffer.size() + 8, 0);
    std::int32_t pos = 0;
    char out[kScriptFieldSize];
    const int result = ReadField(buffer.data(), static_cast<std::int32_t>(buffer.size()), &pos, out, c.delimiters);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(std::string(out, c.field.size()), c.field) << c.name;
    EXPECT_EQ(out[c.field.size()], '\0') << c.name;
    EXPECT_EQ(pos, c.endPos) << c.name;
  }
}

TEST(ReadField, StopsAtTheFieldLimitAndTheBufferEnd) {
  std::vector<std::uint8_t> longField(6000, 'x');
  longField.back() = ',';
  std::int32_t pos = 0;
  char out[kScriptFieldSize];
  EXPECT_EQ(ReadField(longField.data(), static_cast<std::int32_t>(longField.size()), &pos, out, ","), -1);
  EXPECT_EQ(std::string(out).size(), static_cast<std::size_t>(kScriptFieldSize - 1));
  EXPECT_EQ(pos, kScriptFieldSize - 1);

  // A pair that would straddle the limit is not cut in half.
  std::vector<std::uint8_t> pairs(kScriptFieldSize - 2, 'a');
  pairs.push_back(0x82);
  pairs.push_back(0xA0);
  pairs.push_back(',');
  pos = 0;
  EXPECT_EQ(ReadField(pairs.data(), static_cast<std::int32_t>(pairs.size()), &pos, out, ","), -1);
  EXPECT_EQ(std::string(out).size(), static_cast<std::size_t>(kScriptFieldSize - 2));

  // The end of the buffer: nothing is read beyond it.
  const std::uint8_t tail[] = {'a', 'b', 0x82};
  pos = 0;
  EXPECT_EQ(ReadField(tail, 3, &pos, out, ","), -1);
  EXPECT_EQ(pos, 3);
  pos = 99;
  EXPECT_EQ(ReadField(tail, 3, &pos, out, ","), -1);
  EXPECT_STREQ(out, "");

  // An open quote runs to the buffer's end without reading past it.
  const std::uint8_t open[] = {'"', 'a', ',', 'b'};
  pos = 0;
  EXPECT_EQ(ReadField(open, 4, &pos, out, ","), -1);
  EXPECT_STREQ(out, "\"a,b");
}

}  // namespace
}  // namespace orvik
