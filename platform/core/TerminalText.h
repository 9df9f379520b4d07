// Text from outside (a file or folder name, a server's words) shown on a
// terminal: every control character (C0, DEL, C1) and every byte that is
// not well-formed UTF-8 is written as a visible escape ("\n", "\t", "\r",
// "\x1b", "\xff", "\u009b"), so a name can neither drive the terminal nor
// forge a line of its own. Printable text, UTF-8 included, stays as it is,
// and so does a backslash: text that went through once comes back
// unchanged, so a message composed of escaped parts may be escaped again.
#pragma once

#include <string>

std::string TerminalSafeText(const std::string& text);
