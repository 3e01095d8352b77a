// Postfix expressions: operators, signs, the stop rules and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "state/state.h"
#include "script/registers.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

class Expressions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&LiveState(), 0, sizeof(StateImage));
    ASSERT_EQ(CreateRegister("_i", kRegisterKindInt), 1);
    ASSERT_EQ(InsertRegister("_i", 41, nullptr), 1);
    ASSERT_EQ(InsertRegister("_i[1]", 3, nullptr), 1);
  }
  test::TempDir dir_;
  test::ErrorCapture errors_;
};

struct Case {
  std::string expression;
  std::int32_t result;
  int ok;
};

TEST_F(Expressions, OperatorsAndOperands) {
  const Case cases[] = {
      {"_i,1,+", 42, 1},
      {"42", 42, 1},
      {"", 0, 1},
      {"10,3,%", 1, 1},
      {"-10,3,%", -1, 1},
      {"10,-3,%", 1, 1},
      {"7,2,/", 3, 1},
      {"-7,2,/", -3, 1},
      {"5,-3,-", 8, 1},        // "-" alone subtracts, "-3" is a number
      {"5,3,+x", 8, 1},        // only the first character of an operator counts
      {"6,7,*", 42, 1},
      {"3,4,<,2,1,>,&", 1, 1},
      {"6,3,^", 2, 1},         // bitwise and, not exclusive or
      {"3,4,<=", 1, 1},
      {"4,4,<=", 0, 1},        // "<=" is plain less-than
      {"3,3,==", 1, 1},
      {"3,4,!=", 1, 1},
      {"3,4,>", 0, 1},
      {"0,4,&&", 0, 1},
      {"0,4,||", 1, 1},
      {"0,0,|", 0, 1},
      {"TRUE,FALSE,|", 1, 1},
      {"_i[1],_i,*", 123, 1},
      {"_i[_i[1]],9,+", 9, 1},  // element 3 holds 0
      {" 5,2,*", 10, 1},       // blanks belong to the token and atoi skips them
      {"1,2,+,", 3, 1},        // a trailing comma ends like the end of the text
      {"1,2,+,,5,*", 3, 1},    // so does an empty token in the middle
      {"1,2", 1, 1},           // the result is the bottom of the stack
      {"2147483647,1,+", kMin, 1},   // arithmetic wraps in 32 bits
      {"-2147483648,1,-", kMax, 1},
      {"65536,65536,*", 0, 1},
      {"-2147483648,-1,/", kMin, 1},
      {"-2147483648,-1,%", 0, 1},
      {"5,0,/", -1, 0},
      {"5,0,%", -1, 0},
      {"1,1,+,0,/,7,+", -1, 0},  // evaluation stops at the division by zero
  };
  for (const Case& c : cases) {
    int ok = -7;
    EXPECT_EQ(EvaluatePostfix(c.expression, &ok), c.result) << c.expression;
    EXPECT_EQ(ok, c.ok) << c.expression;
  }
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(Expressions, TokenLimitEndsWithTheValueSoFar) {
  // "1" then ",1,+" n times: 1 + 2n tokens, result n + 1.
  auto chain = [](int n) {
    std::string s = "1";
    for (int i = 0; i < n; ++i) s += ",1,+";
    return s;
  };
  int ok = 0;
  EXPECT_EQ(EvaluatePostfix(chain(2047), &ok), 2048);  // 4095 tokens
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(EvaluatePostfix(chain(2048), &ok), 2048);  // the 4096th token stops it
  EXPECT_EQ(ok, 0);
}

TEST_F(Expressions, MalformedExpressionsAreReported) {
  std::string manyValues;
  for (int i = 0; i < 256; ++i) manyValues += "1,";
  std::string enoughValues;
  for (int i = 0; i < 255; ++i) enoughValues += "2,";
  for (int i = 0; i < 254; ++i) enoughValues += "+,";
  struct Bad {
    std::string expression;
    const char* message;
  } cases[] = {
      {"+", "値が二つありません"},
      {"1,*", "値が二つありません"},
      {"1,2,+,-", "値が二つありません"},
      {manyValues, "数式の値が多すぎます"},
      {std::string(255, '1'), "数式の項が長すぎます"},
      {"1," + std::string(300, 'x') + ",+", "数式の項が長すぎます"},
  };
  for (const Bad& c : cases) {
    errors_.Clear();
    int ok = 1;
    EXPECT_EQ(EvaluatePostfix(c.expression, &ok), -1) << c.expression.substr(0, 20);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(errors_.Contains(c.message)) << c.expression.substr(0, 20);
  }
  // The limits themselves are fine.
  errors_.Clear();
  int ok = 0;
  EXPECT_EQ(EvaluatePostfix(enoughValues, &ok), 510);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(EvaluatePostfix(std::string(253, '0') + "7", &ok), 7);
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(Expressions, MissingRegistersEnterAsMinusOne) {
  int ok = 0;
  EXPECT_EQ(EvaluatePostfix("_nothing,1,+", &ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(errors_.Contains("→_nothing←はローカルInt変数として宣言されていません"));
}

}  // namespace
}  // namespace orvik
