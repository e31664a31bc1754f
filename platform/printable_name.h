// Names and paths as the report prints them. A file name may hold any byte
// but '/' (and on Windows almost any character), so a name with a line end
// in it would split its report line, and one with "\n... Okay" in it could
// forge the line of another file. Every control character is therefore
// written as an escape; every other byte (UTF-8 included) is printed as it
// is, so an ordinary name reads exactly as it is spelt. The spelling is
// one-to-one: two names never print alike.
#pragma once

#include <string>
#include <string_view>

// What the bytes 0x80-0x9F are where the names are shown: in UTF-8 (and
// in the C locale, since terminals read UTF-8) the characters U+0080-U+009F,
// spelt C2 80-C2 9F, are the C1 controls (U+009B starts a control sequence
// as ESC [ does); in an ISO 8859 encoding the single bytes are; in others
// (CP1252 and the like, East Asian encodings) they are printable or parts
// of characters.
enum class ControlBytes { utf8, latin, none };
// The process's, from LC_ALL, LC_CTYPE or LANG, whichever is set first;
// taken once.
[[nodiscard]] ControlBytes localeControlBytes();

// text with each control character replaced by "\x" and two upper-case hex
// digits per byte: the bytes below 0x20 and 0x7F (DEL) (a newline becomes
// "\x0A", ESC "\x1B") and the C1 controls as controls says. A backslash
// is left alone (it is the Windows separator) except where "x" and two hex
// digits follow it, which would read as an escape: that one is "\x5C".
// So an escape always stands for one byte, and any other backslash for
// itself.
[[nodiscard]] std::string printableName(std::string_view text, ControlBytes controls);
// The same with the locale's control bytes.
[[nodiscard]] std::string printableName(std::string_view text);
