// The benchmark: measures both programs at every depth and the library
// floor, then writes the performance report.
//
// Usage: bench_runner OUTDIR [--quick]
//   OUTDIR/performance.md, with its plots OUTDIR/performance.png and
//   OUTDIR/performance-startup.png when gnuplot is installed. Ends with 1,
//   saying what failed, when a run, a file or gnuplot fails.
//   --quick: one short run of one program and of the floor, printed on one
//   line each: a smoke test for CI that judges nothing, not even how many
//   frames a busy machine allows, but fails when the frame probe marks none.

#include "measure.hpp"
#include "report.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

int main(int argc, char *argv[])
{
   if (argc < 2 || (argc > 2 && std::string(argv[2]) != "--quick")) {
      std::fprintf(stderr, "usage: bench_runner OUTDIR [--quick]\n");
      return 2;
   }
   const std::string out = argv[1];
   try {
      std::filesystem::create_directories(out);
      if (argc > 2) {
         kit::World world;
         const bench::Run r =
             bench::measure_run(world, kit::AppDir("veilsprite"), 16, 1.0);
         std::printf("veilsprite 16bpp: %ld frames, %.1f fps, %.2f ms CPU a "
                     "frame, first frame after %.0f ms, %.1f MB peak, %.1f "
                     "allocations a frame (%.1f in all threads)\n",
                     r.frames, r.fps, r.cpu_ms, r.first_ms, r.rss_mb,
                     r.main_allocs, r.all_allocs);
         std::printf("library floor 16bpp: %.2f ms a frame\n",
                     bench::library_floor(2, 0.05).at(16));
      }
      else {
         const bench::Results res = bench::measure_all(5, 3.0);
         bench::write_report(res, VEILSPRITE_BENCH_DIR, out);
         // Only once every file is written: write_report throws otherwise.
         std::printf("Wrote %s/performance.md\n", out.c_str());
      }
      if (std::fflush(stdout) != 0)
         throw std::runtime_error("cannot write to standard output");
   } catch (const std::exception &e) {
      std::fprintf(stderr, "bench_runner: %s\n", e.what());
      return 1;
   }
   return 0;
}
