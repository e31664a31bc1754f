// The usage text as the program must print it, byte for byte; the parser's
// tests and the end-to-end tests compare against this one copy.
#pragma once

inline constexpr const char* kUsage =
    "<pelmora.exe>\n"
    "pelmora [OPTIONS...]\n"
    "\n"
    "- OPTIONS -\n"
    "-r, --rate : Specify the bit rate. Example:22050\n"
    "-b, --bits : Specify the bit/sample. Example:8\n"
    "-c, --channel : Specify the channel. Example:2\n"
    "-s, --src-dir : Specify the input directory.\n"
    "-d, --dest-dir : Specify the output directory.\n"
    "-p, --pattern : Specify the pattern. Default:*.wav\n"
    "-l, --layered : Even the sub directory is included to the target.\n"
    "\n";
