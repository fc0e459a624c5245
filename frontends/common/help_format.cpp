/*
 * Sets help text in two columns, names on the left and descriptions from column 26, continuation
 * lines aligned beneath them.
 */
#include "common/help_format.h"

#include <sstream>

namespace vormix::frontend {
namespace {

constexpr size_t COLUMN = 26;  // where descriptions start
constexpr size_t WIDTH = 80;

}  // namespace

std::string wrapped(const std::string& text, size_t indent, size_t width) {
  std::istringstream words(text);
  std::string out, line, word;
  while (words >> word) {
    // The indent counts on the first line too, because the caller has already filled those
    // columns. A word that is too long stays whole.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

std::string HelpFormat::make_usage(const CLI::App*, std::string name) const {
  return "Usage: " + name + " [OPTIONS] [--] [ARG ...]\n";
}

std::string HelpFormat::make_option(const CLI::Option* opt, bool is_positional) const {
  std::string left = "  " + (is_positional ? opt->get_type_name() : make_option_name(opt, false));
  if (!is_positional && !opt->get_type_name().empty()) left += " " + opt->get_type_name();
  // A left part of 24 characters still leaves two spaces; at 25 the description moves to the next
  // line.
  if (left.size() + 2 > COLUMN)
    left += "\n" + std::string(COLUMN, ' ');
  else
    left += std::string(COLUMN - left.size(), ' ');
  return left + wrapped(opt->get_description(), COLUMN, WIDTH) + "\n";
}

}  // namespace vormix::frontend
