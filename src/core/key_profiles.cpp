// The two profiles as key map text: kel's own keys, and the less profile,
// which starts from kel's and gives a less user's hands what they expect;
// and the tables of their bindings, read from the texts while compiling.
#include "core/keymap.h"

#include "core/key_text.h"

namespace {

// kel's own keys: every letter in both cases.
constexpr std::string_view kDefaultKeys = R"([view]
Space page-forward
n page-forward
N page-forward
PgDn page-forward
u page-back
U page-back
PgUp page-back
b page-back-fast
B page-back-fast
j line-forward
J line-forward
Down line-forward
k line-back
K line-back
Up line-back
Alt+Down seven-lines-forward
Alt+J seven-lines-forward
Alt+Up seven-lines-back
Alt+K seven-lines-back
Alt+PgDn four-pages-forward
Alt+N four-pages-forward
Alt+PgUp four-pages-back
Alt+U four-pages-back
Alt+B four-pages-back
Home top
End end
Ctrl+End follow
Ctrl+N continuous-pages-forward
Ctrl+PgDn continuous-pages-forward
Ctrl+J continuous-lines-forward
Ctrl+Down continuous-lines-forward
Ctrl+B continuous-pages-back
Ctrl+U continuous-pages-back
Ctrl+PgUp continuous-pages-back
Ctrl+K continuous-lines-back
Ctrl+Up continuous-lines-back
h left
H left
Left left
l right
L right
Right right
Alt+Left far-left
Alt+H far-left
Alt+Right far-right
Alt+L far-right
Backspace continuous-left
Ctrl+L continuous-right
Alt+End sideways-end
Alt+Home sideways-start
Ctrl+Left glide-left
Ctrl+Right glide-right
e transform
E transform
Ctrl+E character-set
Ctrl+W wrap
Tab tab-width
Ctrl+C next-colour
Ctrl+G grey-text
Hash line-numbers
g goto-line
G goto-line
f find
F find
/ find
Ctrl+S find
Ctrl+F find-case-sensitive
F3 next-match
Shift+F3 previous-match
& filter
Alt+F highlight
0 bookmark-0
1 bookmark-1
2 bookmark-2
3 bookmark-3
4 bookmark-4
5 bookmark-5
6 bookmark-6
7 bookmark-7
8 bookmark-8
9 bookmark-9
- return
m set-bookmark
M set-bookmark
t list-bookmarks
T list-bookmarks
s save-bookmarks
S save-bookmarks
r read-bookmarks
R read-bookmarks
c clear-bookmarks
C clear-bookmarks
: switch-file
w capture
W capture
? help
i info
I info
q quit
Q quit
Esc quit-restore

[prompt]
Enter accept
Esc cancel
Backspace delete-back
Left cursor-left
Alt+H cursor-left
Right cursor-right
Alt+L cursor-right
Del delete-char
Alt+X delete-char
Ctrl+Left word-left
Alt+B word-left
Ctrl+Right word-right
Alt+W word-right
Ctrl+End delete-to-end
Home line-start
End line-end
Alt+4 line-end
Up history-older
Down history-newer
Ctrl+F toggle-case
Ctrl+R toggle-pattern

[bookmarks]
0 bookmark-0
1 bookmark-1
2 bookmark-2
3 bookmark-3
4 bookmark-4
5 bookmark-5
6 bookmark-6
7 bookmark-7
8 bookmark-8
9 bookmark-9

[help]
PgDn next-page
Down next-page
PgUp previous-page
Up previous-page

[files]
n next-file
N next-file
p previous-file
P previous-file
1 file-1
2 file-2
3 file-3
4 file-4
5 file-5
6 file-6
7 file-7
8 file-8
9 file-9
)";

// The less profile, over kel's keys: less's keys where less has them; the
// keys of kel's that less's displace move to keys less leaves free.
constexpr std::string_view kLessKeys = R"([view]
q quit-restore
Q quit-restore
unbind Esc
unbind Ctrl+C
f page-forward
Ctrl+F page-forward
Ctrl+V page-forward
z page-forward
b page-back
Ctrl+B page-back
w page-back
d half-page-forward
Ctrl+D half-page-forward
u half-page-back
Ctrl+U half-page-back
e line-forward
Ctrl+E line-forward
Enter line-forward
Ctrl+N line-forward
Ctrl+J line-forward
y line-back
Ctrl+Y line-back
Ctrl+P line-back
Ctrl+K line-back
g top
< top
G end
Alt+G goto-line
> end
0 count
1 count
2 count
3 count
4 count
5 count
6 count
7 count
8 count
9 count
/ find-forward
? find-backward
n repeat-find
N repeat-find-reverse
F follow
h help
= info
m mark
' go-mark
- toggle-option
v edit
Ctrl+L redraw
r redraw
Alt+E character-set
Alt+R transform
)";

using key_text::applied;
using key_text::BindingTable;
using key_text::line_count;

// Each profile's bindings, as many as the lines of its texts at most.
constexpr auto kDefaultBindings = applied(BindingTable<line_count(kDefaultKeys)>{}, kDefaultKeys);

constexpr auto kLessBindings = [] {
  BindingTable<line_count(kDefaultKeys) + line_count(kLessKeys)> table;
  for (const ProfileBinding& binding : kDefaultBindings.view()) table.bindings[table.size++] = binding;
  return applied(table, kLessKeys);
}();

}  // namespace

std::string_view default_key_map_text() { return kDefaultKeys; }

std::string_view less_key_map_text() { return kLessKeys; }

std::span<const ProfileBinding> profile_bindings(std::string_view profile) {
  if (profile == "default") return kDefaultBindings.view();
  if (profile == "less") return kLessBindings.view();
  return {};
}
