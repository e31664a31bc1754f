// The terminal a status line is drawn on, standard error's, and the few
// things the line asks of it: whether it may be drawn there at all, whether
// the process may draw now, how wide the terminal is, and the drawing. The
// line is drawn at the start of the cursor's row and the cursor is left at
// that start, so that erasing it takes everything from there to the end of
// the screen: a terminal that rewraps its rows when it is narrowed (most
// do) then leaves no fragment of a line that no longer fits on one row.
// POSIX's branch is status_terminal.cpp, Windows's status_terminal_windows.cpp.
#pragma once

#include <cstddef>
#include <string>

// True when a status line may be drawn on standard error: it is a terminal
// (a console on Windows) and no other program writes to that terminal
// behind this one's back. Standard output must be a terminal, a regular
// file or another device; a pipe or a socket is refused, since whatever
// reads it (grep, tee) may print to the same terminal after the line was
// redrawn, and garble it.
[[nodiscard]] bool statusLineAllowed();

// True while this process may draw on the terminal: on POSIX while its
// process group is the terminal's foreground group (not a job sent to the
// background, which would draw over the shell's prompt). Windows has no
// such group for a console; there it is always true.
[[nodiscard]] bool statusTerminalInForeground();

// The terminal's width in columns now; 0 when it cannot be told.
[[nodiscard]] std::size_t statusTerminalColumns();

// Replaces what the line shows (shown characters of it, from the start of
// the cursor's row) with text, and leaves the cursor at the row's start.
void drawStatusText(const std::string& text, std::size_t shown);
// Takes the line (shown characters of it) off the screen.
void eraseStatusText(std::size_t shown);
