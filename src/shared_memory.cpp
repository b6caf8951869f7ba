/*
 * The library's shared-memory picture, tied to the program's life.
 *
 * On a local X server the library keeps the screen in a System V
 * shared-memory segment that the server reads the frames from. It removes
 * the segment in its shutdown, so a program that ends without one (killed,
 * crashed, or ended at once when its display is lost) leaves the segment in
 * the system until reboot. Marked for removal as soon as it is made, as X
 * clients do with their own, the segment stays usable by the program and
 * the server, and the system frees it when both have let go of it.
 */
#include "shared_memory.hpp"

#include <sys/shm.h>
#include <unistd.h>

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
