#include "programs.hpp"

#include <cstdlib>

namespace kit {

std::string build_dir()
{
   return VEILSPRITE_BUILD_DIR;
}

const std::vector<std::string> &programs()
{
#ifdef VEILSPRITE_SANITIZED
   // One build of the one source under the sanitizers: the unoptimised
   // one, in which every access of memory is left to be checked (see
   // programs.hpp).
   static const std::vector<std::string> names = {"veilsprite_noopt"};
#else
   static const std::vector<std::string> names = {"veilsprite",
                                                  "veilsprite_noopt"};
#endif
   return names;
}

Env program_env(const std::string &display, const std::string &home,
                const std::string &path)
{
   Env env = {{"HOME", home}, {"PATH", path}};
   if (!display.empty())
      env["DISPLAY"] = display;
   // Sanitizer settings pass through, so instrumented builds report alike.
   for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *v = std::getenv(name))
         env[name] = v;
   return env;
}

Env with_failing_allocation(Env env, std::size_t min_bytes, int nth,
                            const std::string &report)
{
   env["LD_PRELOAD"] = VEILSPRITE_FAILALLOC;
   env["FAILALLOC_MIN"] = std::to_string(min_bytes);
   env["FAILALLOC_NTH"] = std::to_string(nth);
   if (!report.empty())
      env["FAILALLOC_REPORT"] = report;
   return env;
}

std::string out_of_memory_message(int w, int h)
{
   return "Out of memory: cannot create a " + std::to_string(w) + "x" +
          std::to_string(h) + " bitmap\n";
}

} // namespace kit
