#include "symbolize.hpp"

#include <map>
#include <sstream>
#include <utility>

namespace kit {

namespace {

// A frame of a stack printed without symbols:
// "    #3 0x55d0c1a2b3c4  (/path/to/module+0x1b3c4)", its number and
// address ("    #3 0x55d0c1a2b3c4"), its module and the offset in it.
struct Frame {
   std::string head, module, offset;
};

bool is_space(char c)
{
   return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c)
{
   return c >= '0' && c <= '9';
}
bool is_hex(char c)
{
   return is_digit(c) || (c >= 'a' && c <= 'f');
}
// Whether s[from, to) is "0x" and one or more hexadecimal digits.
bool is_offset(const std::string &s, std::size_t from, std::size_t to)
{
   if (to < from + 3 || s.compare(from, 2, "0x") != 0)
      return false;
   for (std::size_t i = from + 2; i < to; ++i)
      if (!is_hex(s[i]))
         return false;
   return true;
}

// The line's frame, if it is one: spaces, '#', the number, one space, the
// address, spaces, and in brackets the module (anything on one line), '+'
// and the offset, ending the line.
std::optional<Frame> frame_of(const std::string &line)
{
   std::size_t i = 0;
   const std::size_t n = line.size();
   while (i < n && is_space(line[i]))
      ++i;
   if (i == n || line[i++] != '#' || i == n || !is_digit(line[i]))
      return std::nullopt;
   while (i < n && is_digit(line[i]))
      ++i;
   if (i == n || line[i++] != ' ')
      return std::nullopt;
   const std::size_t address = i;
   while (i < n && !is_space(line[i]))
      ++i;
   if (!is_offset(line, address, i))
      return std::nullopt;
   const std::size_t head = i;
   while (i < n && is_space(line[i]))
      ++i;
   if (i == head || i == n || line[i] != '(' || line.back() != ')')
      return std::nullopt;
   const std::size_t module = i + 1, end = n - 1;
   // The offset follows the last '+', as no digit of it is one.
   const std::size_t plus = line.rfind('+', end);
   if (plus == std::string::npos || plus <= module ||
       !is_offset(line, plus + 1, end) ||
       line.find_first_of("\r\n", module) < plus)
      return std::nullopt;
   return Frame{line.substr(0, head), line.substr(module, plus - module),
                line.substr(plus + 1, end - plus - 1)};
}

} // namespace

std::string symbolized(const std::string &out, const RunTool &run)
{
   if (out.find("Sanitizer") == std::string::npos)
      return out;
   std::vector<std::string> lines;
   std::map<std::string, std::vector<std::string>> offsets; // by module
   std::istringstream in(out);
   for (std::string line; std::getline(in, line);) {
      if (const std::optional<Frame> f = frame_of(line))
         offsets[f->module].push_back(f->offset);
      lines.push_back(line);
   }
   std::map<std::pair<std::string, std::string>, std::string> names;
   for (const auto &[module, offs] : offsets) {
      std::vector<std::string> argv = {
          "/usr/bin/addr2line", "-a", "-f", "-C", "-i", "-e", module};
      argv.insert(argv.end(), offs.begin(), offs.end());
      const std::optional<std::string> named = run(argv);
      if (!named)
         continue;
      // Each address, then a function and its place for it and for each
      // function it is inlined into.
      std::istringstream a(*named);
      std::string at, function, place;
      std::size_t n = 0;
      for (std::string l; std::getline(a, l);) {
         if (l.rfind("0x", 0) == 0) {
            at = n < offs.size() ? offs[n++] : "";
            continue;
         }
         if (function.empty()) {
            function = l;
            continue;
         }
         place = l;
         std::string &name = names[{module, at}];
         name += (name.empty() ? "in " : ", inlined into ") + function +
                 (place.rfind("??", 0) == 0 ? "" : " " + place);
         function.clear();
      }
   }
   std::string result;
   for (const std::string &line : lines) {
      std::string shown = line;
      if (const std::optional<Frame> f = frame_of(line)) {
         const auto it = names.find({f->module, f->offset});
         if (it != names.end())
            shown = f->head + " " + it->second + " (" + f->module + "+" +
                    f->offset + ")";
      }
      result += shown + "\n";
   }
   if (!out.empty() && out.back() != '\n')
      result.pop_back();
   return result;
}

} // namespace kit
