// The floor for the statplot benchmark: reads a file twice in large blocks and writes a given
// number of bytes, doing no other work. What statplot does beyond this is its evaluation.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: statplot_floor LOG OUTPUT BYTES\n");
    return 2;
  }
  std::vector<char> buffer(64 * 1024);
  unsigned long checksum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
      for (ssize_t i = 0; i < got; i += 64) checksum += static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
    }
    close(fd);
  }
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  unsigned long long left = std::strtoull(argv[3], nullptr, 10);
  std::fill(buffer.begin(), buffer.end(), 'P');
  while (left > 0) {
    const size_t size = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
    if (write(out, buffer.data(), size) != static_cast<ssize_t>(size)) return 1;
    left -= size;
  }
  close(out);
  return static_cast<int>(checksum & 0);
}
