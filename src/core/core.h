// The low layer every folder above it shares: the status notes, the opener of
// the viewed file with its small text services, and the one way to stop in
// order. The records of the open files and the run are in state.h, the
// screen's geometry in layout.h.
#pragma once

#include <cstdint>
#include <string>

// Status note codes beyond the bookmark keys '0'..'9', ':', ';', '<'.
inline constexpr int kNoteNullBookmark = 0;  // "null bkmark"
inline constexpr int kNoteNone = 1;          // nothing pending; posting it cancels a note
inline constexpr int kNoteColour = 2;        // "color: %d "
inline constexpr int kNoteNormal = 3;        // the transforms' notes
inline constexpr int kNoteRot13 = 4;
inline constexpr int kNoteEsperanto = 5;
inline constexpr int kNoteUtf8 = 16;         // the text is shown as UTF-8
inline constexpr int kNoteCp437 = 17;        // the text is shown in the PC's character set
inline constexpr int kNoteFollowing = 18;    // "following": Ctrl+End waits for the file to grow
inline constexpr int kNoteTruncated = 19;    // "truncated": the followed file became shorter
inline constexpr int kNoteFilterOff = 20;    // "filter off": a jump showed every line again
inline constexpr int kNoteNoHistory = 21;    // "no history": the history file is not one kel can read
inline constexpr int kNoteWaitingForInput = 22;  // "waiting for input": a move waits for standard input
inline constexpr int kNoteRotated = 29;      // "rotated": the followed name leads to a new file
inline constexpr int kNoteBackAtLine = 31;   // "back at line N": the file opened where it was left
inline constexpr int kNoteEndOfFile = ':';
inline constexpr int kNoteTopOfFile = ';';
inline constexpr int kNotePrevious = '<';

// Makes `code` the pending status note, replacing any pending one.
void post_note(int code);
// Shows the pending note at `column` of the status line and clears it; with
// `again`, shows the note shown last instead and leaves the pending one.
void show_note(int column, bool again = false);
// The columns the text of note `code` takes on the status line (0 for none).
int note_width(int code);

// Why a name did not open as the viewed file.
struct NotOpened {
  std::string name;   // as typed
  bool missing = true;  // nothing has the name, nor the name with an extension
  std::string path;   // else the first of them that was found, which cannot be viewed,
  std::string cause;  // and why ("Is a directory", "Permission denied", "not a regular file")
};
// Opens view_file from `name`, trying the extension list; gives the path that
// opened, or "" after saying why on standard error (or, when `why` is given,
// after putting the reason there).
std::string open_viewed_file(const std::string& name, NotOpened* why = nullptr);
// The path open_viewed_file would open, found without opening anything (the
// name and each candidate looked at with stat and access), with the same
// tab width set; or "" with the reason in *why (said when `why` is null).
std::string find_viewed_file(const std::string& name, NotOpened* why = nullptr);
// Says on standard error why a name did not open: the PC's not-found
// sentence when nothing has it, else "kel: PATH: cause".
void say_not_opened(const NotOpened& why);
// The same reason as the status line says it (with a leading blank).
std::string not_opened_text(const NotOpened& why);
// The text the status line shows for `path`, at most `limit` characters
// unless shortened around its first and last '/'.
std::string abbreviate_name(const std::string& path, int limit);
// Lower-cases A..Z in place, up to the terminator (at most 129 characters).
void to_lower_in_place(char* text);
// Counts the carriage returns in the file's first 8192 bytes into cr_count.
int count_carriage_returns();
// Gives the size of view_file, leaving its position where it was.
std::int64_t measure_file();

// Quitting lives in the top layer; the layers below reach it through this
// one call. `handler` is the top layer's quit (status, restore the old screen).
using QuitHandler = void (*)(int status, bool restore);
void set_quit_handler(QuitHandler handler);
// An internal fault: quits with `status` and the old screen restored. Returns
// only when the user calls the quit off at its save question.
void orderly_stop(int status);
