// The command line: the PC's switches (-f, -g, -t<n>, -c<nn>, selected by
// their first letter), the long options of a pager, +N and +/text, '-' for
// standard input and '--' to end the options, after the default options of
// the KEL variable; and less's switches, which a less user types from habit.
// Every option is one row of the tables below, which also give the usage
// text of --help.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "app/app.h"
#include "core/state.h"
#include "platform/decompress.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr int kDefaultTabWidth = 8;

// How an argument is taken for a row's spelling.
enum class Match {
  exact,         // the whole argument
  first_letter,  // '-' and the letter, whatever follows (the PC's way: -fast is -f)
  prefix,        // the spelling, then a value (+/text, +N)
};

struct OptionRow {
  const char* spelling;
  Match match;
  // Applies the option with the text after the spelling; gives false when
  // the argument is not this option after all (then it is a file name).
  bool (*apply)(StartOptions& options, const char* rest);
  const char* usage;  // as --help shows it
  const char* what;
};

bool all_digits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

const OptionRow kOptions[] = {
    {"--help", Match::exact, [](StartOptions& o, const char*) { return o.help = true; },
     "--help", "show this summary and end"},
    {"--version", Match::exact, [](StartOptions& o, const char*) { return o.version = true; },
     "--version", "show the version and end"},
    {"-F", Match::exact, [](StartOptions& o, const char*) { return o.quit_if_one_screen = true; },
     "-F", "the same as --quit-if-one-screen"},
    {"--quit-if-one-screen", Match::exact, [](StartOptions& o, const char*) { return o.quit_if_one_screen = true; },
     "--quit-if-one-screen", "when the whole text fits the screen, print it and end"},
    {"--plain", Match::exact,
     [](StartOptions&, const char*) {
       viewer.plain = true;
       return true;
     },
     "--plain", "show every byte of the text as it is"},
    {"--wrap", Match::exact,
     [](StartOptions&, const char*) {
       viewer.wrap = true;
       return true;
     },
     "--wrap", "wrap long lines onto the rows below (Ctrl+W switches)"},
    {"--line-numbers", Match::exact,
     [](StartOptions&, const char*) {
       viewer.line_numbers = true;
       return true;
     },
     "--line-numbers", "each line's number at its left (# switches; -N is the same)"},
    {"--no-incsearch", Match::exact,
     [](StartOptions&, const char*) {
       viewer.incremental_search = false;
       return true;
     },
     "--no-incsearch", "Find searches on Enter only, not as the text is typed"},
    {"--regex", Match::exact,
     [](StartOptions&, const char*) {
       viewer.regex_mode = true;
       return true;
     },
     "--regex", "Find and the filter take regular expressions (Ctrl+R at the prompt switches)"},
    {"--no-decompress", Match::exact,
     [](StartOptions&, const char*) {
       platform::set_decompression(false);
       return true;
     },
     "--no-decompress", "show a gzip, bzip2, xz or zstd file as its bytes"},
    {"--no-history", Match::exact, [](StartOptions& o, const char*) { return o.no_history = true; },
     "--no-history", "read and write no history file of the prompts' texts"},
    {"--no-remember", Match::exact, [](StartOptions& o, const char*) { return o.no_remember = true; },
     "--no-remember", "open each file at its top, not where it was left, and keep no place"},
    {"--encoding=", Match::prefix,
     [](StartOptions& o, const char* rest) {
       const std::string value = rest;
       if (value == "utf-8" || value == "utf8" || value == "UTF-8") {
         o.encoding = 1;
       } else if (value == "cp437") {
         o.encoding = 0;
       } else if (o.error.empty()) {
         o.error = "unknown encoding " + value + "; it is utf-8 or cp437";
       }
       return true;
     },
     "--encoding=utf-8|cp437", "show the text as UTF-8, or in the PC's character set"},
    {"--mouse", Match::exact,
     [](StartOptions&, const char*) {
       platform::set_wheel_reports(true);
       return true;
     },
     "--mouse", "the wheel scrolls 3 lines; selecting text needs the terminal's override key"},
    {"--keys=", Match::prefix,
     [](StartOptions& o, const char* rest) {
       o.keys = rest;
       return true;
     },
     "--keys=FILE|less", "the keys of the key map FILE, or of the less profile"},
    {"--check", Match::exact, [](StartOptions& o, const char*) { return o.check_keys = true; },
     "--check", "say every error of the key map file and end (status 1 for one)"},
    {"--list-commands", Match::exact, [](StartOptions& o, const char*) { return o.list_commands = true; },
     "--list-commands", "list the commands that keys are bound to, and end"},
    {"-f", Match::first_letter, [](StartOptions& o, const char*) { return o.convert = true; },
     "-f", "convert the file to DOS line ends (CR LF)"},
    {"-g", Match::first_letter,
     [](StartOptions&, const char*) {
       viewer.text_colour = platform::kDarkGrey;
       return true;
     },
     "-g", "dark grey text"},
    {"-t", Match::first_letter,
     [](StartOptions&, const char* rest) {
       if (rest[0] >= '0' && rest[0] <= '9') viewer.tab_width = rest[0] == '0' ? kDefaultTabWidth : rest[0] - '0';
       return true;
     },
     "-t<n>", "tab width n (1..9, 0 for 8)"},
    {"-c", Match::first_letter,
     [](StartOptions&, const char* rest) {
       int value = 0;
       if (std::sscanf(rest, "%2d", &value) == 1 && value >= 1 && value <= 15) viewer.text_colour = value;
       return true;
     },
     "-c<nn>", "text colour nn (1..15)"},
    {"+/", Match::prefix,
     [](StartOptions& o, const char* rest) {
       o.find_text = rest;
       o.start_line = 0;
       return *rest != '\0';
     },
     "+/text", "open at the first line that holds text (not case-sensitive)"},
    {"+", Match::prefix,
     [](StartOptions& o, const char* rest) {
       if (!all_digits(rest)) return false;
       o.start_line = std::strtoll(rest, nullptr, 10);
       o.find_text.clear();
       return true;
     },
     "+N", "open at line N"},
};

// less's switches, which ask for what kel does anyway or for nothing. One
// argument may hold several of them (-RS, and git's -FRX, where F is -F);
// they are options wherever they stand before '--', even alone or after a
// file name.
struct LessSwitchRow {
  const char* letters;
  void (*apply)(StartOptions&);  // null: nothing to do
  const char* usage;
  const char* what;
};

const LessSwitchRow kLessSwitches[] = {
    {"Rr", nullptr, "-R, -r", "colours show as colours already (--plain: as bytes)"},
    {"S",
     [](StartOptions& o) {
       viewer.wrap = false;
       o.cut_lines = true;
     }, "-S", "cut long lines at the edge, as kel does without --wrap"},
    {"N", [](StartOptions&) { viewer.line_numbers = true; }, "-N", "each line's number at its left, as --line-numbers"},
    {"iI", nullptr, "-i, -I", "Find ignores case already (Ctrl+F: case-sensitive)"},
    {"XKsMmq", nullptr, "-X -K -s -M -m -q", "nothing"},
};

// -F among less's letters in one argument (-FRX) is -F; alone it is kel's own option.
constexpr char kQuitIfOneScreenLetter = 'F';

// The row of less's switches with `letter`, or null.
const LessSwitchRow* less_switch_row(char letter) {
  for (const LessSwitchRow& row : kLessSwitches)
    if (letter != '\0' && std::strchr(row.letters, letter) != nullptr) return &row;
  return nullptr;
}

bool is_less_switches(const char* arg) {
  if (arg[0] != '-' || arg[1] == '\0') return false;
  bool less_letter = false;
  for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
    if (*letter == kQuitIfOneScreenLetter) continue;
    if (less_switch_row(*letter) == nullptr) return false;
    less_letter = true;
  }
  return less_letter;
}

void apply_less_switches(StartOptions& options, const char* arg) {
  for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
    if (*letter == kQuitIfOneScreenLetter) options.quit_if_one_screen = true;
    else if (const LessSwitchRow* row = less_switch_row(*letter); row->apply != nullptr) row->apply(options);
  }
}

// The row that takes `arg`, applied; gives false when no row does.
bool apply_option(StartOptions& options, const char* arg) {
  for (const OptionRow& row : kOptions) {
    const std::size_t length = std::strlen(row.spelling);
    bool matched = false;
    const char* rest = arg + length;
    switch (row.match) {
      case Match::exact: matched = std::strcmp(arg, row.spelling) == 0; break;
      case Match::first_letter: matched = arg[0] == '-' && arg[1] == row.spelling[1]; rest = arg + 2; break;
      case Match::prefix: matched = std::strncmp(arg, row.spelling, length) == 0; break;
    }
    if (matched && row.apply(options, rest)) return true;
  }
  return false;
}

bool is_long(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// One argument in the option place: '--' ends the options, a long option
// must be known, a switch of the PC's that no row takes is ignored as it
// always was. Gives false when `arg` is not an option but the file name.
bool take_option(StartOptions& options, const char* arg, bool* end_of_options) {
  if (std::strcmp(arg, "--") == 0) {
    *end_of_options = true;
    return true;
  }
  if (std::strcmp(arg, "-") == 0) return false;
  if (is_less_switches(arg)) {
    apply_less_switches(options, arg);
    return true;
  }
  if (apply_option(options, arg)) return true;
  if (is_long(arg)) {
    if (options.error.empty()) options.error = std::string("unknown option ") + arg + "; kel --help lists the options";
    return true;
  }
  return arg[0] == '-';
}

// A lone argument that is an option all the same: a long option, -F, +N,
// +/text, less's switches, and, when standard input holds the text, a switch
// of the PC's.
bool lone_option(const char* arg, bool input_viewable) {
  if (is_long(arg) || std::strcmp(arg, "-F") == 0 || is_less_switches(arg)) return true;
  if (arg[0] == '+') {
    StartOptions scratch;
    const int colour = viewer.text_colour, tab = viewer.tab_width;
    const bool taken = apply_option(scratch, arg);
    viewer.text_colour = colour;
    viewer.tab_width = tab;
    return taken;
  }
  return input_viewable && arg[0] == '-' && arg[1] != '\0' && std::strchr("fgtc", arg[1]) != nullptr;
}

}  // namespace

std::vector<std::string> split_defaults(const char* defaults) {
  std::vector<std::string> words;
  if (defaults == nullptr) return words;
  std::istringstream in(defaults);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

StartOptions parse_command_line(const std::vector<std::string>& defaults, const std::vector<std::string>& args,
                                bool input_viewable) {
  StartOptions options;
  bool ignored = false;
  platform::set_decompression(true);  // until --no-decompress
  // The defaults are always options; a word there that is none is ignored.
  for (const std::string& word : defaults) take_option(options, word.c_str(), &ignored);
  options.file_index = 0;
  // The first file is the one viewed first; every argument after it is a file too.
  const auto name_the_file = [&](std::size_t i) {
    options.files.push_back(args[i]);
    if (options.file_index != 0) return;
    options.file_index = static_cast<int>(i) + 1;
    if (args[i] == "-") options.standard_input = true;
    else options.file = args[i];
  };
  for (const std::string& arg : args) options.only_less_switches &= is_less_switches(arg.c_str());
  if (args.size() == 1 && !lone_option(args[0].c_str(), input_viewable)) {
    name_the_file(0);  // a lone argument is the file name, even when it begins with '-'
  } else {
    bool end_of_options = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const char* arg = args[i].c_str();
      // After the first file only less's switches and '--' are options.
      const bool option_place = options.file_index == 0 || is_less_switches(arg) || std::strcmp(arg, "--") == 0;
      if (end_of_options || !option_place || !take_option(options, arg, &end_of_options)) name_the_file(i);
    }
  }
  if (options.file_index == 0 && input_viewable) {
    options.standard_input = true;
    options.files.push_back("-");
  }
  return options;
}

std::string usage_text() {
  std::string text =
      "usage: kel [options] [file]...\n"
      "Shows a text file a screen at a time; without a file, or with the file -,\n"
      "it shows standard input. Several files are viewed one at a time (:n, :p).\n"
      "When standard output is not a terminal, the text is copied there\n"
      "unchanged. KEL holds default options.\n\n";
  for (const OptionRow& row : kOptions) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-22s %s\n", row.usage, row.what);
    text += line;
  }
  text += "  --                     end of the options: the next argument is the file\n"
          "\nless's switches: options even alone or after a file (a file named -S: ./-S)\n";
  for (const LessSwitchRow& row : kLessSwitches) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-22s %s\n", row.usage, row.what);
    text += line;
  }
  text += "\nThe keys: ? while viewing, and kel(1).\n";
  return text;
}
