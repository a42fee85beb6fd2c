/* The C interface used from C (built as C99 with -pedantic): a buffer's round trip. */
#include <stdlib.h>
#include <string.h>

#include <zarvin/zarvin.h>

/* The C++ test repeats this declaration by hand, so the two have to change together. */
int api_test_c_round_trip(void);

int api_test_c_round_trip(void) {
  enum { kSize = 100000 };
  unsigned char* input = malloc(kSize);
  size_t bound = zarvin_compress_bound(kSize);
  unsigned char* packed = malloc(bound);
  unsigned char* back = malloc(kSize);
  zarvin_options options = ZARVIN_OPTIONS_INIT;
  zarvin_error error;
  size_t packed_size = 0, back_size = 0;
  int ok = 0;
  size_t i;
  /* One exit serves every failure: ok is still 0, and free() accepts NULL. */
  if (input == NULL || packed == NULL || back == NULL) goto done;
  /* Of every 251 bytes, 200 cycle through 'a' to 'g' and 51 vary: i = 200 gives 6200, stored as
     56. */
  for (i = 0; i < kSize; ++i) input[i] = (unsigned char)(i % 251 < 200 ? 'a' + i % 7 : i * 31);
  if (zarvin_compress(input, kSize, packed, bound, &packed_size, &options, &error) != ZARVIN_OK) goto done;
  if (zarvin_decompress(packed, packed_size, back, kSize, &back_size, &options, &error) != ZARVIN_OK) goto done;
  /* The stream also has to be smaller than the input. */
  ok = back_size == kSize && memcmp(input, back, kSize) == 0 && packed_size < kSize;
done:
  free(input);
  free(packed);
  free(back);
  return ok;
}
