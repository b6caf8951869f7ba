/*
 * Turns a Results into tab-separated text and back without losing a digit. Both directions and the
 * '#' lines that name the columns go through the same fields() lists: save_results hands them a
 * Record, which writes each value, and load_results a Fields, which takes the next column of a
 * line into each member. Loading picks the target by the first column, adds the file and line to
 * an error, and at the end checks that the figures the report needs are there.
 */
#include "results.hpp"

#include "files.hpp"

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// The fields of each kind of record, named, in the file's order: one list
// for writing, for reading and for the file's comments.
template <class F> void fields(Run &r, F &&f)
{
   // The order of these calls is the order of the columns, so adding, removing or moving one
   // changes the format, and files saved before no longer fit. The struct is taken by non-const
   // reference because reading assigns to it, which is why the writers loop over copies.
   f("frames", r.frames);
   f("fps", r.fps);
   f("cpu_ms", r.cpu_ms);
   f("first_ms", r.first_ms);
   f("rss_mb", r.rss_mb);
   f("main_allocs", r.main_allocs);
   f("all_allocs", r.all_allocs);
   f("all_allocs_per_s", r.all_allocs_per_s);
}

template <class F> void fields(Instructions &i, F &&f)
{
   f("startup", i.startup);
   f("frame", i.frame);
}

template <class F> void fields(ScalePoint &p, F &&f)
{
   f("w", p.w);
   f("h", p.h);
   f("drawn_kpx", p.drawn_kpx);
   f("frame_minsn", p.frame_minsn);
}

template <class F> void fields(StartupPoint &p, F &&f)
{
   f("kind", p.kind);
   f("w", p.w);
   f("h", p.h);
   f("checked", p.checked);
   f("unchecked", p.unchecked);
   f("bytes", p.bytes);
}

// A double as the shortest text that reads back as the same double.
std::string text(double v)
{
   // to_chars without a precision gives the shortest exact form, 0.1 as "0.1", and ignores the
   // locale. That form fits easily in 64 characters, so no error is checked; the text is not
   // terminated and is built from the two pointers.
   char b[64];
   return {b, std::to_chars(b, b + sizeof b, v).ptr};
}

std::string text(long v)
{
   return std::to_string(v);
}

// int needs its own overload: converting it to long or to double ranks the same, so the call would
// be ambiguous.
std::string text(int v)
{
   return std::to_string(v);
}

std::string text(const std::string &v)
{
   // Either character would split the record when read back. It is refused rather than escaped,
   // and as save_results writes its file last, an earlier one at that path is left as it was.
   if (v.find_first_of("\t\n") != std::string::npos)
      throw std::runtime_error("a field holds a tab or a line break: " + v);
   return v;
}

// One record being written: its name, then each field after a tab.
class Record {
 public:
   Record(std::ostream &out, const std::string &name) : out_(out)
   {
      out_ << name;
   }
   // The record's line ends when the object dies: at the semicolon for a temporary, at the closing
   // brace for a named one. Two records must therefore not be alive at once on the same stream.
   ~Record()
   {
      out_ << "\n";
   }
   template <class T> Record &operator()(const char *, const T &v)
   {
      out_ << '\t' << text(v);
      return *this;
   }

 private:
   std::ostream &out_;
};

// The comment that names a record's fields.
template <class T>
void comment(std::ostream &out, const std::string &name_and_keys, T record)
{
   out << "# " << name_and_keys;
   // Only the names are used, so the record may hold any values.
   fields(record, [&](const char *name, auto &) { out << '\t' << name; });
   out << "\n";
}

// The fields of one record being read, in order.
class Fields {
 public:
   explicit Fields(const std::string &line)
   {
      std::istringstream in(line);
      // Empty fields between tabs are kept, but an empty one at the end of the line is dropped, so
      // a machine without a description is read as "no machine".
      for (std::string f; std::getline(in, f, '\t');)
         fields_.push_back(f);
   }
   bool more() const
   {
      return next_ < fields_.size();
   }
   template <class T> Fields &operator()(const char *name, T &v)
   {
      if (!more())
         throw std::runtime_error(std::string("no ") + name);
      parse(fields_[next_++], name, v);
      return *this;
   }
   void end() const
   {
      if (more())
         throw std::runtime_error("a field too many: " + fields_[next_]);
   }

 private:
   // As a non-template, this overload wins over the one below for strings, which are taken as they
   // are.
   static void parse(const std::string &f, const char *, std::string &v)
   {
      v = f;
   }
   template <class T>
   static void parse(const std::string &f, const char *name, T &v)
   {
      // The number has to fill the whole field: "1x" stops early and is refused, as are an empty
      // field, a value out of range and "1.5" for an integer.
      const auto [end, error] =
          std::from_chars(f.data(), f.data() + f.size(), v);
      if (error != std::errc() || end != f.data() + f.size())
         throw std::runtime_error(std::string(name) + " is not a number: " + f);
   }

   std::vector<std::string> fields_;
   std::size_t next_ = 0;
};

// The first figure the report reads that `res` lacks, or "".
std::string missing(const Results &res)
{
   // A zero or an empty value counts as not read, since a Results starts out that way.
   if (res.machine.empty() || !res.repeats || !res.seconds ||
       res.depths.empty())
      return "the machine, the repeats, the seconds or the depths";
   if (res.load.empty() || res.utf8_runs.empty() || res.startup.empty())
      return "the load, the runs with a locale or the start-up points";
   // Each depth in the list needs its entry in every map, because readers such as those in
   // targets.cpp use at(), whose exception would not say what was lacking.
   for (int depth : res.depths) {
      const std::string at = " at " + std::to_string(depth) + " bits";
      for (const std::string &program : kit::programs()) {
         const auto runs = res.runs.find(program);
         const auto counts = res.instructions.find(program);
         if (runs == res.runs.end() || !runs->second.count(depth))
            return "the runs of " + program + at;
         if (counts == res.instructions.end() || !counts->second.count(depth))
            return "the instructions of " + program + at;
      }
      if (!res.floor_ms.count(depth) || !res.floor_instructions.count(depth))
         return "the library floor" + at;
      if (!res.scaling.count(depth))
         return "the scaling" + at;
   }
   return "";
}

} // namespace

std::string results_file(const std::string &out_dir)
{
   return out_dir + "/performance-results.tsv";
}

void save_results(const Results &res, const std::string &path)
{
   // The text is gathered in memory and written in one go at the end, so an exception on the way
   // leaves the file alone.
   std::ostringstream out;
   out << "# veilsprite's benchmark results, written by tools/bench and read "
          "by tools/bench --report.\n# A line a record, a tab between "
          "fields; each record's fields:\n"
          "# machine\tdescription\n# repeats\ttimed runs of a program at a "
          "depth\n# seconds\tof a timed run\n# depths\tdepth...\n"
          "# load\tload average (1 minute) before each timed run, and after "
          "the library floor...\n";
   comment(out, "run\tprogram\tdepth", Run{});
   comment(out, "utf8_run", Run{});
   out << "# floor\tdepth\tcpu_ms\tinstructions\n";
   comment(out, "instructions\tprogram\tdepth", Instructions{});
   comment(out, "scaling\tdepth", ScalePoint{});
   comment(out, "startup", StartupPoint{});

   Record(out, "machine")("", res.machine);
   Record(out, "repeats")("", res.repeats);
   Record(out, "seconds")("", res.seconds);
   {
      // The braces end the record before the next one starts.
      Record depths(out, "depths");
      for (int depth : res.depths)
         depths("", depth);
   }
   {
      Record load(out, "load");
      for (double l : res.load)
         load("", l);
   }
   for (const auto &[program, by_depth] : res.runs)
      for (const auto &[depth, runs] : by_depth)
         for (Run r : runs) {
            // The columns that are keys of the maps come first, then the struct's own, the same
            // order in which load_results takes them.
            Record record(out, "run");
            record("", program)("", depth);
            fields(r, record);
         }
   for (Run r : res.utf8_runs)
      fields(r, Record(out, "utf8_run"));
   for (const auto &[depth, ms] : res.floor_ms)
      Record(out, "floor")("", depth)("", ms)("",
                                              res.floor_instructions.at(depth));
   for (const auto &[program, by_depth] : res.instructions)
      for (auto [depth, counts] : by_depth) {
         Record record(out, "instructions");
         record("", program)("", depth);
         fields(counts, record);
      }
   for (const auto &[depth, points] : res.scaling)
      for (ScalePoint p : points) {
         Record record(out, "scaling");
         record("", depth);
         fields(p, record);
      }
   for (StartupPoint p : res.startup)
      fields(p, Record(out, "startup"));
   kit::write_file(path, out.str());
}

Results load_results(const std::string &path)
{
   Results res;
   std::istringstream in(kit::read_file(path));
   int number = 0;
   for (std::string line; std::getline(in, line);) {
      // Comments and blank lines count too, so the number in a message is that of the line in the
      // file.
      number++;
      if (line.empty() || line[0] == '#')
         continue;
      try {
         Fields f(line);
         std::string name, program;
         int depth = 0;
         f("the record's name", name);
         if (name == "machine")
            f("machine", res.machine);
         else if (name == "repeats")
            f("repeats", res.repeats);
         else if (name == "seconds")
            f("seconds", res.seconds);
         else if (name == "depths")
            while (f.more())
               f("depth", res.depths.emplace_back());
         else if (name == "load")
            while (f.more())
               f("load", res.load.emplace_back());
         else if (name == "run") {
            f("program", program)("depth", depth);
            // The new run is appended first and filled in place; repeated records for a program
            // and depth thus pile up in the file's order.
            fields(res.runs[program][depth].emplace_back(), f);
         }
         else if (name == "utf8_run")
            fields(res.utf8_runs.emplace_back(), f);
         else if (name == "floor") {
            f("depth", depth);
            f("cpu_ms", res.floor_ms[depth]);
            f("instructions", res.floor_instructions[depth]);
         }
         else if (name == "instructions") {
            f("program", program)("depth", depth);
            fields(res.instructions[program][depth], f);
         }
         else if (name == "scaling") {
            f("depth", depth);
            fields(res.scaling[depth].emplace_back(), f);
         }
         else if (name == "startup")
            fields(res.startup.emplace_back(), f);
         else
            throw std::runtime_error("no record is named " + name);
         // Whatever the record, columns left over are an error.
         f.end();
      } catch (const std::runtime_error &e) {
         throw std::runtime_error(path + ":" + std::to_string(number) + ": " +
                                  e.what());
      }
   }
   // Checked only after the last line, as records may come in any order.
   const std::string lacking = missing(res);
   if (!lacking.empty())
      throw std::runtime_error(path + " has no figures for " + lacking);
   return res;
}

} // namespace bench
