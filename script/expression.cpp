// Postfix expressions of assignment lines and conditions: comma-separated
// operands and operators, each operator taking the two values before it.
#include <cstdint>
#include <string>

#include "script/registers.h"
#include "script/registers_internal.h"

namespace orvik {

using registers_detail::Complain;
using registers_detail::RegisterGuard;

namespace {

// Arithmetic wraps around in 32 bits.
std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Walks the tokens from left to right over a small fixed stack: an operand is pushed, an operator
// replaces the top two values with its result, so "7,2,-" gives 5. The answer is the bottom value,
// 0 for an empty expression; values left above it are ignored. ok may be null, otherwise it
// receives 1 or 0.
std::int32_t EvaluatePostfix(std::string_view expression, int* ok) {
  expression = expression.substr(0, expression.find('\0'));
  int okValue = 1;
  std::int32_t stack[kExpressionStackMax];
  int depth = 0;
  auto bottom = [&] { return depth > 0 ? stack[0] : 0; };
  auto finish = [&](std::int32_t result, int success) {
    if (ok != nullptr) *ok = success;
    return result;
  };
  // One whole expression sees one consistent set of register values.
  RegisterGuard guard;

  std::size_t pos = 0;
  int tokens = 0;
  while (pos < expression.size()) {
    std::size_t comma = expression.find(',', pos);
    std::string_view token =
        expression.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    // An empty token ends the expression without an error: "1,,2" gives 1, and a trailing comma
    // does no harm.
    if (token.empty()) break;
    pos = comma == std::string_view::npos ? expression.size() : comma + 1;
    // Too many tokens fail without a report and return the bottom value so far, not the -1 of the
    // other failures.
    if (++tokens > kExpressionTokenCount) return finish(bottom(), 0);
    if (token.size() > static_cast<std::size_t>(kExpressionTokenMax)) {
      Complain("数式の項が長すぎます（%d文字まで）：%s", kExpressionTokenMax, std::string(expression).c_str());
      return finish(-1, 0);
    }

    char op = token[0];
    // A minus counts as an operator only when it stands alone, so that "-5" stays an operand.
    bool isOperator = op == '+' || op == '*' || op == '/' || op == '%' || op == '<' || op == '>' || op == '=' ||
                      op == '!' || op == '&' || op == '|' || op == '^' || (op == '-' && token.size() == 1);
    if (!isOperator) {
      if (depth == kExpressionStackMax) {
        Complain("数式の値が多すぎます（%d個まで）：%s", kExpressionStackMax, std::string(expression).c_str());
        return finish(-1, 0);
      }
      stack[depth++] = IntOperand(token);
      continue;
    }
    if (depth < 2) {
      Complain("数式の演算子%cの前に値が二つありません：%s", op, std::string(expression).c_str());
      return finish(-1, 0);
    }
    // The later operand is on top: for "7,2,-" b is 2 and a is 7. The slot of a then takes the
    // result.
    std::int32_t b = stack[--depth];
    std::int32_t a = stack[depth - 1];
    std::uint32_t ua = static_cast<std::uint32_t>(a);
    std::uint32_t ub = static_cast<std::uint32_t>(b);
    std::int32_t r = 0;
    switch (op) {
      case '+': r = Wrap(ua + ub); break;
      case '-': r = Wrap(ua - ub); break;
      case '*': r = Wrap(ua * ub); break;
      case '/':
      case '%':
        // A zero divisor abandons the whole expression, not just this step.
        if (b == 0) return finish(-1, 0);
        if (b == -1) {
          // The one quotient that does not fit wraps like the rest.
          r = op == '/' ? Wrap(0u - ua) : 0;
        } else {
          r = op == '/' ? a / b : a % b;
        }
        break;
      case '<': r = a < b; break;
      case '>': r = a > b; break;
      case '=': r = a == b; break;
      case '!': r = a != b; break;
      // & and | are logical and give 0 or 1, while ^ combines bits: "6,3,&" gives 1, "6,3,^" gives
      // 2.
      case '&': r = a != 0 && b != 0; break;
      case '|': r = a != 0 || b != 0; break;
      case '^': r = a & b; break;
    }
    stack[depth - 1] = r;
  }
  return finish(bottom(), okValue);
}

}  // namespace orvik
