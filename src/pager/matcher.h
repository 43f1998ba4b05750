// What Find, F3 and Shift+F3, search as you type, the line filter and the
// highlight of matches ask of a text to look for. A Matcher is made once from
// the text, the case mode, the character set and whether the text is
// searched as it shows (its escapes and overstrike left out); each kind of
// matcher answers the first match in a block of bytes and marks every match
// in a row as shown, and the searches of lines and of text as it shows are
// built on those two, the same for every kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pager/pager.h"

class Matcher {
 public:
  virtual ~Matcher() = default;

  // The text as it is compared: lower-cased unless case-sensitive.
  const std::string& text() const { return text_; }
  // 1 compares as the text stands, 0 folds case.
  int case_sensitive() const { return case_sensitive_; }
  bool utf8() const { return utf8_; }
  // The most bytes of the file a match takes, at least 1: blocks searched
  // one after the other overlap by one byte less.
  std::size_t most_bytes() const { return most_; }

  // ---- What each kind of matcher answers.

  // Gives the offset of the first match that starts at most at `last_start`
  // and lies wholly in block[0..n), its bytes in *taken; n when none.
  virtual std::size_t first_in_block(const std::uint8_t* block, std::size_t n, std::size_t last_start,
                                     std::size_t* taken) const = 0;
  // Marks in `marked` (one flag a position) the positions of a row, as it
  // shows, that a match covers; a wide character's two positions go together.
  // `line_start`: the row's first position is its line's first.
  virtual void mark_row(const std::vector<Position>& positions, std::vector<bool>* marked,
                        bool line_start) const = 0;
  // Gives the offset in data[from..n) of the first match that starts at most
  // at `last_start`, or n, the bytes before `from` the match's context (a
  // line's start, a word's boundary); its bytes in *taken.
  virtual std::size_t first_from(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t last_start,
                                 std::size_t* taken) const;
  // The positions left of a row's first that a match shown on the row may begin at.
  virtual std::size_t row_reach() const { return 4 * text_.size(); }
  // Whether it matches a pattern, whose matches follow one another: the
  // next is looked for after the end of one, not from its second character.
  virtual bool is_pattern() const { return false; }
  // The matcher whose lines without a match this one matches, or null.
  virtual const Matcher* inverse_of() const { return nullptr; }

  // ---- Built on those.

  // Whether block[0..n) is searched as it shows: the escapes are shown and
  // an ESC or a backspace is in it.
  bool searches_as_shown(const std::uint8_t* block, std::size_t n) const;
  // Gives the offset of the first match in block[0..n), starting at most at
  // `last_start`, in the text that each line of the block shows, or n when
  // none; *taken receives the bytes of the block it spans and `matched`
  // (unless null) the shown bytes it matched.
  std::size_t first_shown(const std::uint8_t* block, std::size_t n, std::size_t last_start, std::size_t* taken,
                          std::string* matched) const;
  // The same search for the last such match.
  std::size_t last_shown(const std::uint8_t* block, std::size_t n, std::size_t last_start, std::size_t* taken) const;
  // Gives the offset of the first match that starts in data[from..limit)
  // and lies within one line of data[0..n), its line feed included, or n;
  // when `shown`, the lines are searched as they show from data[from] on.
  // *taken receives its bytes, *matched (unless null) what it matched.
  std::size_t first_in_lines(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t limit, bool shown,
                             std::size_t* taken, std::string* matched) const;
  // The same for the last such match, or n.
  std::size_t last_in_lines(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t limit, bool shown,
                            std::size_t* taken) const;

 protected:
  Matcher(std::string text, int case_sensitive, bool utf8, bool through_escapes, std::size_t most)
      : text_(std::move(text)), case_sensitive_(case_sensitive), utf8_(utf8), through_escapes_(through_escapes),
        most_(most) {}

 private:
  // first_shown, or when `last` the same walk on to the last match.
  std::size_t shown_match(const std::uint8_t* block, std::size_t n, std::size_t last_start, bool last,
                          std::size_t* taken, std::string* matched) const;

  std::string text_;
  int case_sensitive_;
  bool utf8_;
  bool through_escapes_;
  std::size_t most_;
};

// A matcher is shared by the scan that made it and the threads reading ahead for it.
using MatcherRef = std::shared_ptr<const Matcher>;

// A matcher of `text`, as typed, in which '?' stands for any one byte (any
// one character in UTF-8 text); case_sensitive 0 folds A..Z (and, in UTF-8
// text, case beyond ASCII); `through_escapes` searches text with escapes as
// it shows (false under --plain).
MatcherRef make_text_matcher(const std::string& text, int case_sensitive, bool utf8, bool through_escapes);
// A matcher of `pattern`, a regular expression in RE2's syntax; a match lies
// within one line, and ^ and $ match at each line's start and end.
// case_sensitive 0 folds case (in the PC's character set A..Z only). Gives
// null, with the engine's reason in *error, when the pattern is not one.
MatcherRef make_regex_matcher(const std::string& pattern, int case_sensitive, bool utf8, bool through_escapes,
                              std::string* error);
// A matcher that matches nothing.
MatcherRef make_no_matcher();
// A matcher whose matches are the lines that hold no match of `inner` (each
// a whole line, its line feed left out); every line when `inner` is null.
// It looks at whole lines: the data it is given ends at a line's end.
MatcherRef make_inverse_matcher(MatcherRef inner, bool utf8);

// ---- The text as it shows.

// Whether block[0..n) holds an ESC or a backspace: text whose escape
// sequences or overstrike a search must look through.
bool has_escapes(const std::uint8_t* block, std::size_t n);
// Whether block[0..n) shows as its bytes: no ESC in it begins an escape
// sequence and no backspace overstrikes (one whose showing depends on bytes
// past the block counts as one that does).
bool shows_as_bytes(const std::uint8_t* block, std::size_t n, bool utf8);
// Gives the bytes that the character shown at data[0] (n bytes there) takes,
// with what overstrikes it when `shown`: a search for the match after one
// that starts there goes on after them, never from inside the character
// (where a part of it would show as a character of its own).
std::size_t shown_character_bytes(const std::uint8_t* data, std::size_t n, bool utf8, bool shown);
