// The program's loading with nothing checked: the library's own loader, for
// the benchmark to weigh what the checks cost at start-up.
#include "../src/load_picture.hpp"

BITMAP *load_picture(const char *path)
{
   return load_bitmap(path, NULL);
}
