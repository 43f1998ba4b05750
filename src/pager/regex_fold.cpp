// A regular expression rewritten for text read as Latin-1 (the PC's
// character set, one character a byte), so that case folds for the ASCII
// letters alone: the engine's own folding would take Latin-1's letters too,
// which are other characters in the PC's set.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "pager/match_kernels.h"

namespace {

bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_letter(int c) { return is_upper(c) || is_lower(c); }
int other_case(int c) { return is_upper(c) ? c + ('a' - 'A') : c - ('a' - 'A'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character as an escape of its code, "\\x{2E}".
std::string hex_escape(int c) {
  constexpr const char* kDigits = "0123456789ABCDEF";
  return std::string{'\\', 'x', '{', kDigits[(c >> 4) & 15], kDigits[c & 15], '}'};
}

// A letter as a class of both its cases.
std::string both_cases(int c) { return std::string{'[', static_cast<char>(c), static_cast<char>(other_case(c)), ']'}; }

// The character that an escape at p[i] ("\x41", "\x{41}", "\t", "\]")
// stands for, -1 for a class of characters ("\d", "\pL"); *end is set after it.
int escaped_char(const std::string& p, std::size_t i, std::size_t* end) {
  *end = std::min(i + 2, p.size());
  if (i + 1 >= p.size()) return -1;
  const char c = p[i + 1];
  if (c == 'x') {
    int value = 0;
    std::size_t j = i + 2;
    if (j < p.size() && p[j] == '{') {
      for (++j; j < p.size() && p[j] != '}'; ++j) value = value * 16 + std::max(hex_value(p[j]), 0);
      *end = std::min(j + 1, p.size());
    } else {
      for (int k = 0; k < 2 && j < p.size() && hex_value(p[j]) >= 0; ++k, ++j) value = value * 16 + hex_value(p[j]);
      *end = j;
    }
    return value;
  }
  if (c == 'p' || c == 'P') {
    if (i + 2 < p.size() && p[i + 2] == '{') {
      const std::size_t close = p.find('}', i + 2);
      *end = close == std::string::npos ? p.size() : close + 1;
    } else {
      *end = std::min(i + 3, p.size());
    }
    return -1;
  }
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'a': return '\a';
    default: break;
  }
  if (is_letter(c) || (c >= '0' && c <= '9')) return -1;  // \d \w \b \z \1 ...: kept as they are
  return static_cast<unsigned char>(c);
}

// A character class from p[i] ('['), with the other case of every ASCII
// letter in it added when `fold`; *end is set after its ']'.
std::string folded_class(const std::string& p, std::size_t i, bool fold, std::size_t* end) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  std::string added;
  bool first = true;
  while (j < p.size() && (p[j] != ']' || first)) {
    first = false;
    if (p.compare(j, 2, "[:") == 0) {
      const std::size_t close = p.find(":]", j + 2);
      if (close != std::string::npos) {
        const std::string name = p.substr(j + 2, close - j - 2);
        if (name == "upper") added += "[:lower:]";
        if (name == "lower") added += "[:upper:]";
        j = close + 2;
        continue;
      }
    }
    // One character or a range of them.
    auto one = [&](std::size_t at, std::size_t* after) {
      if (p[at] == '\\') return escaped_char(p, at, after);
      *after = at + 1;
      return static_cast<int>(static_cast<unsigned char>(p[at]));
    };
    std::size_t after = j;
    const int lo = one(j, &after);
    int hi = lo;
    if (lo >= 0 && after + 1 < p.size() && p[after] == '-' && p[after + 1] != ']') {
      hi = one(after + 1, &after);
      if (hi < 0) hi = lo;
    }
    j = after;
    if (lo < 0) continue;
    for (const auto& [from, to] : {std::pair{'a', 'z'}, std::pair{'A', 'Z'}}) {
      const int a = std::max<int>(lo, from), b = std::min<int>(hi, to);
      if (a > b) continue;
      added += static_cast<char>(other_case(a));
      if (b > a) added += std::string{'-', static_cast<char>(other_case(b))};
    }
  }
  *end = std::min(j + 1, p.size());
  std::string out = p.substr(i, j - i);
  if (fold) out += added;
  if (j < p.size()) out += ']';
  return out;
}

}  // namespace

// The pattern rewritten so that, in text read as Latin-1, only the ASCII
// letters fold where case folds (the engine would fold Latin-1's letters
// too, which are other characters in the PC's set): each letter becomes a
// class of both its cases, and the flag i is taken out of the pattern.
std::string ascii_folded(const std::string& p, bool fold) {
  std::string out;
  std::vector<bool> groups;  // the folding outside each open group
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size() && p[i + 1] == 'Q') {
      const std::size_t close = p.find("\\E", i + 2);
      const std::size_t stop = close == std::string::npos ? p.size() : close;
      for (std::size_t k = i + 2; k < stop; ++k) {
        const int b = static_cast<unsigned char>(p[k]);
        if (fold && is_letter(b)) out += both_cases(b);
        else if (b < 0x80 && !std::isalnum(b)) out += hex_escape(b);
        else out += static_cast<char>(b);
      }
      i = close == std::string::npos ? p.size() : close + 2;
    } else if (c == '\\') {
      std::size_t end = i;
      const int value = escaped_char(p, i, &end);
      if (fold && is_letter(value)) out += both_cases(value);
      else out.append(p, i, end - i);
      i = end;
    } else if (c == '[') {
      std::size_t end = i;
      out += folded_class(p, i, fold, &end);
      i = end;
    } else if (c == '(' && i + 1 < p.size() && p[i + 1] == '?' && i + 2 < p.size() &&
               (is_letter(static_cast<unsigned char>(p[i + 2])) || p[i + 2] == '-') && p[i + 2] != 'P') {
      // Flags, for the rest of the group or for a group of their own.
      std::size_t j = i + 2;
      std::string on, off;
      bool negative = false, fold_here = fold;
      for (; j < p.size() && p[j] != ')' && p[j] != ':'; ++j) {
        if (p[j] == '-') negative = true;
        else if (p[j] == 'i') fold_here = !negative;
        else (negative ? off : on) += p[j];
      }
      const std::string flags = on + (off.empty() ? "" : "-" + off);
      if (j < p.size() && p[j] == ':') {
        groups.push_back(fold);
        out += "(?" + flags + ":";
      } else if (!flags.empty()) {
        out += "(?" + flags + ")";
      }
      fold = fold_here;
      i = std::min(j + 1, p.size());
    } else if (c == '(') {
      groups.push_back(fold);
      out += c;
      ++i;
    } else if (c == ')') {
      if (!groups.empty()) {
        fold = groups.back();
        groups.pop_back();
      }
      out += c;
      ++i;
    } else {
      const int b = static_cast<unsigned char>(c);
      if (fold && is_letter(b)) out += both_cases(b);
      else out += c;
      ++i;
    }
  }
  return out;
}

