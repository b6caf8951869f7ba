// Whether this process runs under an emulator: a program of another
// architecture run by qemu-user, as tools/check-arch runs the tests from an
// amd64 machine. A few tests cannot work there and say so.
#pragma once

#include <string>

namespace kit {

// The emulator that runs this process (qemu-user's program, by its path),
// or empty when the machine's own processor runs it. The same for the
// whole process, and found once.
const std::string &emulator();

} // namespace kit
