// The field reader and the text scanners of the interpreter.
#include <cstring>

#include "core/core.h"
#include "script/engine_internal.h"
#include "script/script.h"

namespace orvik {

int ReadField(const std::uint8_t* buffer, std::int32_t size, std::int32_t* position, char* out,
              const char* delimiters) {
  // Which bytes end the field, as 1-based indices into the list (first wins).
  int index[256] = {};
  const std::size_t count = std::strlen(delimiters);
  for (std::size_t i = count; i-- > 0;) index[static_cast<unsigned char>(delimiters[i])] = static_cast<int>(i) + 1;
  index[0] = 0;  // NUL never ends a field
  const bool quoteIsDelimiter = index[static_cast<unsigned char>('"')] != 0;

  std::int32_t pos = *position < 0 ? size : *position;
  int n = 0;
  constexpr int kLimit = kScriptFieldSize - 1;
  auto finish = [&](int result) {
    out[n] = '\0';
    *position = pos;
    return result;
  };
  while (pos < size) {
    const unsigned char c = buffer[pos];
    if (IsScriptLead(c)) {
      if (n + 2 > kLimit) return finish(-1);
      out[n++] = static_cast<char>(c);
      if (pos + 1 < size) out[n++] = static_cast<char>(buffer[pos + 1]);
      pos += 2;
      continue;
    }
    if (index[c] != 0) {
      ++pos;
      return finish(index[c]);
    }
    if (c == '"' && !quoteIsDelimiter) {
      // A quoted part travels whole, delimiters inside it included.
      if (n + 1 > kLimit) return finish(-1);
      out[n++] = '"';
      ++pos;
      while (pos < size) {
        if (n + 1 > kLimit) return finish(-1);
        const unsigned char q = buffer[pos++];
        out[n++] = static_cast<char>(q);
        if (q == '"') break;
      }
      continue;
    }
    if (n + 1 > kLimit) return finish(-1);
    out[n++] = static_cast<char>(c);
    ++pos;
  }
  if (pos > size) pos = size;
  return finish(-1);
}

void SkipBlock(const std::uint8_t* buffer, std::int32_t* pos, int count, SkipKind kind) {
  std::int32_t p = *pos;
  while (p < kScriptBufferSize) {
    const unsigned char c = buffer[p];
    if (c == '\0') break;
    if (IsScriptLead(c)) {
      p += 2;
      continue;
    }
    ++p;
    if (c == '{') {
      ++count;
    } else if (c == '}') {
      --count;
      // What follows a closing brace up to its ";" belongs to it, as when the
      // brace is run; the line end closes it too, so that a brace written
      // without ";" cannot swallow the lines after it.
      while (p < kScriptBufferSize && buffer[p] != ';' && buffer[p] != '\r' && buffer[p] != '\n' &&
             buffer[p] != '\0') {
        p += IsScriptLead(buffer[p]) ? 2 : 1;
      }
      if (p < kScriptBufferSize && buffer[p] != '\0') ++p;
      if (kind == SkipKind::kLoop && count < 0) {
        ReportErrorF("loop()ネストの整合性エラー");
        *pos = p;
        return;
      }
      if (count < 1) {
        *pos = p;
        return;
      }
    }
  }
  // The end of the text came first; the thread idles there.
  if (kind == SkipKind::kIf) {
    ReportErrorF("構文エラー:if文で文章の終了まで検索してしまいました");
  } else {
    ReportErrorF("loop()ネストの整合性エラー");
  }
  *pos = p > kScriptBufferSize ? kScriptBufferSize : p;
}

void SkipRestOfLine(const std::uint8_t* buffer, std::int32_t* pos) {
  std::int32_t p = *pos;
  while (p < kScriptBufferSize && buffer[p] != '\r' && buffer[p] != '\n' && buffer[p] != '\0') ++p;
  if (p < kScriptBufferSize && (buffer[p] == '\r' || buffer[p] == '\n')) ++p;
  *pos = p;
}

std::string RestOfLine(const std::uint8_t* buffer, std::int32_t pos) {
  std::string s;
  for (std::int32_t p = pos; p >= 0 && p < kScriptBufferSize && s.size() < 256; ++p) {
    const char c = static_cast<char>(buffer[p]);
    if (c == '\r' || c == '\n' || c == '\0') break;
    s.push_back(c);
  }
  return s;
}

void CopyTextField(char* dst, std::size_t size, std::string_view src) {
  std::size_t n = 0;
  while (n < src.size()) {
    const std::size_t step = IsScriptLead(static_cast<unsigned char>(src[n])) ? 2 : 1;
    if (n + step > size - 1 || n + step > src.size()) break;
    n += step;
  }
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, size - n);
}

}  // namespace orvik
