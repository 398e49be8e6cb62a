/* The floor of the statplot benchmark: reads the log twice and writes as many bytes as the
 * plot has, in reads and writes of 1 MiB, doing no other work. What statplot takes beyond
 * this is its evaluation. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 20 };

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: statplot_floor LOG OUTPUT BYTES\n");
    return 2;
  }
  char* buffer = malloc(kBlock);
  if (buffer == NULL) return 1;
  unsigned long checksum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    ssize_t got;
    while ((got = read(fd, buffer, kBlock)) > 0) {
      /* Touch every cache line, as a reader of the text must. */
      for (ssize_t i = 0; i < got; i += 64) checksum += (unsigned char)buffer[i];
    }
    close(fd);
  }
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  unsigned long long left = strtoull(argv[3], NULL, 10);
  memset(buffer, 'P', kBlock);
  while (left > 0) {
    const size_t size = left < kBlock ? (size_t)left : (size_t)kBlock;
    if (write(out, buffer, size) != (ssize_t)size) return 1;
    left -= size;
  }
  if (close(out) != 0) return 1;
  free(buffer);
  return (int)(checksum & 0);
}
