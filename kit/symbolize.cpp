#include "symbolize.hpp"

#include <map>
#include <regex>
#include <sstream>
#include <utility>

namespace kit {

std::string symbolized(const std::string &out, const RunTool &run)
{
   if (out.find("Sanitizer") == std::string::npos)
      return out;
   // "    #3 0x55d0c1a2b3c4  (/path/to/module+0x1b3c4)"
   const std::regex frame(
       R"(^(\s*#\d+ 0x[0-9a-f]+)\s+\((.+)\+(0x[0-9a-f]+)\)$)");
   std::vector<std::string> lines;
   std::map<std::string, std::vector<std::string>> offsets; // by module
   std::istringstream in(out);
   for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, frame))
         offsets[m[2]].push_back(m[3]);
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
      std::smatch m;
      std::string shown = line;
      if (std::regex_match(line, m, frame)) {
         const auto it = names.find({m[2], m[3]});
         if (it != names.end())
            shown = m[1].str() + " " + it->second + " (" + m[2].str() + "+" +
                    m[3].str() + ")";
      }
      result += shown + "\n";
   }
   if (!out.empty() && out.back() != '\n')
      result.pop_back();
   return result;
}

} // namespace kit
