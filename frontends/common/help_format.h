// How --help lays out the options: each option's name and the kind of value it takes (DIR, N,
// FILE), its description wrapped to fit 80 columns, and nothing of the parser's own checks.
#pragma once
#include <CLI/CLI.hpp>

namespace vormix::frontend {

class HelpFormat : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_option(const CLI::Option* opt, bool is_positional) const override;
};

// `text` in lines of at most `width` columns, each but the first after `indent` spaces.
std::string wrapped(const std::string& text, size_t indent, size_t width);

}  // namespace vormix::frontend
