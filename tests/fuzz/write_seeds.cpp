// Writes the crafted test pictures (all but the large ones) into a folder,
// as the fuzzer's seed corpus: write_seeds tests/fuzz/seeds
#include "corpus.hpp"
#include "pictures.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

int main(int argc, char *argv[])
{
   if (argc != 2) {
      std::fprintf(stderr, "usage: write_seeds DIR\n");
      return 2;
   }
   try {
      for (const kit::Crafted &c : kit::crafted_pictures())
         if (c.bytes.size() <= 16384)
            pictures::write_file(std::string(argv[1]) + "/" + c.name + ".pcx",
                                 c.bytes);
   } catch (const std::exception &e) {
      std::fprintf(stderr, "write_seeds: %s\n", e.what());
      return 1;
   }
   return 0;
}
