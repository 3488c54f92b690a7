// The I/O floor of one encoding run: the reads, writes, cuts, syncs and
// renames a run of the program cannot do without, and nothing else (no
// cipher, no console). The whole-run benchmarks time the program against
// it side by side.
//
// The data goes source -> W1 -> W2 -> W1 ... -> destination: 23 copies
// through two work files with 1 MiB buffers. A work file is rewritten over
// its own blocks (never opened with O_TRUNC, which on ext4 pushes each copy
// out to the device) and then cut to the bytes written. The last copy
// writes the destination under a temporary name, syncs it, renames it into
// place and syncs the folder. Each work file is then cleared: overwritten
// with '0', synced, cut to nothing, one '0' written, synced, and removed.
//
//   cc -O2 bench/floor.c -o build/floor
//   (cd SCRATCH && "$OLDPWD/build/floor" SOURCE)   # leaves floor_dst there
//
// bench/floor_matches_test.sh checks that it makes the same system calls
// as the floor of the shared benchmark notes.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CHUNK (1 << 20)

static char chunk[CHUNK];

static void give_up(const char* step) {
  perror(step);
  exit(1);
}

// One stage's copy, the output rewritten over its own blocks; sync_it: the
// output is the destination, which must reach the device before its rename.
static void copy_stage(const char* input, const char* output, int sync_it) {
  const int from = open(input, O_RDONLY);
  const int to = open(output, O_WRONLY | O_CREAT, 0600);
  if (from < 0 || to < 0) give_up("open");
  off_t length = 0;
  for (;;) {
    const ssize_t got = read(from, chunk, CHUNK);
    if (got <= 0) break;
    if (write(to, chunk, (size_t)got) != got) give_up("write");
    length += got;
  }
  if (ftruncate(to, length) != 0) give_up("ftruncate");
  if (sync_it && fsync(to) != 0) give_up("fsync");
  close(from);
  close(to);
}

// Overwrite, sync, cut to nothing, one '0', sync, remove.
static void clear_work_file(const char* name) {
  const int fd = open(name, O_WRONLY);
  if (fd < 0) give_up("open");
  const off_t size = lseek(fd, 0, SEEK_END);
  lseek(fd, 0, SEEK_SET);
  memset(chunk, '0', CHUNK);
  off_t left = size;
  while (left > 0) {
    const size_t piece = left > CHUNK ? CHUNK : (size_t)left;
    if (write(fd, chunk, piece) != (ssize_t)piece) give_up("write");
    left -= (off_t)piece;
  }
  if (fsync(fd) != 0) give_up("fsync");
  if (ftruncate(fd, 0) != 0) give_up("ftruncate");
  if (pwrite(fd, "0", 1, 0) != 1) give_up("pwrite");
  if (fsync(fd) != 0) give_up("fsync");
  close(fd);
  unlink(name);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor SOURCE\n");
    return 2;
  }
  static const char* const work[2] = {"floor_w1", "floor_w2"};
  // Stage 1 writes W1, stage 2 W2, and so on: stage 22 leaves W2.
  copy_stage(argv[1], work[0], 0);
  for (int stage = 2; stage <= 22; ++stage) {
    copy_stage(work[stage % 2], work[(stage + 1) % 2], 0);
  }
  copy_stage(work[1], "floor_dst.tmp", 1);
  if (rename("floor_dst.tmp", "floor_dst") != 0) give_up("rename");
  const int folder = open(".", O_RDONLY);
  if (folder < 0 || fsync(folder) != 0) give_up("fsync folder");
  close(folder);
  clear_work_file(work[0]);
  clear_work_file(work[1]);
  return 0;
}
