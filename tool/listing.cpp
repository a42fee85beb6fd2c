// The -l listing, as text and as JSON.
#include "tool/listing.h"

#include <algorithm>
#include <cstdio>

#include "tool/format_text.h"
#include "tool/json.h"

namespace zarvin::tool {
namespace {

constexpr char kMarks[] = {'d', 'c', 'r', 'f'};
constexpr const char* kKindNames[] = {"deflate", "chain", "raw", "formula"};
constexpr std::size_t kKinds = 4;

std::size_t index_of(SegmentKind kind) { return static_cast<std::size_t>(kind) < kKinds ? static_cast<std::size_t>(kind) : 0; }

// Original size over stored size; 0 for an empty stream.
double ratio_of(std::uint64_t original, std::uint64_t compressed) {
  return original == 0 || compressed == 0 ? 0.0 : static_cast<double>(original) / static_cast<double>(compressed);
}

std::uint64_t segment_count(const StreamInfo& info) {
  std::uint64_t n = 0;
  for (const FrameInfo& f : info.frames) n += f.segments.size();
  return n;
}

// A segment's transform, with its stride where it takes one: "lane-delta/4".
std::string recipe_name(const codec::SegmentRecipe& recipe) {
  if (recipe.stride == 1) return codec::transform_name(recipe.transform);
  return format_text("%s/%u", codec::transform_name(recipe.transform), static_cast<unsigned>(recipe.stride));
}

std::string row(std::uint64_t frames, std::uint64_t segments, const KindCounts& k, std::uint64_t compressed,
                std::uint64_t original, const std::string& name) {
  using ull = unsigned long long;
  return format_text("%6llu %8llu %7llu %6llu %5llu %7llu %13llu %13llu %7.3f  %s\n", static_cast<ull>(frames),
                static_cast<ull>(segments), static_cast<ull>(k[0]), static_cast<ull>(k[1]), static_cast<ull>(k[2]),
                static_cast<ull>(k[3]), static_cast<ull>(compressed), static_cast<ull>(original),
                ratio_of(original, compressed), name.c_str());
}

}  // namespace

KindCounts count_kinds(const StreamInfo& info) {
  KindCounts counts{};
  for (const FrameInfo& f : info.frames) {
    for (const SegmentInfo& segment : f.segments) ++counts[index_of(segment.kind)];
  }
  return counts;
}

std::string segment_map(const StreamInfo& info, std::size_t width) {
  const std::uint64_t segments = segment_count(info);
  if (segments == 0 || width == 0) return {};
  std::string map;
  if (segments <= width) {
    for (const FrameInfo& f : info.frames) {
      for (const SegmentInfo& segment : f.segments) map += kMarks[index_of(segment.kind)];
    }
    return map;
  }
  // Each cell covers total/width original bytes; a segment covers its own.
  if (info.original_size == 0) return {};
  const double total = static_cast<double>(info.original_size);
  std::vector<std::array<double, kKinds>> cells(width, std::array<double, kKinds>{});
  double offset = 0;
  for (const FrameInfo& f : info.frames) {
    for (const SegmentInfo& segment : f.segments) {
      const double length = static_cast<double>(segment.original_length);
      const std::size_t kind = index_of(segment.kind);
      // Spread [offset, offset + length) over the cells it touches.
      double start = offset;
      const double end = offset + length;
      while (start < end) {
        const std::size_t cell = std::min(width - 1, static_cast<std::size_t>(start / total * static_cast<double>(width)));
        const double cell_end = static_cast<double>(cell + 1) * total / static_cast<double>(width);
        const double stop = cell == width - 1 ? end : std::min(end, cell_end);
        if (stop <= start) break;
        cells[cell][kind] += stop - start;
        start = stop;
      }
      offset = end;
    }
  }
  for (const auto& cell : cells) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < kKinds; ++k) {
      if (cell[k] > cell[best]) best = k;
    }
    map += kMarks[best];
  }
  return map;
}

std::string list_header() {
  return format_text("%6s %8s %7s %6s %5s %7s %13s %13s %7s  %s\n", "Frames", "Segments", "Deflate", "Chain", "Raw",
                "Formula", "Compressed", "Original", "Ratio", "File");
}

std::string list_row(const std::string& name, const StreamInfo& info) {
  return row(info.frames.size(), segment_count(info), count_kinds(info), info.compressed_size, info.original_size, name);
}

std::string list_totals(const std::vector<StreamInfo>& infos) {
  std::uint64_t frames = 0;
  std::uint64_t segments = 0;
  std::uint64_t compressed = 0;
  std::uint64_t original = 0;
  KindCounts kinds{};
  for (const StreamInfo& info : infos) {
    frames += info.frames.size();
    segments += segment_count(info);
    compressed += info.compressed_size;
    original += info.original_size;
    const KindCounts k = count_kinds(info);
    for (std::size_t i = 0; i < kKinds; ++i) kinds[i] += k[i];
  }
  return row(frames, segments, kinds, compressed, original, format_text("(%zu files)", infos.size()));
}

std::string list_verbose(const std::string& name, const StreamInfo& info) {
  using ull = unsigned long long;
  const KindCounts k = count_kinds(info);
  std::string out = name + "\n";
  const std::uint64_t segments = segment_count(info);
  out += format_text("  %llu %s, %llu %s: %llu deflate, %llu chain, %llu raw, %llu formula\n",
                static_cast<ull>(info.frames.size()), info.frames.size() == 1 ? "frame" : "frames",
                static_cast<ull>(segments), segments == 1 ? "segment" : "segments", static_cast<ull>(k[0]),
                static_cast<ull>(k[1]), static_cast<ull>(k[2]), static_cast<ull>(k[3]));
  out += format_text("  %llu bytes from %llu, ratio %.3f\n", static_cast<ull>(info.compressed_size),
                static_cast<ull>(info.original_size), ratio_of(info.original_size, info.compressed_size));
  out += format_text("  %6s %13s %13s %8s %7s %6s %5s %7s\n", "frame", "original", "stored", "segments", "deflate", "chain",
                "raw", "formula");
  std::size_t index = 0;
  for (const FrameInfo& f : info.frames) {
    StreamInfo one;
    one.frames.push_back(f);
    const KindCounts fk = count_kinds(one);
    out += format_text("  %6zu %13llu %13llu %8zu %7llu %6llu %5llu %7llu\n", ++index,
                       static_cast<ull>(f.original_size), static_cast<ull>(f.stored_size), f.segments.size(),
                       static_cast<ull>(fk[0]), static_cast<ull>(fk[1]), static_cast<ull>(fk[2]),
                       static_cast<ull>(fk[3]));
    std::size_t number = 0;
    for (const SegmentInfo& segment : f.segments) {
      out += format_text("         segment %zu: %s + %s, %llu bytes stored in %llu\n", ++number,
                    recipe_name(segment.recipe).c_str(), codec::coder_name(segment.recipe.coder),
                    static_cast<ull>(segment.original_length), static_cast<ull>(segment.stored_length));
    }
  }
  const std::string map = segment_map(info);
  if (!map.empty()) {
    out += "  map [" + map + "]\n";
    out += "  (d deflate, c chain, r raw, f formula";
    if (segment_count(info) > kMapWidth) out += format_text("; each mark about %llu bytes", static_cast<ull>(info.original_size / kMapWidth));
    out += ")\n";
  }
  return out;
}

std::string list_json(const std::vector<ListEntry>& entries) {
  std::string out = "{\"files\": [";
  bool first = true;
  for (const ListEntry& e : entries) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"name\": " + json_string(e.name);
    if (!e.info) {
      out += ", \"error\": " + json_string(e.info.status().message()) + "}";
      continue;
    }
    const StreamInfo& info = *e.info;
    const KindCounts k = count_kinds(info);
    out += ", \"frames\": " + std::to_string(info.frames.size());
    out += ", \"segments\": " + std::to_string(segment_count(info));
    out += ", \"kinds\": {";
    for (std::size_t i = 0; i < kKinds; ++i) {
      out += (i ? ", \"" : "\"") + std::string(kKindNames[i]) + "\": " + std::to_string(k[i]);
    }
    out += "}, \"compressed_size\": " + std::to_string(info.compressed_size);
    out += ", \"original_size\": " + std::to_string(info.original_size);
    out += ", \"ratio\": " + json_number(ratio_of(info.original_size, info.compressed_size), 4);
    out += ", \"map\": " + json_string(segment_map(info));
    out += ", \"frame_list\": [";
    for (std::size_t i = 0; i < info.frames.size(); ++i) {
      const FrameInfo& f = info.frames[i];
      out += i ? ", " : "";
      out += "{\"original_size\": " + std::to_string(f.original_size) + ", \"stored_size\": " +
             std::to_string(f.stored_size) + ", \"segments\": " + std::to_string(f.segments.size()) + "}";
    }
    out += "]}";
  }
  out += first ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace zarvin::tool
