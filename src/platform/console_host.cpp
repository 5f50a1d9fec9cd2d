#include "platform/console_host.h"

namespace primo {

void ConsoleHost::MessageBox(std::string_view text, std::string_view title) {
  ++messageCount;
  std::string out;
  if (!title.empty()) {
    out += "[";
    out += title;
    out += "] ";
  }
  // The reports use CRLF line ends, as a message box shows them; a terminal
  // wants plain line feeds.
  for (char ch : text)
    if (ch != '\r') out += ch;
  std::fprintf(stderr, "%s\n", out.c_str());
}

}  // namespace primo
