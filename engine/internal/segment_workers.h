// Segment coders kept for reuse: each task of a stream takes one, codes its segment and
// gives it back, so a stream makes only as many coders (and their contexts and buffers)
// as segments are coded at once, whatever its length.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/codec/segment_codec.h"

namespace zarvin {

// Workers of one kind shared by the tasks of a stream. Thread-safe.
template <typename Worker>
class WorkerShelf {
 public:
  using Make = std::function<std::unique_ptr<Worker>()>;
  explicit WorkerShelf(Make make) : make_(std::move(make)) {}

  // A worker taken from the shelf, given back when the lease goes.
  class Lease {
   public:
    Lease(WorkerShelf& shelf, std::unique_ptr<Worker> worker) noexcept : shelf_(&shelf), worker_(std::move(worker)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (worker_) shelf_->give(std::move(worker_));
    }
    Worker& operator*() const noexcept { return *worker_; }
    Worker* operator->() const noexcept { return worker_.get(); }

   private:
    WorkerShelf* shelf_;
    std::unique_ptr<Worker> worker_;
  };

  // A worker from the shelf, or a new one. Throws std::bad_alloc.
  [[nodiscard]] Lease take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<Worker> w = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(w));
      }
    }
    return Lease(*this, make_());
  }

 private:
  void give(std::unique_ptr<Worker> worker) noexcept {
    std::lock_guard lock(mutex_);
    try {
      free_.push_back(std::move(worker));
    } catch (...) {  // no room to keep it: it goes
    }
  }

  Make make_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> free_;
};

using EncoderShelf = WorkerShelf<codec::SegmentEncoder>;
using DecoderShelf = WorkerShelf<codec::SegmentDecoder>;

}  // namespace zarvin
