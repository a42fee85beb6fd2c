/* The zarvin library: lossless compression into ".zrv" streams, as the zarvin tool writes
 * them, and back.
 *
 *   buffers    zarvin_compress_bound, zarvin_compress, zarvin_decompress (with an output
 *              cap), zarvin_content_size
 *   streaming  zarvin_compressor / zarvin_decompressor: input pushed in pieces of any
 *              size, output pulled in pieces of any size
 *   frames     one chunk as one frame of a stream, for writers and readers that split a
 *              stream among processes: zarvin_chunk_length, zarvin_encode_frame,
 *              zarvin_peek_frame, zarvin_decode_frame, zarvin_place_frame,
 *              zarvin_crc32[_combine]
 *   files      zarvin_compress_fd, zarvin_decompress_fd
 *
 * Conventions. Every call that can fail returns a zarvin_code (ZARVIN_OK = 0) and takes a
 * zarvin_error* as its last argument: when it is not NULL the call fills it (code and a
 * readable reason, "" on success). The library keeps no global state: calls on different
 * contexts, or with no context, may run on any threads at once; one context is used by one
 * thread at a time. Lengths are size_t, contents are bytes. A failed call writes nothing to
 * its output counts but 0, and what it wrote into a caller's buffer is unspecified. */
#ifndef ZARVIN_ZARVIN_H
#define ZARVIN_ZARVIN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZARVIN_API __attribute__((visibility("default")))
#else
#define ZARVIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ---------------------------------------------------------------------- */

#define ZARVIN_VERSION_MAJOR 0
#define ZARVIN_VERSION_MINOR 1
#define ZARVIN_VERSION_PATCH 0
#define ZARVIN_VERSION_NUMBER (ZARVIN_VERSION_MAJOR * 10000 + ZARVIN_VERSION_MINOR * 100 + ZARVIN_VERSION_PATCH)
#define ZARVIN_VERSION_STRING "0.1.0"

/* The version of the library linked at run time: ZARVIN_VERSION_NUMBER and
 * ZARVIN_VERSION_STRING of the header it was built with. */
ZARVIN_API unsigned zarvin_version_number(void);
ZARVIN_API const char* zarvin_version_string(void);

/* ---- Errors ----------------------------------------------------------------------- */

typedef enum zarvin_code {
  ZARVIN_OK = 0,
  ZARVIN_ERROR_CORRUPT = 1,          /* the bytes break a rule of the format (checksum, lengths) */
  ZARVIN_ERROR_TRUNCATED = 2,        /* the bytes end before their stream does */
  ZARVIN_ERROR_TOO_LARGE = 3,        /* the output does not fit the caller's buffer or cap */
  ZARVIN_ERROR_OUT_OF_MEMORY = 4,    /* memory (or a thread) the work needs was not there */
  ZARVIN_ERROR_INVALID_ARGUMENT = 5, /* an option out of range, a NULL pointer, a call out of turn */
  ZARVIN_ERROR_UNSUPPORTED = 6,      /* a version or flag this library does not know */
  ZARVIN_ERROR_IO = 7,               /* reading or writing a file descriptor failed */
  ZARVIN_ERROR_INTERNAL = 8          /* a fault of the library itself (please report it) */
} zarvin_code;

#define ZARVIN_MESSAGE_SIZE 256

/* What went wrong: the code and a reason a person can read ("checksum mismatch in frame
 * 3"), NUL-terminated, cut to fit. Owned by the caller, so reading it is thread-safe. */
typedef struct zarvin_error {
  zarvin_code code;
  char message[ZARVIN_MESSAGE_SIZE];
} zarvin_error;

/* A short lower-case name of `code` ("corrupt", "truncated", ...); "unknown" for a value
 * that is not a zarvin_code. A static string. */
ZARVIN_API const char* zarvin_code_name(zarvin_code code);

/* ---- Options ---------------------------------------------------------------------- */

#define ZARVIN_MIN_LEVEL 1
#define ZARVIN_MAX_LEVEL 19
#define ZARVIN_DEFAULT_LEVEL 3 /* what the zarvin tool uses when given no level */
/* Levels -1 (fast) down to ZARVIN_MIN_FAST_LEVEL (fastest) trade size for speed below 1. */
#define ZARVIN_MIN_FAST_LEVEL (-7)
/* A library caller computes on its own thread unless it asks for more. */
#define ZARVIN_DEFAULT_THREADS 1
#define ZARVIN_MAX_THREADS 256
/* threads = ZARVIN_THREADS_ALL: one per processor this process may use. */
#define ZARVIN_THREADS_ALL 0
/* chunk_length: 0 for the level's, zarvin_level_chunk_length(level) (32 MiB, the longest a
 * frame holds, from level 2 on; 2 MiB at level 1 and the fast levels), else a
 * multiple of ZARVIN_CHUNK_LENGTH_UNIT from ZARVIN_MIN_CHUNK_LENGTH to
 * ZARVIN_MAX_CHUNK_LENGTH. */
#define ZARVIN_CHUNK_LENGTH_UNIT (64u * 1024u)
#define ZARVIN_MIN_CHUNK_LENGTH ZARVIN_CHUNK_LENGTH_UNIT
#define ZARVIN_MAX_CHUNK_LENGTH (32u * 1024u * 1024u)

/* How to compress and with how many threads. Start from zarvin_options_init() (or
 * ZARVIN_OPTIONS_INIT) and set the fields you need; a NULL options pointer means the
 * defaults. Calls refuse (ZARVIN_ERROR_INVALID_ARGUMENT, naming the field) a level outside
 * ZARVIN_MIN_LEVEL..ZARVIN_MAX_LEVEL and ZARVIN_MIN_FAST_LEVEL..-1 (0 included), threads
 * above ZARVIN_MAX_THREADS, a chunk length other than 0 or the lengths above, and a
 * reserved field that is not 0; nothing is clamped. Decoders read only `threads` (a
 * decoder reads a stream of any chunk length). The bytes written depend on the input, the
 * level and the chunk length, never on the thread count. */
typedef struct zarvin_options {
  int level;             /* ZARVIN_DEFAULT_LEVEL */
  unsigned threads;      /* ZARVIN_DEFAULT_THREADS; ZARVIN_THREADS_ALL for every processor */
  uint32_t chunk_length; /* input bytes per frame; 0: zarvin_level_chunk_length(level). Shorter
                          * chunks make more frames, each decodable apart (zarvin_decode_frame),
                          * for a slightly larger stream and less memory. */
  uint32_t reserved[5];  /* 0: room for later fields, whose 0 will mean their default */
} zarvin_options;

#define ZARVIN_OPTIONS_INIT {ZARVIN_DEFAULT_LEVEL, ZARVIN_DEFAULT_THREADS, 0, {0, 0, 0, 0, 0}}

/* Sets every field of `options` to its default. */
ZARVIN_API void zarvin_options_init(zarvin_options* options);

/* ZARVIN_OK when every call would accept `options` (NULL included), else the refusal. */
ZARVIN_API zarvin_code zarvin_options_check(const zarvin_options* options, zarvin_error* error);

/* ---- Buffers ---------------------------------------------------------------------- */

/* The most bytes zarvin_compress writes for `src_size` input bytes, at any level and chunk
 * length; 0 when
 * that bound does not fit a size_t. */
ZARVIN_API size_t zarvin_compress_bound(size_t src_size);

/* Compresses src[0, src_size) into one ".zrv" stream at dst, the same bytes the zarvin
 * tool writes at that level. `src` may be NULL when src_size is 0; src and dst must not
 * overlap. On success
 * *dst_size is the stream's length. Fails with ZARVIN_ERROR_TOO_LARGE when the stream does
 * not fit dst_capacity (zarvin_compress_bound always fits), INVALID_ARGUMENT for options,
 * OUT_OF_MEMORY. */
ZARVIN_API zarvin_code zarvin_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                       size_t* dst_size, const zarvin_options* options, zarvin_error* error);

/* Decodes the ".zrv" stream src[0, src_size) (concatenated streams decode as one) into
 * dst, writing at most dst_capacity bytes: the output cap; src and dst must not overlap.
 * On success *dst_size is the
 * restored length. Every frame's checksum is checked; the refusals are CORRUPT ("checksum
 * mismatch in frame N", "not a .zrv stream", ...), TRUNCATED, UNSUPPORTED, TOO_LARGE (the
 * contents exceed dst_capacity: nothing past it is written), INVALID_ARGUMENT (options),
 * OUT_OF_MEMORY. Reads nothing outside src. */
ZARVIN_API zarvin_code zarvin_decompress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                         size_t* dst_size, const zarvin_options* options, zarvin_error* error);

/* The contents' length that the frame headers of the stream src[0, src_size) claim, from
 * the headers alone (nothing is decoded or checksummed, so zarvin_decompress may still
 * refuse the stream). Fails as zarvin_decompress does for what headers show: a stream cut
 * short, a foreign or damaged header. */
ZARVIN_API zarvin_code zarvin_content_size(const void* src, size_t src_size, uint64_t* content_size,
                                           zarvin_error* error);

/* ---- Push compression --------------------------------------------------------------- */

/* A compression context: one stream at a time, fed in pieces. Memory: at most a few
 * chunks (of the options' chunk length) per thread, whatever the stream's length.
 *
 *   loop: zarvin_compressor_push(c, piece, n, &taken); then pull until it gives 0 bytes;
 *         push the rest of the piece (piece + taken) again
 *   end:  zarvin_compressor_end(c); then pull until it gives 0 bytes
 *
 * Pushing a stream in any pieces and ending it writes exactly the bytes of zarvin_compress
 * on the whole input. After end (and once its output is pulled) the next push starts a new
 * stream. A failure sticks: every later call but reset and free returns the same code and
 * reason. */
typedef struct zarvin_compressor zarvin_compressor;

/* A new context for `options` (NULL: defaults), or NULL with the refusal in `error`. */
ZARVIN_API zarvin_compressor* zarvin_compressor_create(const zarvin_options* options, zarvin_error* error);

/* Frees `compressor` and what it holds, joining its threads. NULL is accepted. */
ZARVIN_API void zarvin_compressor_free(zarvin_compressor* compressor);

/* Takes up to src_size bytes of input; *taken says how many. It takes fewer only while
 * output waits to be pulled: pull it, then push the rest. With worker threads, returns
 * once the input is handed to them; it may wait for the oldest chunk when all are busy. */
ZARVIN_API zarvin_code zarvin_compressor_push(zarvin_compressor* compressor, const void* src, size_t src_size,
                                              size_t* taken, zarvin_error* error);

/* Copies up to dst_capacity bytes of finished output to dst; *written says how many (0:
 * nothing is ready now). Before end never waits for work in flight; after end, when
 * nothing is ready, waits for the next frame, so that 0 bytes then means the stream's
 * output is all out. */
ZARVIN_API zarvin_code zarvin_compressor_pull(zarvin_compressor* compressor, void* dst, size_t dst_capacity,
                                              size_t* written, zarvin_error* error);

/* Bytes of finished output ready to pull; after end it waits as pull does (0 then: all
 * output was pulled). */
ZARVIN_API size_t zarvin_compressor_pending(const zarvin_compressor* compressor);

/* Makes everything pushed so far decodable from the output pulled after it: waits for the
 * work in flight and, when input is held back, ends the stream there (its last frame) and
 * lets the following input start a new stream after it. A decoder reads the two as one
 * stream of the same contents, but the bytes then differ from those of zarvin_compress.
 * Does nothing when nothing was pushed since the last flush or end. */
ZARVIN_API zarvin_code zarvin_compressor_flush(zarvin_compressor* compressor, zarvin_error* error);

/* Ends the stream (a stream with no input is one empty frame): every pushed byte is on
 * its way to a frame, and pull gives the rest of the stream, each frame as soon as it is
 * done, until it gives 0 bytes. Does not wait for the work in flight; a failure of that
 * work is returned by the pull that reaches it. */
ZARVIN_API zarvin_code zarvin_compressor_end(zarvin_compressor* compressor, zarvin_error* error);

/* Drops the stream in progress (input held, output not yet pulled, a failure) once the
 * work in flight is done, and starts over: the next push starts a new stream. The context
 * keeps its threads, coders and buffers, so a context reused stream after stream (after
 * end and the last pull, or after a reset) takes no fresh memory for each once its
 * buffers have grown to the streams' frames. Fails only with INVALID_ARGUMENT for NULL. */
ZARVIN_API zarvin_code zarvin_compressor_reset(zarvin_compressor* compressor, zarvin_error* error);

/* ---- Push decompression ------------------------------------------------------------- */

/* A decompression context, fed a ".zrv" stream (or concatenated streams) in pieces. Output
 * comes frame by frame, and no byte of a frame before that frame's checksum matched.
 * Memory: at most a few frames per thread, whatever the stream's length or claims.
 *
 *   loop: zarvin_decompressor_push(d, piece, n, &taken); then pull until it gives 0 bytes;
 *         push the rest of the piece again
 *   end:  zarvin_decompressor_end(d); then pull until it gives 0 bytes
 *
 * A refusal (the codes of zarvin_decompress) sticks until a reset: push and end return it;
 * pull first gives out the output of the frames before the faulty one, then returns it. */
typedef struct zarvin_decompressor zarvin_decompressor;

/* A new context for `options` (NULL: defaults; only threads is read), or NULL with the
 * refusal in `error`. */
ZARVIN_API zarvin_decompressor* zarvin_decompressor_create(const zarvin_options* options, zarvin_error* error);

/* Frees `decompressor` and what it holds, joining its threads. NULL is accepted. */
ZARVIN_API void zarvin_decompressor_free(zarvin_decompressor* decompressor);

/* Takes up to src_size bytes of the stream; *taken says how many. It takes fewer only while
 * output waits to be pulled: pull it, then push the rest. A frame's segments are decoded
 * as their bytes arrive (on worker threads when there are any); its output comes once the
 * whole frame is in and its checksum matched. */
ZARVIN_API zarvin_code zarvin_decompressor_push(zarvin_decompressor* decompressor, const void* src, size_t src_size,
                                                size_t* taken, zarvin_error* error);

/* Copies up to dst_capacity bytes of checked output to dst; *written says how many (0:
 * nothing is ready now). Before end never waits for work in flight; after end, when
 * nothing is ready, waits for the next frame's check, so that 0 bytes then means the
 * output is all out. */
ZARVIN_API zarvin_code zarvin_decompressor_pull(zarvin_decompressor* decompressor, void* dst, size_t dst_capacity,
                                                size_t* written, zarvin_error* error);

/* Bytes of checked output ready to pull; after end it waits as pull does (0 then: all
 * output was pulled). */
ZARVIN_API size_t zarvin_decompressor_pending(const zarvin_decompressor* decompressor);

/* 1 when the input pushed so far ends exactly at the end of a whole stream, else 0. */
ZARVIN_API int zarvin_decompressor_at_stream_end(const zarvin_decompressor* decompressor);

/* Says the input has ended. Refuses a stream cut short (TRUNCATED) or no stream at all
 * (CORRUPT), after waiting for the frames in flight (a fault of theirs comes first). When
 * the input ends where a whole stream ends, returns without waiting: pull gives the rest
 * of the output, each frame once checked, until it gives 0 bytes, and returns a fault of
 * those frames once the output before it is out. Afterwards the context reads a new
 * stream from its next push (which first waits for the frames still in flight). */
ZARVIN_API zarvin_code zarvin_decompressor_end(zarvin_decompressor* decompressor, zarvin_error* error);

/* Drops the stream in progress (input held, frames not yet pulled, a refusal) once the
 * work in flight is done, and starts over: the next push reads a new stream. The context
 * keeps its threads, decoders and buffers, so a context reused stream after stream (after
 * end and the last pull, or after a reset) takes no fresh memory for each once its
 * buffers have grown to the streams' frames. Fails only with INVALID_ARGUMENT for NULL. */
ZARVIN_API zarvin_code zarvin_decompressor_reset(zarvin_decompressor* decompressor, zarvin_error* error);

/* ---- Frames, for writers and readers that split a stream ------------------------------ */

/* The chunk length of a writer at `level` whose options set no chunk_length: every frame
 * of a stream holds this many input bytes but the last, which holds 0 up to this many.
 * ZARVIN_MAX_CHUNK_LENGTH from level 2 on; 2 MiB at level 1 and the fast levels, whose
 * files of a few MiB then compress on many threads at once. 0 for a level out of range. */
ZARVIN_API size_t zarvin_level_chunk_length(int level);
/* zarvin_level_chunk_length(ZARVIN_DEFAULT_LEVEL): ZARVIN_MAX_CHUNK_LENGTH. */
ZARVIN_API size_t zarvin_chunk_length(void);

/* The most bytes zarvin_encode_frame writes for a chunk of `chunk_size` bytes. */
ZARVIN_API size_t zarvin_frame_bound(size_t chunk_size);

/* Where a frame sits in its stream. index: the frame's number, 0 for the first. offset:
 * the stream's contents before it (index * the writer's chunk length, when every chunk
 * before it is whole: frames placed from pieces may hold less). crc_before: the
 * CRC-32 of those contents (zarvin_crc32 of them, or zarvin_crc32_combine of per-chunk
 * CRCs; 0 when there are none). */
typedef struct zarvin_frame_position {
  uint64_t index;
  uint64_t offset;
  uint32_t crc_before;
} zarvin_frame_position;

/* Encodes chunk[0, chunk_size) as the frame at `position` of a stream, into dst: the very
 * bytes zarvin_compress writes for that frame with the same options, so frames encoded
 * apart and concatenated in order are the stream. `last` (0 or 1) marks the stream's last
 * frame; every other chunk must be exactly the options' chunk length (0:
 * zarvin_level_chunk_length(level)), and position->offset index times that. *dst_size is the frame's
 * length. Fails with TOO_LARGE when the frame does not fit dst_capacity
 * (zarvin_frame_bound always fits), INVALID_ARGUMENT for options, a chunk of the wrong
 * length or a position that cannot be. */
ZARVIN_API zarvin_code zarvin_encode_frame(const void* chunk, size_t chunk_size, const zarvin_frame_position* position,
                                           int last, const zarvin_options* options, void* dst, size_t dst_capacity,
                                           size_t* dst_size, zarvin_error* error);

/* What a frame's header says. */
typedef struct zarvin_frame_info {
  uint64_t frame_size;   /* the whole frame's length in the stream */
  uint64_t content_size; /* its chunk's length */
  int last;              /* 1 when it is its stream's last frame */
  uint32_t version;      /* the frame format's version */
  zarvin_frame_position position; /* the place in its stream the frame claims (version 1
                                   * frames claim none: zeros) */
  uint32_t reserved[4];
} zarvin_frame_info;

/* The most bytes zarvin_peek_frame needs from a frame's start. */
ZARVIN_API size_t zarvin_frame_header_size(void);

/* Reads the header of the frame whose first bytes are src[0, src_size) (at least
 * zarvin_frame_header_size() bytes, fewer only where the stream ends) and that is frame
 * number `index` (from 0) of its stream, for the reasons a refusal gives. Lets a reader
 * step from frame to frame without decoding. Refusals: CORRUPT (not a frame header),
 * TRUNCATED, UNSUPPORTED, TOO_LARGE. */
ZARVIN_API zarvin_code zarvin_peek_frame(const void* src, size_t src_size, uint64_t index, zarvin_frame_info* info,
                                         zarvin_error* error);

/* Decodes the one whole frame src[0, src_size) found at `position` of its stream into dst
 * (at most dst_capacity bytes; the frame's content_size is enough), after checking it
 * against that position and its checksum: nothing is written when it is refused.
 * *dst_size is the chunk's length. The stream may have any chunk length, but `position`
 * must be one a frame can have: INVALID_ARGUMENT for index 0 past offset 0, offset 0 with
 * crc_before other than 0, an offset over index * ZARVIN_MAX_CHUNK_LENGTH, or index
 * UINT64_MAX. Other refusals as zarvin_decompress's (CORRUPT "frame out of order",
 * "stream offset mismatch", ... when the frame claims another place). */
ZARVIN_API zarvin_code zarvin_decode_frame(const void* src, size_t src_size, const zarvin_frame_position* position,
                                           void* dst, size_t dst_capacity, size_t* dst_size, zarvin_error* error);

/* Writes the whole frame src[0, src_size) into dst as the frame at `position` of a stream,
 * its last frame when `last` is 1: the same chunk, descriptors and payloads, with the
 * place, flag, header checksum and totals of its new place (20 bytes more when it becomes
 * last, 20 fewer when it stops being last). For writers that encode pieces of a stream
 * before their places are known (a partition of unknown length on each process, a chunk
 * whose CRC-32 before it is not known yet) and place the frames in order once they are.
 * dst may be src. When `next` is not NULL it receives the place of the frame after it.
 * Only the header is checked: a damaged frame stays damaged, and its reader refuses it.
 * Refusals: the header's (CORRUPT, TRUNCATED), UNSUPPORTED for a version 1 frame (it has
 * no place), INVALID_ARGUMENT when src_size is not the frame's length, for a position no
 * frame can have (as zarvin_decode_frame's) or one whose next overflows, TOO_LARGE when
 * the frame does not fit dst_capacity. */
ZARVIN_API zarvin_code zarvin_place_frame(const void* src, size_t src_size, const zarvin_frame_position* position,
                                          int last, void* dst, size_t dst_capacity, size_t* dst_size,
                                          zarvin_frame_position* next, zarvin_error* error);

/* The CRC-32 (gzip's) of bytes[0, size) continuing `crc` (0 to start). */
ZARVIN_API uint32_t zarvin_crc32(uint32_t crc, const void* bytes, size_t size);

/* The CRC-32 of A followed by B from crc_a = CRC-32(A), crc_b = CRC-32(B) and B's length. */
ZARVIN_API uint32_t zarvin_crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

/* ---- Listing ---------------------------------------------------------------------- */

/* One segment of a frame as its descriptor says: the names are static strings ("none",
 * "byte-delta", "lane-delta", "byte-planes", ...; "stored", "deflate", "zstd",
 * "zstd-linked" (zstd against the segment before it); the kind, as `zarvin -l` counts it:
 * "plain" (a coder alone), "transformed" (a transform before its coder), "stored" (its
 * own bytes) or "formula"). */
typedef struct zarvin_segment_info {
  uint64_t offset;       /* where it starts in its frame's chunk */
  uint32_t content_size; /* its bytes */
  uint32_t stored_size;  /* its payload's bytes */
  const char* transform;
  uint32_t stride;       /* the transform's stride or record length (1 where it has none) */
  const char* coder;
  const char* kind;
} zarvin_segment_info;

/* One frame as its header and tables describe it; `segments` (segment_count of them) is
 * valid only during the call that hands it out. */
typedef struct zarvin_frame_listing {
  uint64_t number;       /* counted from 1 over the whole input */
  zarvin_frame_info header;
  size_t segment_count;
  const zarvin_segment_info* segments;
} zarvin_frame_listing;

/* Called once per frame, in order; a return other than 0 stops the walk, which then
 * fails with ZARVIN_ERROR_INVALID_ARGUMENT ("listing stopped by the caller"). */
typedef int (*zarvin_list_callback)(const zarvin_frame_listing* frame, void* user);

/* Walks the frames of the stream (one or several concatenated) in src[0, src_size), or read
 * from the open descriptor in_fd, without decoding their payloads: headers and tables
 * only, with memory that does not grow with the stream. Checks what zarvin_decompress
 * checks short of decoding and the chunk checksums, and refuses with the same reasons;
 * the frames handed out before a refusal were whole. */
ZARVIN_API zarvin_code zarvin_list(const void* src, size_t src_size, zarvin_list_callback visit, void* user,
                                   zarvin_error* error);
ZARVIN_API zarvin_code zarvin_list_fd(int in_fd, zarvin_list_callback visit, void* user, zarvin_error* error);

/* ---- Files ------------------------------------------------------------------------ */

/* Compresses everything read from the open descriptor in_fd into one stream written to
 * out_fd, with bounded memory. The descriptors stay the caller's (neither is closed).
 * Descriptors of any kind (files, pipes, sockets), blocking or not: the call blocks, waiting
 * (poll) where a non-blocking descriptor is not ready; reads and writes cut short or
 * interrupted by a signal are carried on; a pipe whose reader has gone raises SIGPIPE
 * unless the caller ignores it ("write error: Broken pipe" then).
 * Fails with IO ("read error: ...", "write error: ..."), INVALID_ARGUMENT, OUT_OF_MEMORY;
 * what was written before a failure stays written. */
ZARVIN_API zarvin_code zarvin_compress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error);

/* Decodes the stream read from in_fd onto out_fd, frame by frame, each after its checksum
 * matched. On a refusal (the codes of zarvin_decompress, or IO) the frames before the
 * faulty one have been written: a caller that must not keep part of a stream discards the
 * output. */
ZARVIN_API zarvin_code zarvin_decompress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error);

#ifdef __cplusplus
}
#endif

#endif /* ZARVIN_ZARVIN_H */
