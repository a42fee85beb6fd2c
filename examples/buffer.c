/* Compresses a buffer into a ".zrv" stream and restores it, in C. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zarvin/zarvin.h>

int main(void) {
  size_t size = 1 << 20, i;
  unsigned char* text = malloc(size);
  for (i = 0; i < size; ++i) text[i] = (unsigned char)"Lorem ipsum dolor sit amet, "[i % 28] ^ (i / 4096 % 3);

  /* zarvin_compress_bound() is always room enough. */
  size_t room = zarvin_compress_bound(size), packed_size = 0, restored_size = 0;
  unsigned char* packed = malloc(room);
  unsigned char* restored = malloc(size);
  zarvin_options options = ZARVIN_OPTIONS_INIT;
  options.level = 9;
  zarvin_error error;
  if (zarvin_compress(text, size, packed, room, &packed_size, &options, &error) != ZARVIN_OK ||
      /* The output cap is the restored buffer's size: a stream holding more is refused. */
      zarvin_decompress(packed, packed_size, restored, size, &restored_size, NULL, &error) != ZARVIN_OK) {
    fprintf(stderr, "zarvin: %s\n", error.message);
    return 1;
  }
  printf("%zu bytes -> %zu bytes -> %zu bytes, %s\n", size, packed_size, restored_size,
         restored_size == size && memcmp(text, restored, size) == 0 ? "the same" : "DIFFERENT");
  free(text);
  free(packed);
  free(restored);
  return restored_size == size ? 0 : 1;
}
