// Writes the crafted test pictures (all but the large ones) into a folder,
// as the fuzzer's seed corpus: write_seeds tests/fuzz/seeds
#include "corpus.hpp"

#include <cstdio>
#include <stdexcept>

int main(int argc, char *argv[])
{
   if (argc != 2) {
      std::fprintf(stderr, "usage: write_seeds DIR\n");
      return 2;
   }
   try {
      kit::write_crafted(argv[1], [](const kit::Crafted &c) {
         return c.bytes.size() <= 16384;
      });
   } catch (const std::exception &e) {
      std::fprintf(stderr, "write_seeds: %s\n", e.what());
      return 1;
   }
   return 0;
}
