// The -l listing, as text and as JSON, written as the stream is read.
#include "tool/listing.h"

#include <algorithm>
#include <cstdio>

#include "tool/json.h"
#include "tool/printf_text.h"

namespace zarvin::tool {
namespace {

// Formats what is known of compressed files as a table, as a verbose listing and as JSON,
// returning strings and writing nothing itself. The caller joins the pieces in order: a header,
// rows and totals; or a begin, one piece per frame and an end. Per-frame pieces need only that
// frame's record, while the end pieces take their counts and maps from the accumulated layout.
// Gzip and zstd files have no segments here, so they go through shorter variants. Kinds are
// handled as indexes shared by the counts, the marks and the colours, with the frame headers'
// index following the last real kind.
constexpr char kMarks[] = {'p', 't', 's', 'f', 'h'};
// Background colours of the terminal strips, by kind: plain blue, transformed green,
// stored red, formula yellow, frame headers grey.
constexpr const char* kColors[] = {"\033[44m", "\033[42m", "\033[41m", "\033[43m", "\033[100m"};
constexpr const char* kColorEnd = "\033[0m";

// Original size over stored size; 0 for an empty stream.
double ratio_of(std::uint64_t original, std::uint64_t compressed) {
  // A compressed size of 0 also gives 0, which keeps the division defined. 4000 bytes stored in
  // 1000 give 4.0.
  return original == 0 || compressed == 0 ? 0.0 : static_cast<double>(original) / static_cast<double>(compressed);
}

using ull = unsigned long long;

std::string row(std::uint64_t frames, std::uint64_t segments, const KindCounts& k, std::uint64_t compressed,
                std::uint64_t original, const std::string& name) {
  // The widths repeat those in list_header() and in the row for gzip and zstd files, so a change
  // to one column has to be made in all three. The casts make each argument match %llu on
  // platforms where std::uint64_t is another type.
  return printf_text("%6llu %8llu %6llu %11llu %6llu %7llu %13llu %13llu %7.3f  %s\n", static_cast<ull>(frames),
                static_cast<ull>(segments), static_cast<ull>(k[0]), static_cast<ull>(k[1]), static_cast<ull>(k[2]),
                static_cast<ull>(k[3]), static_cast<ull>(compressed), static_cast<ull>(original),
                ratio_of(original, compressed), name.c_str());
}

// The kind under most of a stored stretch, frame headers included.
std::size_t main_stored_kind(const LayoutCell& cell) {
  std::size_t best = 0;
  // The loop runs through kKinds itself, the slot of the frame headers. The strict comparison
  // gives a tie to the lower index: 50 plain and 50 header bytes are marked plain.
  for (std::size_t k = 1; k <= kKinds; ++k) {
    if (cell.bytes[k] > cell.bytes[best]) best = k;
  }
  return best;
}

std::string strip(const std::string& marks, bool color) {
  if (!color) return "[" + marks + "]";
  // One colour code per run of equal marks.
  std::string out;
  // "ppt" becomes the blue code, "pp", the green code, "t" and the reset code. Without colour the
  // same marks are returned as "[ppt]".
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (i == 0 || marks[i] != marks[i - 1]) {
      // Turns the mark back into its kind index. A character not in kMarks gives an index past the
      // end, which the clamp below keeps inside kColors.
      const auto k = static_cast<std::size_t>(std::find(std::begin(kMarks), std::end(kMarks), marks[i]) - std::begin(kMarks));
      out += kColors[std::min<std::size_t>(k, kKinds)];
    }
    out += marks[i];
  }
  return out + kColorEnd;
}

}  // namespace

std::string segment_map(const StreamLayout& layout, std::size_t width) {
  if (layout.segments() == 0 || width == 0) return {};
  std::string map;
  // One mark per segment is possible only if the segments fit and the layout still has every
  // place. With a width of 60, 12 segments give 12 marks of equal width whatever their lengths,
  // while 61 segments are drawn from input_cells(60), one mark per cell.
  if (layout.segments() <= width && layout.every_place_kept()) {
    for (const SegmentPlace& p : layout.places()) map += kMarks[kind_index(p.kind)];
    return map;
  }
  for (const LayoutCell& cell : layout.input_cells(width)) map += kMarks[cell.main_kind()];
  return map;
}

std::string stored_map(const StreamLayout& layout, std::size_t width) {
  std::string map;
  // Unlike segment_map(), this follows the stored bytes, so a stretch made up mostly of frame
  // headers shows as h.
  for (const LayoutCell& cell : layout.output_cells(width)) map += kMarks[main_stored_kind(cell)];
  return map;
}

void ListTotals::add(const StreamLayout& layout) {
  ++files;
  frames += layout.frames();
  segments += layout.segments();
  compressed_size += layout.compressed_size();
  original_size += layout.original_size();
  for (std::size_t i = 0; i < kKinds; ++i) kinds[i] += layout.kinds()[i];
}

void ListTotals::add(const ForeignInfo& info) {
  ++files;
  // Gzip members and zstd frames are added to the frame count. Segments and kinds are left alone,
  // so those totals cover zrv streams only.
  frames += info.units;
  compressed_size += info.compressed_size;
  original_size += info.original_size;
}

std::string list_header() {
  return printf_text("%6s %8s %6s %11s %6s %7s %13s %13s %7s  %s\n", "Frames", "Segments", "Plain", "Transformed",
                     "Stored", "Formula", "Compressed", "Original", "Ratio", "File");
}

std::string list_row(const std::string& name, const StreamLayout& layout) {
  return row(layout.frames(), layout.segments(), layout.kinds(), layout.compressed_size(), layout.original_size(), name);
}

std::string list_row(const std::string& name, const ForeignInfo& info) {
  // Dashes fill the columns that have no meaning for these formats, at the same widths as the
  // numbers. The format's name follows the file name in brackets.
  return printf_text("%6llu %8s %6s %11s %6s %7s %13llu %13llu %7.3f  %s (%s)\n", static_cast<ull>(info.units), "-", "-",
                "-", "-", "-", static_cast<ull>(info.compressed_size), static_cast<ull>(info.original_size),
                ratio_of(info.original_size, info.compressed_size), name.c_str(), format_name(info.format));
}

std::string list_totals(const ListTotals& t) {
  // The ratio comes from the summed sizes and is not a mean of the files' ratios: 100 bytes in 10
  // and 100 in 50 give 200/60, or 3.333, not 6.
  return row(t.frames, t.segments, t.kinds, t.compressed_size, t.original_size,
             printf_text("(%llu files)", static_cast<ull>(t.files)));
}

std::string list_verbose_begin(const std::string& name) {
  return name + "\n" +
         printf_text("  %6s %13s %13s %8s %6s %11s %6s %7s\n", "frame", "original", "stored", "segments", "plain",
                     "transformed", "stored", "formula");
}

std::string list_verbose_frame(const FrameInfo& f) {
  // The braces zero the counts before the loop adds to them. They are counted from this frame's
  // own segments, so no layout is needed.
  KindCounts k{};
  for (const SegmentInfo& s : f.segments) ++k[kind_index(s.kind)];
  std::string out = printf_text("  %6llu %13llu %13llu %8zu %6llu %11llu %6llu %7llu\n", static_cast<ull>(f.number),
                                static_cast<ull>(f.original_size), static_cast<ull>(f.stored_size), f.segments.size(),
                                static_cast<ull>(k[0]), static_cast<ull>(k[1]), static_cast<ull>(k[2]),
                                static_cast<ull>(k[3]));
  std::size_t number = 0;
  for (const SegmentInfo& segment : f.segments) {
    const codec::SegmentRecipe& r = segment.recipe;
    // The stride is shown only when it is not 1: a transform with stride 4 prints as its name
    // followed by "/4".
    const std::string transform = r.stride == 1 ? std::string(codec::transform_name(r.transform))
                                                : printf_text("%s/%u", codec::transform_name(r.transform),
                                                              static_cast<unsigned>(r.stride));
    out += printf_text("         segment %zu: %s + %s, %llu bytes stored in %llu\n", ++number, transform.c_str(),
                       codec::coder_name(r.coder), static_cast<ull>(segment.original_length),
                       static_cast<ull>(segment.stored_length));
  }
  return out;
}

std::string list_verbose_end(const StreamLayout& layout, bool color) {
  const KindCounts& k = layout.kinds();
  const CoderCounts& c = layout.coders();
  const std::uint64_t frames = layout.frames();
  const std::uint64_t segments = layout.segments();
  std::string out = printf_text("  %llu %s, %llu %s: %llu plain, %llu transformed, %llu stored, %llu formula\n",
                                static_cast<ull>(frames), frames == 1 ? "frame" : "frames", static_cast<ull>(segments),
                                segments == 1 ? "segment" : "segments", static_cast<ull>(k[0]), static_cast<ull>(k[1]),
                                static_cast<ull>(k[2]), static_cast<ull>(k[3]));
  // Counts are looked up by coder rather than by position, so this line keeps its wording and
  // order however coder_index() numbers them.
  out += printf_text("  coders: %llu zstd, %llu deflate, %llu stored\n",
                     static_cast<ull>(c[coder_index(codec::Coder::kZstd)]),
                     static_cast<ull>(c[coder_index(codec::Coder::kDeflate)]),
                     static_cast<ull>(c[coder_index(codec::Coder::kStored)]));
  out += printf_text("  %llu bytes from %llu, ratio %.3f\n", static_cast<ull>(layout.compressed_size()),
                static_cast<ull>(layout.original_size()), ratio_of(layout.original_size(), layout.compressed_size()));
  const std::string map = segment_map(layout);
  // A stream without segments has no map, so the listing stops before the strips and their legend.
  if (map.empty()) return out;
  out += "  map    " + strip(map, color) + "\n";
  out += "  stored " + strip(stored_map(layout), color) + "\n";
  out += "  (p plain, t transformed, s stored, f formula, h frame headers";
  // With more segments than marks, each map mark stands for an equal share of the original bytes,
  // so a size can be given. The integer division rounds it down.
  if (segments > kMapWidth) {
    out += printf_text("; each map mark about %llu bytes", static_cast<ull>(layout.original_size() / kMapWidth));
  }
  out += printf_text("; each stored mark about %llu bytes)\n", static_cast<ull>(layout.compressed_size() / kMapWidth));
  return out;
}

std::string list_verbose(const std::string& name, const ForeignInfo& info) {
  const bool gzip = info.format == StreamFormat::kGzip;
  // The unit's noun depends on format and count: "1 member" or "3 members" for gzip, "1 frame" or
  // "3 frames" otherwise.
  const char* unit = gzip ? (info.units == 1 ? "member" : "members") : (info.units == 1 ? "frame" : "frames");
  std::string out = name + "\n";
  out += printf_text("  %s, %llu %s\n", format_name(info.format), static_cast<ull>(info.units), unit);
  out += printf_text("  %llu bytes from %llu, ratio %.3f\n", static_cast<ull>(info.compressed_size),
                static_cast<ull>(info.original_size), ratio_of(info.original_size, info.compressed_size));
  return out;
}

std::string list_json_begin() { return "{\"files\": ["; }

// Entries bring their own leading line break, and a comma when they are not the first. The end
// adds a break only after an entry, so an empty list reads {"files": []}.
std::string list_json_end(bool any) { return any ? "\n]}\n" : "]}\n"; }

std::string list_json_error(const std::string& name, const Status& status, bool first) {
  // A complete entry on its own, for a file whose stream entry was not begun. Once
  // list_json_stream_begin() has been written, list_json_stream_end() must report the failure,
  // because the frame list is still open.
  return std::string(first ? "\n  " : ",\n  ") + "{\"name\": " + json_string(name) +
         ", \"error\": " + json_string(status.message()) + "}";
}

std::string list_json_foreign(const std::string& name, const ForeignInfo& f, bool first) {
  std::string out = std::string(first ? "\n  " : ",\n  ") + "{\"name\": " + json_string(name);
  out += ", \"format\": " + json_string(format_name(f.format));
  out += std::string(f.format == StreamFormat::kGzip ? ", \"members\": " : ", \"frames\": ") + std::to_string(f.units);
  out += ", \"compressed_size\": " + std::to_string(f.compressed_size);
  out += ", \"original_size\": " + std::to_string(f.original_size);
  out += ", \"ratio\": " + json_number(ratio_of(f.original_size, f.compressed_size), 4) + "}";
  return out;
}

std::string list_json_stream_begin(const std::string& name, bool first) {
  // Leaves both the object and its frame_list array open. The frames come next, and
  // list_json_stream_end() closes both.
  return std::string(first ? "\n  " : ",\n  ") + "{\"name\": " + json_string(name) +
         ", \"format\": \"zrv\", \"frame_list\": [";
}

std::string list_json_frame(const FrameInfo& f, const StreamLayout& before, bool first) {
  // `before` must not include this frame yet, since its sizes serve as the frame's starting
  // offsets. With 1000 stored bytes before it, payloads starting at 40 and stored lengths of 300
  // and 200, the segments get stored offsets 1040 and 1340.
  std::uint64_t stored_at = before.compressed_size() + payloads_start(f);
  // Here `first` means the first frame of this stream, not the first file of the list.
  std::string out = first ? "" : ", ";
  out += "{\"number\": " + std::to_string(f.number) + ", \"original_size\": " + std::to_string(f.original_size) +
         ", \"stored_size\": " + std::to_string(f.stored_size) + ", \"segments\": " + std::to_string(f.segments.size()) +
         ", \"segment_list\": [";
  for (std::size_t i = 0; i < f.segments.size(); ++i) {
    const SegmentInfo& s = f.segments[i];
    out += i ? ", " : "";
    out += "{\"offset\": " + std::to_string(before.original_size() + s.offset) +
           ", \"stored_offset\": " + std::to_string(stored_at) +
           ", \"original_length\": " + std::to_string(s.original_length) +
           ", \"stored_length\": " + std::to_string(s.stored_length) +
           ", \"kind\": " + json_string(kind_name(kind_index(s.kind))) +
           ", \"transform\": " + json_string(codec::transform_name(s.recipe.transform)) +
           ", \"stride\": " + std::to_string(s.recipe.stride) +
           ", \"coder\": " + json_string(codec::coder_name(s.recipe.coder)) + "}";
    stored_at += s.stored_length;
  }
  return out + "]}";
}

std::string list_json_stream_end(const StreamLayout& layout, const Status& status) {
  // On failure the array and the object are still closed, so frames already written stay part of a
  // valid document. The totals are left out.
  if (!status) return "], \"error\": " + json_string(status.message()) + "}";
  const KindCounts& k = layout.kinds();
  std::string out = "], \"frames\": " + std::to_string(layout.frames());
  out += ", \"segments\": " + std::to_string(layout.segments());
  out += ", \"kinds\": {";
  for (std::size_t i = 0; i < kKinds; ++i) {
    // The kind's name goes between the quotes without escaping, so kind_name() must not return
    // quotes, backslashes or control characters.
    out += (i ? ", \"" : "\"") + std::string(kind_name(i)) + "\": " + std::to_string(k[i]);
  }
  out += "}, \"coders\": {";
  for (std::size_t i = 0; i < kCoders; ++i) {
    // Pairs the count at i with the coder whose enum value is i, so coder_index() has to agree
    // with the enum's numbering, from 0 to kCoders - 1.
    out += (i ? ", " : "") + json_string(codec::coder_name(static_cast<codec::Coder>(i))) + ": " +
           std::to_string(layout.coders()[i]);
  }
  out += "}, \"compressed_size\": " + std::to_string(layout.compressed_size());
  out += ", \"original_size\": " + std::to_string(layout.original_size());
  out += ", \"ratio\": " + json_number(ratio_of(layout.original_size(), layout.compressed_size()), 4);
  // The maps go out as bare marks, without the brackets or colour codes strip() adds for the
  // terminal.
  out += ", \"map\": " + json_string(segment_map(layout));
  out += ", \"stored_map\": " + json_string(stored_map(layout)) + "}";
  return out;
}

}  // namespace zarvin::tool
