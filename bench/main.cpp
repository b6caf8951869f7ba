// The benchmark: measures both programs at every depth and the library
// floor, saves the results, then writes the performance report from them.
//
// Usage: bench_runner OUTDIR [--quick | --report]
//   OUTDIR/performance-results.tsv, the saved results, and from them
//   OUTDIR/performance.md, with its plots OUTDIR/performance.png and
//   OUTDIR/performance-startup.png when gnuplot is installed. Ends with 1,
//   saying what failed, when a run, a file or gnuplot fails.
//   --report: the report and its plots drawn again from the saved results,
//   measuring nothing.
//   --quick: one short run of one program and of the floor, printed on one
//   line each, writing no file: a smoke test for CI that judges nothing, not
//   even how many frames a busy machine allows, but fails when the frame
//   probe marks none.

#include "emulation.hpp"
#include "measure.hpp"
#include "report.hpp"
#include "results.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

int main(int argc, char *argv[])
{
   const std::string mode = argc > 2 ? argv[2] : "";
   if (argc < 2 || argc > 3 ||
       (argc > 2 && mode != "--quick" && mode != "--report")) {
      std::fprintf(stderr, "usage: bench_runner OUTDIR [--quick | --report]\n");
      return 2;
   }
   const std::string out = argv[1];
   try {
      std::filesystem::create_directories(out);
      if (mode == "--quick") {
         kit::World world;
         const bench::Run r =
             bench::measure_run(world, kit::AppDir("veilsprite"), 16, 1.0);
         std::printf("veilsprite 16bpp: %ld frames, %.1f fps, %.2f ms CPU a "
                     "frame, first frame after %.0f ms, %.1f MB peak, %.1f "
                     "allocations a frame (%.1f in all threads)\n",
                     r.frames, r.fps, r.cpu_ms, r.first_ms, r.rss_mb,
                     r.main_allocs, r.all_allocs);
         // NOTE: under qemu-user Google Benchmark reads this machine's own
         // /proc/cpuinfo, not the emulated one's, and on s390x throws on it.
         if (!kit::emulator().empty())
            std::printf("library floor left out under emulation (%s): "
                        "Google Benchmark reads the host's /proc/cpuinfo\n",
                        kit::emulator().c_str());
         else
            std::printf("library floor 16bpp: %.2f ms a frame\n",
                        bench::library_floor(2, 0.05).at(16));
      }
      else {
         const std::string saved = bench::results_file(out);
         if (mode.empty()) {
            bench::save_results(bench::measure_all(5, 3.0), saved);
            std::printf("Wrote %s\n", saved.c_str());
         }
         bench::write_report(bench::load_results(saved), VEILSPRITE_BENCH_DIR,
                             out);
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
