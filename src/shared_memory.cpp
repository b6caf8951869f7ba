/*
 * The library's shared-memory picture, tied to the program's life.
 *
 * On a local X server the library keeps the screen in a System V
 * shared-memory segment that the server reads the frames from. It removes
 * the segment in its shutdown, so a program that ends without one (killed,
 * crashed, or ended at once when its display is lost) would leave the
 * segment in the system until reboot, or until someone removes it with
 * ipcrm. Marked for removal, the segment stays usable by
 * the program and the server, and the system frees it when both have let
 * go of it.
 *
 * It is marked as soon as the library has attached it, inside
 * set_gfx_mode, through the program's own shmat below, which the library
 * calls in place of the C library's. Linux lets the server attach a
 * segment already marked so. What remains: a SIGKILL in the microseconds
 * between the library making the segment and attaching it leaves it, as
 * nothing can run in between. mark_shared_memory_for_removal marks again
 * whatever the program has made, for a display lost in that gap.
 */
#include "shared_memory.hpp"

#include <dlfcn.h>
#include <sys/shm.h>
#include <unistd.h>

#ifdef __linux__
/* The library's shmat: the C library's, then the mark, for a segment this
 * process made. */
extern "C" void *shmat(int id, const void *address, int flags) noexcept
{
   typedef void *(*shmat_fn)(int, const void *, int);
   static const shmat_fn attach = (shmat_fn)dlsym(RTLD_NEXT, "shmat");
   void *at = attach(id, address, flags);
   struct shmid_ds segment;
   if (at != (void *)-1 && shmctl(id, IPC_STAT, &segment) == 0 &&
       segment.shm_cpid == getpid())
      shmctl(id, IPC_RMID, NULL);
   return at;
}
#endif

void mark_shared_memory_for_removal(void)
{
#ifdef SHM_STAT
   /* Linux lists every segment by index; those this process made are the
    * library's. */
   struct shm_info info;
   const int last = shmctl(0, SHM_INFO, (struct shmid_ds *)&info);
   for (int i = 0; i <= last; i++) {
      struct shmid_ds segment;
      const int id = shmctl(i, SHM_STAT, &segment);
      if (id >= 0 && segment.shm_cpid == getpid())
         shmctl(id, IPC_RMID, NULL);
   }
#endif
}
