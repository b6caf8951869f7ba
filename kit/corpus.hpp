// Hand-made PCX files, good and bad, for the robustness tests, the direct
// tests of the program's checked loading, and as the fuzzer's seeds. Where a
// case sits at one of the check's limits, its neighbour one step across the
// limit is a case too.
#pragma once

#include "pictures.hpp"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kit {

struct Crafted {
   enum Outcome { refused, loads };
   std::string name;
   std::vector<std::uint8_t> bytes;
   Outcome outcome;
   // Where the case is about how the library's loader reads the file: the
   // picture the file holds, as that loader shows it at 32 bits when it
   // reads the file right. Empty for the other cases.
   pictures::Image holds = {};
};

// Small unless the case is about size; 4000x3000 is the one large picture.
const std::vector<Crafted> &crafted_pictures();

// An outcome by its name, "loads" or "refused", as a failed check shows it.
std::ostream &operator<<(std::ostream &os, Crafted::Outcome outcome);

// A crafted case written to a file.
struct CraftedFile {
   const Crafted &crafted;
   std::string path;
};
// Writes the cases that `which` picks (by default every one) into the
// folder `dir`, each as NAME.pcx (the library picks its reader by the
// extension); the cases written, with their files. Throws
// std::runtime_error where a file cannot be written.
std::vector<CraftedFile>
write_crafted(const std::string &dir,
              const std::function<bool(const Crafted &)> &which = nullptr);

// Pixel data of every shape where the lines and the data end: stretches of
// pixels of every length, runs of every count alone and in rows, crossing
// line ends or not; the data cut just before, at and after the last line's
// end, near the start or a few 64 KiB in (past the ends of buffers that
// read it); in both encodings, with one plane's palette whole, one byte
// short or missing. No outcome is known for them: they are for holding the
// checked loading to its reference.
struct DataEndCase {
   std::string about; // "case 3, height 2, data cut at 40, ..."
   std::vector<std::uint8_t> bytes;
};
// The cases come in groups, each one stream of pixel data framed in every
// way near where one of its lines ends; a group's cases at once, as all of
// them would take too much memory.
inline constexpr int data_end_groups = 160;
std::vector<DataEndCase> data_end_cases(int group);

} // namespace kit
