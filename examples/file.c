/* Compresses (c) or restores (d) a file, in C:  file_example c|d INPUT OUTPUT */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <zarvin/zarvin.h>

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
    fprintf(stderr, "usage: %s c|d INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  int in = open(argv[2], O_RDONLY);
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("open");
    return 1;
  }
  zarvin_options options = ZARVIN_OPTIONS_INIT;
  options.threads = ZARVIN_THREADS_ALL; /* a whole file: every processor may help */
  zarvin_error error;
  zarvin_code code = argv[1][0] == 'c' ? zarvin_compress_fd(in, out, &options, &error)
                                       : zarvin_decompress_fd(in, out, &options, &error);
  close(in);
  if (close(out) != 0 && code == ZARVIN_OK) {
    perror("close");
    return 1;
  }
  if (code != ZARVIN_OK) {
    fprintf(stderr, "zarvin: %s: %s\n", argv[2], error.message);
    unlink(argv[3]); /* never leave part of an output behind */
    return 1;
  }
  return 0;
}
