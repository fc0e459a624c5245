/*
 * Finds the password inside a database address and masks it, in the address itself or in other
 * text that quotes it. Two finders return a position and length, one for the user part of a URL
 * and one for a password= parameter, and both masking functions use them. It also supplies the
 * default database path and cuts a text to its first line.
 */
#include "board/db_address.h"

#include "common/os.h"

namespace vormix::board {
namespace {

// A position of npos means no password was found; a length of 0 means an empty one.
struct Span {
  size_t at = std::string_view::npos, length = 0;
};

// Where the password sits in a URL: between "user:" and "@" of the authority, or as the value
// of a password= parameter.
Span userinfo_password(std::string_view a) {
  const size_t scheme = a.find("://");
  if (scheme == std::string_view::npos) return {};
  const size_t start = scheme + 3;
  const size_t end = a.find_first_of("/?#", start);
  const std::string_view authority = a.substr(start, end == std::string_view::npos ? a.size() - start : end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  const size_t colon = authority.find(':');
  if (colon == std::string_view::npos || colon > at) return {};
  return {start + colon + 1, at - colon - 1};
}

Span parameter_password(std::string_view a) {
  for (size_t at = a.find("password="); at != std::string_view::npos; at = a.find("password=", at + 1)) {
    // Skips a match inside a longer name, such as "dbpassword=". A space counts as a separator
    // too, so "host=db password=pw" is also recognised.
    if (at != 0 && a[at - 1] != '?' && a[at - 1] != '&' && a[at - 1] != ' ') continue;
    const size_t value = at + 9;
    const size_t end = a.find_first_of("& ", value);
    return {value, (end == std::string_view::npos ? a.size() : end) - value};
  }
  return {};
}

}  // namespace

std::string default_database() {
  const std::string dir = frontend::os_data_directory();
  return (dir.empty() ? std::string(".") : dir) + "/board.sqlite";
}

std::string redact_address(std::string_view address) {
  std::string out(address);
  // Both spans are measured before either is replaced. The parameter goes first because a URL's
  // query follows its authority, so changing its length leaves the earlier span valid.
  for (const Span s : {parameter_password(out), userinfo_password(out)})
    if (s.at != std::string_view::npos) out.replace(s.at, s.length, "***");
  return out;
}

std::string without_password(std::string text, std::string_view address) {
  for (const Span s : {userinfo_password(address), parameter_password(address)}) {
    // An empty password would match at every position, and the loop below would insert stars
    // without end.
    if (s.at == std::string_view::npos || s.length == 0) continue;
    const std::string password(address.substr(s.at, s.length));
    // Resumes after the three stars just written, so a password that is itself made of stars is
    // not matched again.
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
      text.replace(at, password.size(), "***");
  }
  return text;
}

std::string first_line(std::string_view text) {
  const size_t end = text.find('\n');
  return std::string(text.substr(0, end));
}

}  // namespace vormix::board
