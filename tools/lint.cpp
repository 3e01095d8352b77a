// The scenario checker. Each body is walked the way the interpreter walks it
// (the same field reader, the same line kinds, the same command shapes), but
// nothing runs: every line is looked at once, in order, and what the engine
// would report, or silently get wrong, becomes a finding at its line.
#include "tools/lint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "core/core.h"
#include "platform/encoding.h"
#include "script/script.h"

namespace orvik::tool {
namespace {

constexpr std::string_view kLineEnds = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsRegisterStart(char c) { return c == '_' || c == '@' || c == ':'; }

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// Shift-JIS text for a message, in UTF-8.
std::string Shown(const std::string& sjis) { return SjisToUtf8(sjis); }

std::string Quoted(const std::string& sjis) { return "\"" + Shown(sjis) + "\""; }

bool HasLineEnd(std::string_view s) { return s.find_first_of(kLineEnds) != std::string_view::npos; }

// A decimal number as the interpreter's command reader takes it: blanks,
// an optional sign, digits, blanks.
bool ParseWholeNumber(std::string_view text, std::int64_t* value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    if (v < 10000000000LL) v = v * 10 + (t[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// How atoi reads a text: leading blanks, a sign, the digits; whether
// anything else follows the digits, and whether there were digits at all.
struct AtoiRead {
  std::int64_t value = 0;
  bool digits = false;
  bool rest = false;
};
AtoiRead ReadAtoi(std::string_view text) {
  AtoiRead r;
  std::size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    r.digits = true;
    if (r.value < 10000000000LL) r.value = r.value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) r.value = -r.value;
  r.rest = i < text.size();
  return r;
}

// ---- Registers --------------------------------------------------------------------

enum class RegKind { kUnknown = -1, kInt = 0, kChar = 1 };

// A register element as written: its base name and its index text.
struct Element {
  std::string base;
  std::string index;   // blanks dropped; empty without brackets
  bool brackets = false;
  bool closed = true;  // the "[" has its "]"
};

Element SplitElement(const std::string& name) {
  Element e;
  const std::size_t open = name.find('[');
  if (open == std::string::npos) {
    e.base = name;
    return e;
  }
  e.base = name.substr(0, open);
  e.brackets = true;
  int depth = 0;
  std::size_t i = open;
  for (; i < name.size(); ++i) {
    if (name[i] == '[') {
      if (depth++ == 0) continue;
    } else if (name[i] == ']') {
      if (--depth == 0) break;
    }
    if (!IsBlank(name[i])) e.index.push_back(name[i]);
  }
  e.closed = depth == 0 && i < name.size();
  return e;
}

const SystemRegisterShape* FindSystemRegister(const std::string& name) {
  const std::string lower = SjisLower(name);
  for (const SystemRegisterShape& s : SystemRegisterShapes()) {
    std::string n = SjisLower(s.name);
    const bool digitForm = n.size() > 2 && n.compare(n.size() - 2, 2, "%d") == 0;
    if (!digitForm) {
      if (n == lower) return &s;
      continue;
    }
    n.resize(n.size() - 2);
    if (lower.size() == n.size() + 1 && lower.compare(0, n.size(), n) == 0 && lower.back() >= '0' &&
        lower.back() <= '9')
      return &s;
  }
  return nullptr;
}

// ---- What a script holds, gathered for the checks across files -----------------

struct Place {
  const LintScript* script = nullptr;
  int line = 0;
};

struct RegisterUse {
  std::string name;     // the base name as written
  RegKind wanted;       // what the use needs
  bool write;
  Place at;
};

struct LabelRef {
  std::string label;
  std::string file;  // "" for the file itself
  bool threadStart = false;
  Place at;
};

enum class AssetKind { kImage, kSound, kStreamSound, kMovie };
struct AssetRef {
  AssetKind kind;
  std::string name;
  Place at;
};

struct Gathered {
  std::map<std::string, std::vector<std::pair<RegKind, Place>>> created;  // lower-cased name
  std::vector<RegisterUse> uses;
  std::vector<LabelRef> labelRefs;
  std::vector<AssetRef> assets;
  std::map<std::int64_t, std::vector<Place>> messageNumbers;
  bool windowSetUp = false;  // some line runs command 111
  Place firstMessage;
};

// ---- The walk over one body -------------------------------------------------------

class Scanner {
 public:
  Scanner(const LintScript& script, const LintOptions& options, Gathered* gathered, std::vector<Finding>* findings)
      : script_(script), options_(options), g_(*gathered), findings_(*findings) {
    buffer_.assign(script.body.begin(), script.body.end());
    size_ = static_cast<std::int32_t>(buffer_.size());
    buffer_.resize(buffer_.size() + 16, 0);  // the NUL the engine's buffer has after a body
    lineStarts_.push_back(0);
    for (std::int32_t i = 0; i < size_; ++i) {
      const char c = static_cast<char>(buffer_[i]);
      if (c == '\n' || (c == '\r' && (i + 1 >= size_ || buffer_[i + 1] != '\n'))) lineStarts_.push_back(i + 1);
    }
    for (const ScriptLabel& l : script.labels) labels_.insert(l.name);
  }

  void Run();

 private:
  int LineOf(std::int32_t pos) const {
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
    return static_cast<int>(it - lineStarts_.begin());
  }
  Place At(std::int32_t pos) const { return Place{&script_, LineOf(pos)}; }
  void Add(Severity severity, std::int32_t pos, const std::string& message) {
    findings_.push_back(Finding{script_.shown, LineOf(pos), 0, severity, message});
  }
  void Error(std::int32_t pos, const std::string& m) { Add(Severity::kError, pos, m); }
  void Warn(std::int32_t pos, const std::string& m) { Add(Severity::kWarning, pos, m); }

  int Read(std::int32_t* pos, char* field, const char* delimiters) const {
    return ReadField(buffer_.data(), size_, pos, field, delimiters);
  }
  void SkipLine(std::int32_t* pos) const {
    while (*pos < size_ && buffer_[*pos] != '\r' && buffer_[*pos] != '\n' && buffer_[*pos] != '\0') ++*pos;
  }
  std::string RestOfLine(std::int32_t pos) const {
    std::string s;
    while (pos < size_ && buffer_[pos] != '\r' && buffer_[pos] != '\n' && buffer_[pos] != '\0') s.push_back(buffer_[pos++]);
    return s;
  }

  // Braces in text are counted when a block around them is skipped.
  void TextBraces(std::int32_t pos, std::string_view text, const char* where) {
    if (blocks_.empty()) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (IsSjisLead(c)) {
        ++i;
        continue;
      }
      if (c == '{' || c == '}') {
        Warn(pos, std::string("a brace in ") + where +
                      " counts when its block is skipped and breaks the block structure; write a full-width brace");
        return;
      }
    }
  }

  void LabelLine(std::int32_t& pos);
  void AssignmentLine(std::int32_t& pos, std::int32_t linePos);
  void NameLine(std::int32_t& pos, std::int32_t linePos);
  void MessageLine(std::int32_t& pos, std::int32_t linePos);
  void CommandLine(std::int32_t& pos, std::int32_t linePos);
  void OpenBlock(std::int32_t pos);
  void CloseBlock(std::int32_t& pos);
  void Condition(const CommandShape& shape, std::int32_t& pos, std::int32_t linePos);
  void ExpectBlock(const CommandShape& shape, std::int32_t pos, std::int32_t linePos);
  void Argument(const CommandShape& shape, std::size_t index, const std::string& raw,
                const std::vector<std::string>& all, std::int32_t linePos);

  // Operand checks.
  void IntRead(const std::string& raw, std::int32_t linePos, const std::string& what, const ArgShape* shape,
               bool centre);
  void RegisterRead(const std::string& name, RegKind wanted, std::int32_t linePos, int depth = 0);
  void RegisterWrite(const std::string& name, RegKind wanted, std::int32_t linePos, const std::string& what);
  // The value of a text argument when it is a constant; false when it comes
  // from a register (checked as a read) or is NULL.
  bool TextValue(const std::string& raw, std::int32_t linePos, const std::string& what, std::string* value,
                 bool* isNull);
  void Expression(const std::string& text, std::int32_t linePos, const std::string& what);
  void MessageText(const std::string& text, std::int32_t linePos);
  void Asset(AssetKind kind, const std::string& name, std::int32_t linePos) {
    g_.assets.push_back(AssetRef{kind, name, At(linePos)});
  }

  const LintScript& script_;
  const LintOptions& options_;
  Gathered& g_;
  std::vector<Finding>& findings_;
  std::vector<std::uint8_t> buffer_;
  std::int32_t size_ = 0;
  std::vector<std::int32_t> lineStarts_;
  std::set<std::string> labels_;
  std::set<std::string> definedLabels_;

  enum class BlockKind { kPlain, kIf, kLoop };
  struct Block {
    BlockKind kind;
    std::int32_t pos;
  };
  std::vector<Block> blocks_;
  BlockKind nextBlock_ = BlockKind::kPlain;  // what the next "{" opens
  bool ended_ = false;                       // a "%" was passed
};

void Scanner::Run() {
  std::int32_t pos = 0;
  while (pos < size_) {
    const std::int32_t linePos = pos;
    const char c = static_cast<char>(buffer_[pos]);
    // Only blanks and comments may stand between a condition and its block.
    if (c != '{' && c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '/' && c != ';') {
      nextBlock_ = BlockKind::kPlain;
    }
    switch (c) {
      case '\0':
        Error(pos, "a NUL byte: the engine stops reading the script here");
        pos = size_;
        break;
      case '\t':
      case '\n':
      case '\r':
      case ' ':
        ++pos;
        break;
      case '/':
      case ';': {
        char field[kScriptFieldSize];
        ++pos;
        Read(&pos, field, "\r\n");
        TextBraces(linePos, field, "a comment");
        break;
      }
      case '$':
        LabelLine(pos);
        break;
      case '%':
        ended_ = true;
        ++pos;
        break;
      case ':':
      case '@':
      case '_':
        AssignmentLine(pos, linePos);
        break;
      case '\\':
        ++pos;
        break;
      case '{':
        OpenBlock(pos);
        ++pos;
        break;
      case '}':
        CloseBlock(pos);
        break;
      case '~': {
        char field[kScriptFieldSize];
        ++pos;
        Read(&pos, field, "\r\n");
        TextBraces(linePos, field, "a history note");
        break;
      }
      case '#':
      case '!':
        NameLine(pos, linePos);
        break;
      case '&':
        MessageLine(pos, linePos);
        break;
      default:
        CommandLine(pos, linePos);
        break;
    }
  }
  for (const Block& b : blocks_) Error(b.pos, "this block is not closed before the end of the file");
}

void Scanner::LabelLine(std::int32_t& pos) {
  const std::int32_t linePos = pos;
  char field[kScriptFieldSize];
  ++pos;
  Read(&pos, field, "\r\n");
  const std::string name = field;
  TextBraces(linePos, name, "a label");
  if (!name.empty() && !definedLabels_.insert(name).second) {
    Error(linePos, "label $" + Shown(name) + " is defined twice");
  }
  if (name.empty()) {
    Error(linePos, "a label without a name");
  } else if (name.size() > static_cast<std::size_t>(kLabelNameBytes)) {
    Error(linePos, "the label name has " + std::to_string(name.size()) + " bytes; at most 31 fit");
  } else if (Trim(name) != name) {
    Warn(linePos, "the label " + Quoted(name) + " ends or starts with blanks, which are part of its name");
  }
}

void Scanner::AssignmentLine(std::int32_t& pos, std::int32_t linePos) {
  const std::string line = RestOfLine(pos);
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) {
    Error(linePos, "an assignment without \"=\": the engine reads on to the next \"=\" in the script");
    SkipLine(&pos);
    return;
  }
  const std::string name = line.substr(0, eq);
  const std::string expression = line.substr(eq + 1);
  pos += static_cast<std::int32_t>(line.size());
  if (name != Trim(name)) {
    Error(linePos, "blanks around the register name " + Quoted(Trim(name)) + " are part of the name");
  }
  RegisterWrite(name, RegKind::kInt, linePos, "the assignment");
  Expression(expression, linePos, "the assignment");
}

void Scanner::NameLine(std::int32_t& pos, std::int32_t linePos) {
  char field[kScriptFieldSize];
  ++pos;
  const int ended = Read(&pos, field, "\r\n=>");
  const std::string speaker = field;
  TextBraces(linePos, speaker, "a name line");
  if (ended < 0) {
    Error(linePos, "the name line is too long");
    return;
  }
  if (ended == 1 || ended == 2) --pos;  // the line end is the next byte
  if (ended == 4) {
    const std::string rest = RestOfLine(pos);
    if (!Trim(rest).empty()) {
      Warn(linePos, "after \">\" the rest of the name line is read as a line of its own: " + Quoted(rest));
    }
    return;
  }
  if (ended != 3) return;
  const int voiceEnd = Read(&pos, field, "\r\n,");
  const std::string voice = field;
  if (voiceEnd == 1 || voiceEnd == 2) --pos;
  std::string value;
  bool isNull = false;
  if (TextValue(voice, linePos, "the voice", &value, &isNull) && !value.empty()) {
    if (value.size() > 63) Error(linePos, "the voice name has " + std::to_string(value.size()) + " bytes; at most 63 fit");
    Asset(AssetKind::kSound, value, linePos);
  } else if (Trim(voice).empty()) {
    Warn(linePos, "\"=\" without a voice name");
  }
  int last = voiceEnd, targets = 0;
  while (last == 3) {
    last = Read(&pos, field, "\r\n,");
    if (last == 1 || last == 2) --pos;
    if (++targets > 5) {
      Warn(linePos, "more than five lip-sync layers: the rest of the line is read as a line of its own");
      break;
    }
    IntRead(field, linePos, "lip-sync layer " + std::to_string(targets), nullptr, false);
    std::int64_t n = 0;
    if (ParseWholeNumber(field, &n) && (n < 0 || n >= kLipSyncSlotCount)) {
      Error(linePos, "lip-sync layer " + std::to_string(n) + " is outside 0 to 29");
    }
  }
}

void Scanner::MessageLine(std::int32_t& pos, std::int32_t linePos) {
  char field[kScriptFieldSize];
  ++pos;
  std::int32_t numberAt = pos;
  const int numberEnd = Read(&pos, field, "\"'");
  const std::string number = field;
  if (numberEnd < 0 || HasLineEnd(number)) {
    Error(linePos, "the message text must follow its line number in \" or ' on the same line");
    pos = numberAt;
    SkipLine(&pos);
    return;
  }
  std::int64_t n = 0;
  if (!ParseWholeNumber(number, &n)) {
    Error(linePos, "the message line number " + Quoted(number) + " is not a number");
  } else if (n < 0 || n >= kReadMarkLines) {
    Error(linePos, "the message line number " + std::to_string(n) + " is outside 0 to 99999");
  } else if (options_.crossFile) {
    g_.messageNumbers[n].push_back(At(linePos));
  }
  const std::int32_t textAt = pos;
  const int textEnd = Read(&pos, field, "\"'");
  const std::string text = field;
  if (textEnd < 0 || HasLineEnd(text)) {
    Error(linePos, "the message text is not closed with \" or ' on its line; the engine reads on into the next lines");
    pos = textAt;
    SkipLine(&pos);
    return;
  }
  const std::string rest = Trim(RestOfLine(pos));
  if (!rest.empty() && rest[0] != ';' && rest[0] != '/') {
    Error(linePos, "text after the message's closing quote (a ' ends a message as \" does): " + Quoted(rest));
    SkipLine(&pos);
  }
  if (g_.firstMessage.script == nullptr) g_.firstMessage = At(linePos);
  TextBraces(linePos, text, "a message");
  if (text.size() > static_cast<std::size_t>(kShownTextBytes)) {
    Error(linePos, "the message has " + std::to_string(text.size()) + " bytes; the message window holds " +
                       std::to_string(kShownTextBytes));
  } else if (text.size() > static_cast<std::size_t>(kMessageTextBytes)) {
    Warn(linePos, "the message has " + std::to_string(text.size()) + " bytes; saved games and command 153 keep " +
                      std::to_string(kMessageTextBytes));
  }
  MessageText(text, linePos);
}

// Inline sequences and variables of a message, as the layout reads them.
void Scanner::MessageText(const std::string& text, std::int32_t linePos) {
  constexpr std::size_t kSequenceBytes = 128, kVariableBytes = 64;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c)) {
      i += 2;
      continue;
    }
    if (c == '(' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      std::size_t close = std::string::npos;
      for (std::size_t q = i + 1; q < text.size() && q - i - 1 < kSequenceBytes; ++q) {
        if (text[q] == ')') {
          close = q;
          break;
        }
        if (IsSjisLead(static_cast<unsigned char>(text[q]))) ++q;
      }
      if (close != std::string::npos) {
        const std::string content = text.substr(i + 1, close - i - 1);
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(content[0])));
        if (std::string_view("CSFERY").find(letter) == std::string_view::npos) {
          Warn(linePos, "the sequence (" + Shown(content) + ") is unknown and is dropped from the message");
        } else if (letter != 'E' && letter != 'R' && (content.size() < 2 || content[1] != ',')) {
          Warn(linePos, "the sequence (" + Shown(content) + ") needs a comma after its letter");
        } else if (letter == 'C' || letter == 'S' || letter == 'F') {
          std::size_t start = 2;
          for (int k = 0; k < 3 && start <= content.size(); ++k) {
            std::size_t comma = content.find(',', start);
            const std::string v = content.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!v.empty()) IntRead(v, linePos, "the sequence (" + Shown(content) + ")", nullptr, false);
            std::int64_t value = 0;
            if (letter == 'F' && k == 0 && ParseWholeNumber(v, &value) && options_.settingLimits &&
                (value < 0 || value > options_.limits.maxFont / 2 - 1)) {
              Error(linePos, "font " + std::to_string(value) + " of the sequence is outside 0 to " +
                                 std::to_string(options_.limits.maxFont / 2 - 1));
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
        }
        i = close + 1;
        continue;
      }
    }
    if (IsRegisterStart(static_cast<char>(c))) {
      std::size_t q = i;
      while (q < text.size() && text[q] != '(' && !IsSjisLead(static_cast<unsigned char>(text[q])) &&
             q - i < kVariableBytes)
        ++q;
      const std::string name = text.substr(i, q - i);
      RegisterRead(name, RegKind::kUnknown, linePos);
      i = q;
      continue;
    }
    if (c == '<') {
      const std::size_t close = text.find('>', i);
      i = close == std::string::npos ? text.size() : close + 1;
      continue;
    }
    ++i;
  }
}

void Scanner::OpenBlock(std::int32_t pos) {
  if (blocks_.size() >= static_cast<std::size_t>(kNestLevels)) {
    Error(pos, "a seventeenth block inside blocks: at most 16 nest");
  }
  blocks_.push_back(Block{nextBlock_, pos});
  nextBlock_ = BlockKind::kPlain;
}

void Scanner::CloseBlock(std::int32_t& pos) {
  const std::int32_t linePos = pos;
  char field[kScriptFieldSize];
  ++pos;
  const int ended = Read(&pos, field, ";\r\n");
  if (ended == 2 || ended == 3) --pos;
  if (blocks_.empty()) {
    Error(linePos, "a } without its {");
  } else {
    blocks_.pop_back();
  }
  const std::string rest = Trim(field);
  if (!rest.empty()) Warn(linePos, "text after } up to its ; is ignored: " + Quoted(rest));
}

void Scanner::CommandLine(std::int32_t& pos, std::int32_t linePos) {
  char field[kScriptFieldSize];
  const int ended = Read(&pos, field, "(\r{,");
  const std::string numberText = field;
  if (ended == 2 || ended < 0 || HasLineEnd(numberText)) {
    const std::string line = Trim(RestOfLine(linePos));
    Error(linePos, "not a line the engine knows: " + Quoted(line) +
                       " (a command is a number with its arguments in parentheses; the script stops here)");
    pos = linePos;
    SkipLine(&pos);
    return;
  }
  if (ended == 3) --pos;
  std::int64_t number = -1;
  const CommandShape* shape = nullptr;
  if (ParseWholeNumber(numberText, &number)) shape = FindCommandShape(static_cast<int>(number));
  if (shape == nullptr) {
    Error(linePos, Quoted(Trim(numberText)) + " is not a command number; the script stops here");
    pos = linePos;
    SkipLine(&pos);
    return;
  }
  if (!shape->built) {
    Warn(linePos, "command " + std::to_string(shape->number) + " (" + shape->name +
                      ") is not available in this build: the engine reports it and skips the line");
  }
  if (ended != 1) {
    Error(linePos, "the arguments of command " + std::to_string(shape->number) + " go in parentheses");
  }
  if (shape->number == 111) g_.windowSetUp = true;

  switch (shape->flow) {
    case CommandFlowKind::kBlockIf:
    case CommandFlowKind::kBlockLoop:
      if (ended == 1) Condition(*shape, pos, linePos);
      ExpectBlock(*shape, pos, linePos);
      return;
    case CommandFlowKind::kBlockElse: {
      const std::int32_t at = pos;
      const int e = Read(&pos, field, "{");
      const std::string between = Trim(field);
      if (e < 0) {
        Error(linePos, "else needs its block: a {");
        pos = at;
        SkipLine(&pos);
      } else {
        if (between.find_first_not_of(")\r\n\t ") != std::string::npos) {
          Error(linePos, "else reads up to its {: what lies between is skipped");
        }
        blocks_.push_back(Block{BlockKind::kIf, pos - 1});
        if (blocks_.size() > static_cast<std::size_t>(kNestLevels)) {
          Error(linePos, "a seventeenth block inside blocks: at most 16 nest");
        }
      }
      return;
    }
    default:
      break;
  }
  if (ended != 1) return;

  // The argument list, field by field as the handlers read it.
  std::vector<std::string> args;
  const std::int32_t listAt = pos;
  bool closed = false;
  for (;;) {
    const int e = Read(&pos, field, ",)");
    args.push_back(field);
    if (HasLineEnd(field)) {
      const bool quote = std::strchr(field, '"') != nullptr;
      Error(linePos, quote ? "a quote in the arguments is not closed on this line"
                           : "the argument list is not closed with ) on this line");
      pos = listAt;
      SkipLine(&pos);
      return;
    }
    if (e == 2) {
      closed = true;
      break;
    }
    if (e < 0) break;
  }
  if (!closed) {
    Error(linePos, "the argument list is not closed with )");
    return;
  }
  const int total = static_cast<int>(shape->args.size());
  if (total == 0 && args.size() == 1 && Trim(args[0]).empty()) args.clear();
  const int given = static_cast<int>(args.size());
  const std::string command = "command " + std::to_string(shape->number) + " (" + shape->name + ")";
  if (given < shape->RequiredArgs()) {
    std::string missing;
    for (int i = given; i < shape->RequiredArgs(); ++i) missing += std::string(i > given ? ", " : "") + shape->args[i].name;
    Error(linePos, command + " needs " + std::to_string(shape->RequiredArgs()) + " arguments, " +
                       std::to_string(given) + " given (missing: " + missing + ")");
  } else if (given > total && total == 0) {
    Warn(linePos, command + " takes no arguments; the " + std::to_string(given) + " given are skipped");
  } else if (given > total) {
    Error(linePos, command + " takes " + (total == shape->RequiredArgs() ? "" : "at most ") + std::to_string(total) +
                       (total == 1 ? " argument, " : " arguments, ") + std::to_string(given) +
                       " given (the rest would be read as a line of its own)");
  }
  for (std::size_t i = 0; i < args.size() && i < shape->args.size(); ++i) Argument(*shape, i, args[i], args, linePos);

  switch (shape->flow) {
    case CommandFlowKind::kLoopExit: {
      const bool inLoop = std::any_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.kind == BlockKind::kLoop; });
      if (!inLoop) Error(linePos, command + " is not inside a loop (123)");
      break;
    }
    default:
      break;
  }
}

void Scanner::Condition(const CommandShape& shape, std::int32_t& pos, std::int32_t linePos) {
  char field[kScriptFieldSize];
  const std::int32_t at = pos;
  const int e = Read(&pos, field, ")");
  const std::string command = "command " + std::to_string(shape.number) + " (" + shape.name + ")";
  if (e < 0 || HasLineEnd(field)) {
    Error(linePos, "the condition of " + command + " is not closed with ) on its line");
    pos = at;
    SkipLine(&pos);
    return;
  }
  if (Trim(field).empty()) {
    Error(linePos, command + " has no condition");
    return;
  }
  Expression(field, linePos, "the condition");
}

void Scanner::ExpectBlock(const CommandShape& shape, std::int32_t pos, std::int32_t linePos) {
  while (pos < size_ && (IsBlank(static_cast<char>(buffer_[pos])) || buffer_[pos] == '\r' || buffer_[pos] == '\n')) ++pos;
  if (pos >= size_ || buffer_[pos] != '{') {
    Error(linePos, "command " + std::to_string(shape.number) + " (" + shape.name +
                       ") needs a block: a { after its condition (a false condition skips to the end of the next block)");
    return;
  }
  nextBlock_ = shape.flow == CommandFlowKind::kBlockLoop ? BlockKind::kLoop : BlockKind::kIf;
}

// A postfix expression: operands and operators separated by commas.
void Scanner::Expression(const std::string& text, std::int32_t linePos, const std::string& what) {
  int depth = 0;
  std::size_t start = 0;
  int tokens = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (token.empty()) {
      if (comma != std::string::npos && comma + 1 < text.size())
        Warn(linePos, "an empty item ends " + what + " early: what follows it is not evaluated");
      break;
    }
    ++tokens;
    const char c = token[0];
    const bool op = std::string_view("+*/%<>=!&|^").find(c) != std::string_view::npos || (c == '-' && token.size() == 1);
    if (op) {
      if (depth < 2) {
        Error(linePos, "the operator " + Quoted(token) + " of " + what + " needs two values before it");
        return;
      }
      --depth;
    } else {
      IntRead(token, linePos, what, nullptr, false);
      ++depth;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (tokens == 0) {
    Warn(linePos, what + " is empty and gives 0");
  } else if (depth > 1) {
    Warn(linePos, what + " leaves " + std::to_string(depth) +
                      " values: its result is the first one (a comma or operator is missing?)");
  }
}

// An int operand: a number, TRUE, FALSE or an Int register element.
void Scanner::IntRead(const std::string& raw, std::int32_t linePos, const std::string& what, const ArgShape* shape,
                      bool centre) {
  const std::string t = Trim(raw);
  if (centre && t == "\\") return;
  if (t.empty()) {
    Warn(linePos, what + " is empty and reads as 0");
    return;
  }
  if (raw == "TRUE" || raw == "FALSE") return;
  if (IsRegisterStart(raw[0])) {
    RegisterRead(raw, RegKind::kInt, linePos);
    return;
  }
  if (IsRegisterStart(t[0])) {
    Error(linePos, "a blank before the register " + Quoted(t) + " in " + what + ": it reads as 0");
    return;
  }
  if (t[0] == '"') {
    Error(linePos, "a text where a number belongs: " + what + " is " + Shown(t) + ", which reads as 0");
    return;
  }
  const AtoiRead r = ReadAtoi(raw);
  if (!r.digits) {
    Error(linePos, what + " is " + Quoted(t) + ", not a number or an Int register; it reads as 0");
    return;
  }
  std::size_t k = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
  if (k < t.size()) {
    Error(linePos, what + " is " + Quoted(t) + "; only " + std::to_string(r.value) + " is read");
    return;
  }
  if (shape == nullptr || (shape->limit == ArgLimit::kNone && shape->low > shape->high)) return;
  if (shape->limit != ArgLimit::kNone && !options_.settingLimits) {
    // The high end depends on the game's settings, which are not known here.
    if (r.value < shape->low) {
      Error(linePos, what + " is " + std::to_string(r.value) + "; it must be " + std::to_string(shape->low) + " or more");
    }
    return;
  }
  const std::int64_t high = ArgHigh(*shape, options_.limits);
  if (r.value < shape->low || r.value > high) {
    Error(linePos, what + " is " + std::to_string(r.value) + "; it must lie between " + std::to_string(shape->low) +
                       " and " + std::to_string(high));
  }
}

void Scanner::RegisterRead(const std::string& name, RegKind wanted, std::int32_t linePos, int depth) {
  const Element e = SplitElement(name);
  if (!e.closed) {
    Error(linePos, "the index of " + Quoted(name) + " has no closing ]");
    return;
  }
  if (e.base.size() <= 1) {
    Error(linePos, Quoted(name) + " is not a register name");
    return;
  }
  if (e.base != Trim(e.base)) {
    Error(linePos, "blanks in the register name " + Quoted(e.base) + " are part of the name");
  }
  if (e.brackets && depth < 8) {
    std::int64_t index = 0;
    if (e.index.empty()) {
      Warn(linePos, "the index of " + Quoted(name) + " is empty and reads as 0");
    } else if (IsRegisterStart(e.index[0])) {
      RegisterRead(e.index, RegKind::kInt, linePos, depth + 1);
    } else if (ParseWholeNumber(e.index, &index) && (index < 0 || index >= kRegisterElementCount)) {
      Error(linePos, "the index " + std::to_string(index) + " of " + Quoted(e.base) + " is outside 0 to 99");
    }
  }
  if (e.base[0] == ':') {
    const SystemRegisterShape* s = FindSystemRegister(e.base);
    if (s == nullptr) {
      Error(linePos, Quoted(e.base) + " is not a system register");
    } else if (wanted == RegKind::kInt && s->isText) {
      Error(linePos, Quoted(e.base) + " is a text; a number is read here");
    } else if (wanted == RegKind::kChar && !s->isText) {
      Error(linePos, Quoted(e.base) + " is a number; a text is read here");
    }
    return;
  }
  if (options_.crossFile) g_.uses.push_back(RegisterUse{e.base, wanted, false, At(linePos)});
}

void Scanner::RegisterWrite(const std::string& name, RegKind wanted, std::int32_t linePos, const std::string& what) {
  const Element e = SplitElement(name);
  if (name.empty() || !IsRegisterStart(name[0])) {
    Error(linePos, what + " writes to " + Quoted(name) + ", which is not a register (names begin with _, @ or :)");
    return;
  }
  if (e.base[0] == ':') {
    const SystemRegisterShape* s = FindSystemRegister(e.base);
    if (s == nullptr) {
      Error(linePos, Quoted(e.base) + " is not a system register");
    } else if (!s->writable) {
      Error(linePos, Quoted(e.base) + " can be read, not written");
    } else if (wanted == RegKind::kInt && s->isText) {
      Error(linePos, Quoted(e.base) + " is a text; a number is written here");
    }
    return;
  }
  RegisterRead(name, RegKind::kUnknown, linePos);  // the index and the name's form
  if (options_.crossFile) {
    if (!g_.uses.empty() && g_.uses.back().name == e.base) g_.uses.pop_back();
    g_.uses.push_back(RegisterUse{e.base, wanted, true, At(linePos)});
  }
}

bool Scanner::TextValue(const std::string& raw, std::int32_t linePos, const std::string& what, std::string* value,
                        bool* isNull) {
  *isNull = false;
  if (raw == "NULL") {
    *isNull = true;
    return false;
  }
  if (!raw.empty() && IsSjisLead(static_cast<unsigned char>(raw[0]))) {
    *value = raw;
    return true;
  }
  if (!raw.empty() && raw[0] == '"') {
    if (raw.size() < 2 || raw.back() != '"') {
      Warn(linePos, what + " " + Shown(raw) + " does not end with its quote: its last character is dropped");
    }
    *value = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string();
    return true;
  }
  if (!raw.empty() && IsRegisterStart(raw[0])) {
    const std::string lower = SjisLower(raw);
    if (lower == ":nameprefix" || lower == ":namesuffix") return false;
    if (raw[0] == ':') {
      Error(linePos, Quoted(raw) + " is not a text system register (only :NamePrefix and :NameSuffix are)");
      return false;
    }
    RegisterRead(raw, RegKind::kChar, linePos);
    return false;
  }
  const std::string t = Trim(raw);
  if (!t.empty() && t[0] == '"') {
    Warn(linePos, "a blank before the quote of " + what + ": the quotes become part of the text " + Quoted(raw));
  }
  *value = raw;
  return true;
}

void Scanner::Argument(const CommandShape& shape, std::size_t index, const std::string& raw,
                       const std::vector<std::string>& all, std::int32_t linePos) {
  const ArgShape& a = shape.args[index];
  const std::string what = "argument " + std::to_string(index + 1) + " (" + a.name + ") of command " +
                           std::to_string(shape.number);
  const auto intAt = [&](std::size_t i, std::int64_t* v) {
    return i < all.size() && ParseWholeNumber(all[i], v);
  };
  switch (a.kind) {
    case ArgKind::kInt:
    case ArgKind::kPlane:
      IntRead(raw, linePos, what, &a, false);
      return;
    case ArgKind::kCentre:
      IntRead(raw, linePos, what, &a, true);
      return;
    case ArgKind::kIntReg:
      if (Trim(raw).empty() || !IsRegisterStart(raw[0])) {
        Error(linePos, what + " is " + Quoted(raw) + "; it must name the Int register the command writes (like _result)");
        return;
      }
      RegisterWrite(raw, RegKind::kInt, linePos, what);
      return;
    case ArgKind::kNamedReg: {
      const RegKind wanted = a.role == ArgRole::kIntTarget ? RegKind::kInt : RegKind::kChar;
      if (!raw.empty() && (raw[0] == '_' || raw[0] == '@')) {
        Warn(linePos, what + " is the register " + Quoted(raw) + " without quotes: its value names the register "
                             "written; quote it (\"" + Shown(raw) + "\") to write it itself");
        RegisterRead(raw, RegKind::kChar, linePos);
        return;
      }
      std::string target;
      bool isNull = false;
      if (!TextValue(raw, linePos, what, &target, &isNull)) {
        if (isNull) Error(linePos, what + " is NULL; it must name a register");
        return;
      }
      if (target.empty() || !IsRegisterStart(target[0])) {
        Error(linePos, what + " names " + Quoted(target) + ", which is not a register (names begin with _, @ or :)");
        return;
      }
      RegisterWrite(target, wanted, linePos, what);
      return;
    }
    case ArgKind::kRawText:
      if (a.maxBytes > 0 && raw.size() > static_cast<std::size_t>(a.maxBytes)) {
        Error(linePos, what + " has " + std::to_string(raw.size()) + " bytes; at most " + std::to_string(a.maxBytes) +
                           " are kept");
      }
      return;
    case ArgKind::kAuto:
      if (!raw.empty() && IsRegisterStart(raw[0])) RegisterRead(raw, RegKind::kUnknown, linePos);
      return;
    case ArgKind::kCondition:
      return;
    case ArgKind::kText:
      break;
  }
  std::string value;
  bool isNull = false;
  if (!TextValue(raw, linePos, what, &value, &isNull)) return;
  TextBraces(linePos, value, "an argument");
  if (a.maxBytes > 0 && value.size() > static_cast<std::size_t>(a.maxBytes)) {
    Error(linePos, what + " has " + std::to_string(value.size()) + " bytes; at most " + std::to_string(a.maxBytes) +
                       " fit");
  }
  std::int64_t mode = 0;
  switch (a.role) {
    case ArgRole::kImage:
      if (value != "0") Asset(AssetKind::kImage, value, linePos);
      return;
    case ArgRole::kTransitionImage: {
      std::int64_t kind = -1;
      if (value != "0" && intAt(0, &kind) && (kind == 2 || kind == 15 || kind == 16)) {
        Asset(AssetKind::kImage, value, linePos);
      } else if ((value == "0" || value.empty()) && intAt(0, &kind) && (kind == 2 || kind == 15)) {
        Warn(linePos, "transition " + std::to_string(kind) + " wipes by a rule picture, and none is given");
      }
      return;
    }
    case ArgRole::kSound: {
      // Pause, stop and fade-out load nothing.
      if (intAt(1, &mode) && mode >= 2 && mode <= 4) return;
      std::int64_t stream = 0;
      const bool streamed = intAt(3, &stream) && stream != 0;
      Asset(streamed ? AssetKind::kStreamSound : AssetKind::kSound, value, linePos);
      return;
    }
    case ArgRole::kMovie:
      Asset(AssetKind::kMovie, value, linePos);
      return;
    case ArgRole::kLabel: {
      std::string file;
      bool fileNull = false;
      const bool fileKnown = index + 1 < all.size() && TextValue(all[index + 1], linePos, what, &file, &fileNull);
      if (!fileKnown && !fileNull) return;  // a file from a register
      if (fileNull || file == "0") file.clear();
      if (file.empty() && labels_.count(value) == 0) {
        Error(linePos, what + ": the label " + Quoted(value) + " is not in this file");
      } else if (!file.empty() && options_.crossFile) {
        g_.labelRefs.push_back(LabelRef{value, file, false, At(linePos)});
      }
      return;
    }
    case ArgRole::kScriptFile:
      if (value != "0" && value.size() > static_cast<std::size_t>(kHistoryFileNameBytes) &&
          value.size() <= static_cast<std::size_t>(kScriptFileNameBytes)) {
        Warn(linePos, "the script file name " + Quoted(value) + " has more than 19 characters: the message history "
                      "keeps only 19");
      }
      if (shape.flow == CommandFlowKind::kThreadStart && options_.crossFile) {
        g_.labelRefs.push_back(LabelRef{"", value, true, At(linePos)});
      }
      return;
    case ArgRole::kNewRegister: {
      if (value.empty() || (value[0] != '_' && value[0] != '@')) {
        Error(linePos, what + ": a register name begins with _ (local) or @ (global), not " + Quoted(value));
        return;
      }
      std::int64_t kind = -1;
      const bool kindKnown = intAt(index + 1, &kind);
      const std::size_t room = kind == 1 ? kCharRegisterNameBytes : kIntRegisterNameBytes;
      if (value.size() > room) {
        Error(linePos, "the register name " + Quoted(value) + " has " + std::to_string(value.size()) +
                           " bytes; at most " + std::to_string(room) + " fit");
      }
      if (value.find('[') != std::string::npos || value != Trim(value)) {
        Error(linePos, "the register name " + Quoted(value) + " holds blanks or brackets");
      }
      if (options_.crossFile) {
        const RegKind k = !kindKnown ? RegKind::kUnknown : kind == 1 ? RegKind::kChar : RegKind::kInt;
        g_.created[SjisLower(value)].push_back({k, At(linePos)});
      }
      return;
    }
    case ArgRole::kRegisterName:
      if (!value.empty() && value[0] != '_' && value[0] != '@' && value[0] != ':') {
        Error(linePos, what + ": " + Quoted(value) + " is not a register name");
      }
      return;
    case ArgRole::kLocalIntName:
      if (value.empty() || value[0] != '_') {
        Error(linePos, what + ": " + Quoted(value) + " must be a local Int register (beginning with _)");
        return;
      }
      if (options_.crossFile) g_.uses.push_back(RegisterUse{value, RegKind::kInt, true, At(linePos)});
      return;
    default:
      return;
  }
}

// ---- Across files ---------------------------------------------------------------

const LintScript* FindScript(const std::vector<LintScript>& scripts, const std::string& name) {
  for (const LintScript& s : scripts) {
    if (SjisEqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

std::string CloseLabel(const LintScript& script, const std::string& label) {
  for (const ScriptLabel& l : script.labels) {
    if (SjisEqualNoCase(Trim(l.name), Trim(label))) return l.name;
  }
  return {};
}

void AddAt(std::vector<Finding>* out, const Place& at, Severity s, const std::string& m) {
  out->push_back(Finding{at.script ? at.script->shown : std::string(), at.line, 0, s, m});
}

std::string Where(const Place& at) { return (at.script ? at.script->shown : std::string()) + ":" + std::to_string(at.line); }

void CheckAcrossFiles(const std::vector<LintScript>& scripts, const Gathered& g, const LintOptions& options,
                      std::vector<Finding>* out) {
  for (const LabelRef& r : g.labelRefs) {
    const LintScript* target = FindScript(scripts, r.file);
    if (target == nullptr) {
      const bool sure = options.assets != nullptr;
      AddAt(out, r.at, sure ? Severity::kError : Severity::kWarning,
            "the script file " + Quoted(r.file) + (sure ? " is not in the game" : " is not among the files checked"));
      continue;
    }
    if (r.threadStart) continue;
    if (std::none_of(target->labels.begin(), target->labels.end(), [&](const ScriptLabel& l) { return l.name == r.label; })) {
      std::string m = "the label " + Quoted(r.label) + " is not in " + Quoted(target->name);
      const std::string close = CloseLabel(*target, r.label);
      if (!close.empty()) m += " (labels compare exactly; there is " + Quoted(close) + ")";
      AddAt(out, r.at, Severity::kError, m);
    }
  }

  for (const RegisterUse& u : g.uses) {
    const auto it = g.created.find(SjisLower(u.name));
    if (it == g.created.end()) {
      AddAt(out, u.at, Severity::kWarning,
            "the register " + Quoted(u.name) + " is " + (u.write ? "written" : "read") +
                " but no line of the game creates it (command 50)");
      continue;
    }
    std::set<RegKind> kinds;
    for (const auto& made : it->second) kinds.insert(made.first);
    if (kinds.size() != 1 || *kinds.begin() == RegKind::kUnknown || u.wanted == RegKind::kUnknown) continue;
    const RegKind kind = *kinds.begin();
    if (kind != u.wanted) {
      AddAt(out, u.at, Severity::kError,
            Quoted(u.name) + " is " + (kind == RegKind::kInt ? "an Int" : "a Char") + " register (created at " +
                Where(it->second.front().second) + "); " + (u.wanted == RegKind::kInt ? "a number" : "a text") +
                " is " + (u.write ? "written" : "read") + " here");
    }
  }

  for (const auto& [number, places] : g.messageNumbers) {
    for (std::size_t i = 1; i < places.size(); ++i) {
      AddAt(out, places[i], Severity::kWarning,
            "message line number " + std::to_string(number) + " is also used at " + Where(places[0]) +
                "; the two lines share one read mark");
    }
  }

  if (options.assets != nullptr) {
    for (const AssetRef& a : g.assets) {
      std::string why, folder;
      switch (a.kind) {
        case AssetKind::kImage:
          why = options.assets->FindImage(a.name);
          folder = "CG";
          break;
        case AssetKind::kSound:
          why = options.assets->FindSound(a.name, false);
          folder = "WAVE";
          break;
        case AssetKind::kStreamSound:
          why = options.assets->FindSound(a.name, true);
          break;
        case AssetKind::kMovie:
          why = options.assets->FindMovie(a.name);
          folder = "movie";
          break;
      }
      if (!why.empty()) {
        AddAt(out, a.at, Severity::kError, why);
      } else if (!folder.empty()) {
        const std::string leaves = options.assets->LeavesFolder(folder, a.name);
        if (!leaves.empty()) AddAt(out, a.at, Severity::kWarning, leaves);
      }
    }
  }

  if (options.wholeGame) {
    if (FindScript(scripts, kPrimaryScript) == nullptr) {
      out->push_back(Finding{options.gameShown, 0, 0, Severity::kError,
                             std::string("the game has no ") + kPrimaryScript + ", the script the engine starts with"});
    }
    if (options.assets != nullptr) {
      const std::string why = options.assets->FindSound("loop", false);
      if (!why.empty()) {
        out->push_back(Finding{options.gameShown, 0, 0, Severity::kError,
                               "the game has no sound \"loop\", which the engine plays silently to keep the sound "
                               "output open (" + why + ")"});
      }
    }
    if (!g.windowSetUp && g.firstMessage.script != nullptr) {
      AddAt(out, g.firstMessage, Severity::kWarning,
            "no line of the game sets up the message window (command 111): no message text is drawn");
    }
  }
}

}  // namespace

bool SourceToScript(const std::string& source, bool utf8, const std::string& shown, LintScript* out,
                    std::vector<Finding>* findings) {
  std::string text = source;
  if (utf8 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string body;
  out->labels.clear();
  std::set<std::string> names;
  bool ok = true;
  std::size_t start = 0;
  int lineNo = 0;
  auto error = [&](int line, int column, const std::string& m) {
    findings->push_back(Finding{shown, line, column, Severity::kError, m});
    ok = false;
  };
  while (start < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) {
      error(lineNo, static_cast<int>(line.find('\0')) + 1, "a NUL byte (the interpreter would stop there)");
      line.resize(line.find('\0'));
    }
    if (utf8) {
      std::string sjis = Utf8ToSjis(line);
      if (std::count(sjis.begin(), sjis.end(), '?') != std::count(line.begin(), line.end(), '?')) {
        // Find each character that does not convert, with its column.
        int column = 0;
        for (std::size_t i = 0; i < line.size();) {
          ++column;
          const unsigned char c = static_cast<unsigned char>(line[i]);
          std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
          bool valid = n > 0 && i + n <= line.size();
          for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
          if (!valid) {
            error(lineNo, column, "a byte that is not UTF-8 (is the source Shift-JIS? then use --encoding cp932)");
            ++i;
            continue;
          }
          const std::string one = line.substr(i, n);
          if (n > 1 && Utf8ToSjis(one) == "?") {
            error(lineNo, column, "the character \"" + one + "\" cannot be written in Shift-JIS (CP932)");
          }
          i += n;
        }
      }
      line = sjis;
    }
    const std::size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string::npos && line[lead] == '$') {
      const std::string name = line.substr(lead + 1);
      const std::string shownName = utf8 ? SjisToUtf8(name) : name;
      if (name.empty()) {
        error(lineNo, 0, "label without a name");
      } else if (name.size() >= static_cast<std::size_t>(kScriptLabelNameSize)) {
        error(lineNo, 0, "label name has " + std::to_string(name.size()) + " bytes; at most 31 fit");
      } else if (!names.insert(name).second) {
        error(lineNo, 0, "label $" + shownName + " is defined twice");
      } else if (out->labels.size() >= static_cast<std::size_t>(kScriptLabelCount)) {
        error(lineNo, 0, "more than 100 labels in one script file");
      } else {
        out->labels.push_back({name, static_cast<std::int32_t>(body.size() + lead)});
      }
    }
    body.append(line).append("\r\n");
    if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
      error(lineNo, 0, "the script body passes 500000 bytes here; split the scenario into more files");
      return false;
    }
  }
  // The last byte seeds the scramble; at an odd offset it is left as it is.
  if (body.size() % 2 == 1) body.push_back('\n');
  if (body.size() > static_cast<std::size_t>(kScriptBodyCapacity)) {
    error(lineNo, 0, "the script body passes 500000 bytes");
    return false;
  }
  out->shown = shown;
  out->body = std::move(body);
  return ok;
}

std::vector<Finding> LintScripts(const std::vector<LintScript>& scripts, const LintOptions& options) {
  std::vector<Finding> findings;
  Gathered gathered;
  for (const LintScript& s : scripts) Scanner(s, options, &gathered, &findings).Run();
  CheckAcrossFiles(scripts, gathered, options, &findings);
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  // One finding per line and message is enough.
  findings.erase(std::unique(findings.begin(), findings.end(),
                             [](const Finding& a, const Finding& b) {
                               return a.file == b.file && a.line == b.line && a.message == b.message;
                             }),
                 findings.end());
  return findings;
}

int PrintFindings(const std::vector<Finding>& findings, std::FILE* to) {
  int errors = 0;
  for (const Finding& f : findings) {
    std::string where = f.file;
    if (f.line > 0) where.append(":").append(std::to_string(f.line));
    if (f.line > 0 && f.column > 0) where.append(":").append(std::to_string(f.column));
    const bool error = f.severity == Severity::kError;
    errors += error ? 1 : 0;
    std::fprintf(to, "%s: %s: %s\n", where.c_str(), error ? "error" : "warning", f.message.c_str());
  }
  return errors;
}

namespace {
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}
}  // namespace

std::string FindingsJson(const std::vector<Finding>& findings, int files) {
  int errors = 0, warnings = 0;
  std::string items;
  for (const Finding& f : findings) {
    const bool error = f.severity == Severity::kError;
    (error ? errors : warnings) += 1;
    if (!items.empty()) items += ",\n    ";
    items += "{\"file\": " + JsonString(f.file) + ", \"line\": " + std::to_string(f.line) +
             ", \"column\": " + std::to_string(f.column) + ", \"severity\": \"" + (error ? "error" : "warning") +
             "\", \"message\": " + JsonString(f.message) + "}";
  }
  return "{\n  \"files\": " + std::to_string(files) + ",\n  \"errors\": " + std::to_string(errors) +
         ",\n  \"warnings\": " + std::to_string(warnings) + ",\n  \"findings\": [" +
         (items.empty() ? std::string() : "\n    " + items + "\n  ") + "]\n}\n";
}

}  // namespace orvik::tool
