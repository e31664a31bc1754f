// The manual page promises every option, every line the program prints and
// every result text; a text added to the program but not to the page fails
// here. The page's own escapes and font changes are taken out first, so the
// texts are looked for as a reader sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "sound/wave_result.h"

namespace {

std::string readable(std::string page) {
  std::string out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '\\' || i + 1 == page.size()) {
      out += page[i];
      continue;
    }
    const char next = page[i + 1];
    if (next == '-' || next == 'e') {
      out += next == '-' ? '-' : '\\';
      ++i;
    } else if (next == '&') {
      ++i;
    } else if (next == 'f' && i + 2 < page.size()) {
      i += 2;  // \fB, \fI, \fR, \fP
    } else {
      out += page[i];
    }
  }
  return out;
}

std::string manualPage() {
  std::ifstream in(PELMORA_MANUAL_PAGE, std::ios::binary);
  EXPECT_TRUE(in.good()) << PELMORA_MANUAL_PAGE;
  return readable(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace

TEST(ManualPage, NamesEveryOptionLineAndMessage) {
  const std::string page = manualPage();
  for (const char* text :
       {// options
        "-r", "--rate", "-b", "--bits", "-c", "--channel", "-s", "--src-dir", "-d", "--dest-dir",
        "-p", "--pattern", "-l", "--layered", "-h", "--help",
        // standard output
        "To <", "Monaural", "Stereo", "Unknown", "Okay", "Error [", "> Failed to create.",
        " files processed.",
        // standard error
        "Sampling rate", "Bits", "Channel", "Source directory", "Destination directory", "Pattern",
        " is not specified.", "] Incorrect option.", "No such directory.",
        "> Cannot be listed: ", "Standard output could not be written.",
        // the status line on a terminal
        " files done, ", " in flight, largest ", "; read ", " written ", " done +",
        // the environment
        "PELMORA_THREADS", "PELMORA_KERNELS", "PELMORA_STATUS_PACE",
        // sections a reader looks for
        ".SH OPTIONS", ".SH OUTPUT", ".SH DIAGNOSTICS", ".SH \"EXIT STATUS\"", ".SH ENVIRONMENT",
        ".SH EXAMPLES", ".SH BUGS", ".SH AUTHORS", ".SH COPYRIGHT", ".SH \"SEE ALSO\""})
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

TEST(ManualPage, ExplainsEveryResultText) {
  const std::string page = manualPage();
  for (int code = 1; code <= 13; ++code) {
    const std::string text = resultText(code);  // "Error [message]"
    ASSERT_EQ(text.rfind("Error [", 0), 0u) << code;
    const std::string message = text.substr(7, text.size() - 8);
    EXPECT_NE(page.find(".B " + message + "\n"), std::string::npos) << message;
  }
}

// The built page is the one installed and packaged: its header must carry
// the version the build was configured with, not the one last typed in.
TEST(ManualPage, HeaderCarriesTheBuildsVersion) {
  const std::string page = manualPage();
  const std::size_t header = page.find("\n.TH PELMORA 1 ");
  ASSERT_NE(header, std::string::npos);
  const std::string line = page.substr(header + 1, page.find('\n', header + 1) - header - 1);
  EXPECT_NE(line.find(" \"pelmora " PELMORA_VERSION "\" "), std::string::npos) << line;
}
