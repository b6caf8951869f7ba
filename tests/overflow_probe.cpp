// Copies its argument into an eight-byte buffer and prints it. Built with a
// program's own flags, a longer argument shows which protection stops the
// overflow: fortifying stops it at the copy, the stack protector when the
// function returns over the overwritten guard.
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
   char name[8];
   std::strcpy(name, argc > 1 ? argv[1] : "");
   std::puts(name);
   return 0;
}
