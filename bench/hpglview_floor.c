/* The floor for the hpglview benchmark: reads a file in 1 MiB blocks and writes files of
 * given sizes in 1 MiB blocks, doing no other work. What hpglview does beyond this is its
 * interpretation and drawing.
 *   hpglview_floor PLOT STEM SIZE...   writes STEM-1.svg with the first SIZE bytes, ... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20 };

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: hpglview_floor PLOT STEM SIZE...\n");
    return 2;
  }
  static char buffer[kBlock];
  unsigned long checksum = 0;
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  ssize_t got;
  while ((got = read(in, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; i += 64) checksum += (unsigned char)buffer[i];
  }
  close(in);
  memset(buffer, 'P', sizeof buffer);
  for (int page = 3; page < argc; ++page) {
    char name[4096];
    snprintf(name, sizeof name, "%s-%d.svg", argv[2], page - 2);
    const int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return 1;
    unsigned long long left = strtoull(argv[page], NULL, 10);
    while (left > 0) {
      const size_t size = left < sizeof buffer ? (size_t)left : sizeof buffer;
      if (write(out, buffer, size) != (ssize_t)size) return 1;
      left -= size;
    }
    close(out);
  }
  return (int)(checksum & 0);
}
