// glibc's allocator, set for each of the tool's two kinds of work: long streams, whose
// large buffers must go back to the system as soon as they are freed, and many small
// files, whose buffers are better kept for the next file.
#pragma once

namespace zarvin::tool {

// Streams: every large buffer mapped afresh and unmapped on release, so that peak memory
// stays what the chunks in flight need whatever the stream's length. Call at start-up,
// before any other thread exists.
void use_stream_heap() noexcept;

// While it lives, large buffers freed by a thread stay in its arena for the next file:
// with many threads, mapping and unmapping the coder's buffers for every small file
// takes the process's address-space lock and interrupts every other core, and costs more
// than the coding. The arenas then hold at most what each thread needed for one file.
// The destructor returns to use_stream_heap() and gives the arenas' free memory back.
// Create and destroy it only while no other thread allocates (the workers idle).
class SmallFilesHeap {
 public:
  SmallFilesHeap() noexcept;
  ~SmallFilesHeap();
  SmallFilesHeap(const SmallFilesHeap&) = delete;
  SmallFilesHeap& operator=(const SmallFilesHeap&) = delete;
};

}  // namespace zarvin::tool
