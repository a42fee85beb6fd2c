// The HTML picture of a stream.
#include "tool/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tool/printf_text.h"

namespace zarvin::tool {
namespace {

// Colours by kind: plain, transformed, stored, formula, frame headers.
constexpr const char* kFill[] = {"#4e79a7", "#59a14f", "#e15759", "#edc948", "#bab0ac"};
// The SVG user units behind every x coordinate: both strips are scaled to this full width,
// whatever their byte counts. The page's style also caps the svg at 1000px, so at full size one
// unit is one CSS pixel.
constexpr double kWidth = 1000;       // the strips' width in SVG units
constexpr double kStripHeight = 26;
constexpr double kBandHeight = 70;    // between the two strips
constexpr double kRatioHeight = 60;   // the ratio bars under them
// Cells are kWidth / kCells = 2 units wide. The same count is asked of both axes, so the number of
// shapes stays fixed however many segments the stream has.
constexpr std::size_t kCells = 500;   // stretches drawn when segments are not kept
// log2(1024) is 10, so each doubling of the ratio adds a tenth of the bar's range, 5.6 units.
constexpr double kMaxRatioShown = 1024;

using ull = unsigned long long;

// A stored size of zero gives 0 instead of a division by zero; ratio_bar turns that 0 into a bar
// without height.
double ratio_of(double original, double stored) { return stored > 0 ? original / stored : 0.0; }

// Bar height for a ratio: log scale, 1 at the base line, kMaxRatioShown at the top;
// ratios below 1 (stored larger) drawn as a short bar of their own.
double ratio_bar(double ratio) {
  // Zero means there is no ratio to show, and log2 must not see it.
  if (ratio <= 0) return 0;
  const double top = std::log2(kMaxRatioShown);
  // Ratio 2 gives 1 + 1/10 * 56 = 6.6 units and 1024 gives 57. Larger ratios stop at 58, which
  // keeps the bar inside its 60-unit area. The inner max keeps the logarithm from going negative,
  // so a ratio below 1 still leaves a visible bar of 1 unit.
  return std::clamp(1.0 + std::log2(std::max(ratio, 1.0)) / top * (kRatioHeight - 4.0), 1.0, kRatioHeight - 2.0);
}

// `edge`: outlined, so that neighbouring segments of one kind stay apart.
std::string rect(double x, double y, double w, double h, std::size_t kind, const std::string& title,
                 bool edge = false) {
  // The title goes in as it is, so callers must pass text already escaped by html_text or a
  // literal without markup characters. The minimum width of 0.05 keeps a tiny segment of a huge
  // stream from printing as 0.000 and vanishing. The clamp on the kind sends any larger index to
  // the frame headers' colour.
  return printf_text("<rect x=\"%.3f\" y=\"%.1f\" width=\"%.3f\" height=\"%.1f\" fill=\"%s\"%s><title>%s</title></rect>",
                x, y, std::max(w, 0.05), h, kFill[std::min(kind, kKinds)], edge ? " class=\"seg\"" : "",
                title.c_str());
}

// The quadrilateral from an input span to its output span.
std::string band(double x0, double w0, double x1, double w1, double y0, double y1, std::size_t kind,
                 const std::string& title) {
  // The corners run clockwise: top left, top right, bottom right, bottom left. Swapping the last
  // two would cross the sides into a bow tie. As in rect, the title must already be escaped.
  return printf_text("<polygon points=\"%.3f,%.1f %.3f,%.1f %.3f,%.1f %.3f,%.1f\" fill=\"%s\" fill-opacity=\"0.35\">"
                "<title>%s</title></polygon>",
                x0, y0, x0 + w0, y0, x1 + w1, y1, x1, y1, kFill[std::min(kind, kKinds)], title.c_str());
}

// The index counts from 0 and is shown from 1. The whole finished text is escaped once here, so
// the result can go straight into rect and band and must not be escaped again.
std::string segment_title(std::size_t index, const SegmentPlace& p) {
  return html_text(printf_text("segment %zu (frame %llu): offset %llu, %u bytes stored as %u (ratio %.3f), kind %s, "
                               "coded as %s",
                               index + 1, static_cast<ull>(p.frame), static_cast<ull>(p.original_offset),
                               p.original_length, p.stored_length, ratio_of(p.original_length, p.stored_length),
                               kind_name(kind_index(p.kind)), recipe_text(p.recipe).c_str()));
}

// What a stretch holds, by kind, as shares of its bytes.
std::string cell_title(const char* axis, double begin, double end, const LayoutCell& cell, bool with_overhead) {
  // The bounds are fractional where the stream does not divide evenly into cells; the casts drop
  // the fraction. The text is built unescaped and passed through html_text once at the end.
  std::string t = printf_text("%s bytes %llu to %llu:", axis, static_cast<ull>(begin), static_cast<ull>(end));
  double total = 0;
  // The sum takes in the overhead slot, so the shares on the stored axis are of all its bytes. The
  // division below cannot meet a zero total, because kinds without bytes are skipped before it.
  for (std::size_t k = 0; k <= kKinds; ++k) total += cell.bytes[k];
  bool first = true;
  for (std::size_t k = 0; k < (with_overhead ? kKinds + 1 : kKinds); ++k) {
    if (cell.bytes[k] <= 0) continue;
    t += printf_text("%s %.0f %% %s", first ? "" : ",", 100.0 * cell.bytes[k] / total, kind_name(k));
    first = false;
  }
  // A cell's `bytes` belong to its own axis and `other` to the opposite one, so the two swap
  // roles: on the original strip `bytes` are original bytes, on the stored strip they are stored
  // bytes. A stored cell with 100 payload bytes that came from 400 gives ratio 4.000. Overhead is
  // left out, so this is the ratio of the payloads alone.
  double original = 0;
  double stored = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    original += with_overhead ? cell.other[k] : cell.bytes[k];
    stored += with_overhead ? cell.bytes[k] : cell.other[k];
  }
  t += printf_text("; ratio %.3f", ratio_of(original, stored));
  return html_text(t);
}

}  // namespace

// Walks the text one character at a time, copying whole valid UTF-8 sequences. A bad byte costs
// only itself, so decoding picks up again at the very next byte: 0xc3 followed by 'A' gives one
// U+FFFD and then the 'A'.
std::string html_text(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // Tabs and line breaks fall under 0x20 as well, so the result is always a single line.
        default: out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, then continuation bytes, no
    // overlong forms, no surrogates, nothing past U+10FFFF.
    const std::size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, which also keeps the reads of
    // text[i + k] below within bounds.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    // The second byte settles what the lead byte cannot: after 0xe0 a value below 0xa0 and after
    // 0xf0 one below 0x90 are overlong, after 0xed from 0xa0 on lie the surrogates, and after 0xf4
    // from 0x90 on the code passes U+10FFFF. Two-byte forms need no such test because their leads
    // start at 0xc2.
    if (valid && length >= 3) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      valid = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0) && !(c == 0xf0 && c1 < 0x90) &&
              !(c == 0xf4 && c1 >= 0x90);
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Stepping by one byte means that a refused three-byte sequence such as ed a0 80 becomes
      // three replacement characters: its last two bytes are no valid leads either.
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

// Leaves <body> open: the sections follow in any number, and picture_end must come last to close
// the page.
std::string picture_begin() {
  // Appended as a plain literal and not through printf_text, since the style holds bare percent
  // signs that printf would read as conversions. The class names here must match those that rect,
  // picture_error and picture_stream write.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>zarvin: how each segment was stored</title>\n<style>\n"
      "body { font: 14px/1.4 sans-serif; margin: 24px; color: #222; background: #fff; }\n"
      "h1 { font-size: 18px; } h2 { font-size: 15px; margin: 28px 0 4px; word-break: break-all; }\n"
      "p { margin: 2px 0 8px; } svg { display: block; width: 100%; max-width: 1000px; height: auto; }\n"
      ".legend span { display: inline-block; margin-right: 14px; }\n"
      ".legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: -1px; }\n"
      ".axis { font-size: 11px; fill: #555; } .error { color: #b00; }\n"
      ".seg { stroke: #fff; stroke-width: 0.4; } rect:hover, polygon:hover { opacity: 0.75; }\n"
      "</style>\n</head>\n<body>\n<h1>How each segment was stored</h1>\n<p class=\"legend\">";
  // Runs up to and including kKinds, so the frame headers get an entry too. Colour and name come
  // from the same index that rect uses, which keeps the legend in step with the strips.
  for (std::size_t k = 0; k <= kKinds; ++k) {
    out += printf_text("<span><i style=\"background:%s\"></i>%s</span>", kFill[k], kind_name(k));
  }
  out +=
      "</p>\n<p>Top strip: the original bytes; bottom strip: the stored stream; the bands join each segment's "
      "bytes to where they went. Bars: each segment's ratio (original / stored, log scale, 1 to 1024). Hover for "
      "details.</p>\n";
  return out;
}

std::string picture_end() { return "</body>\n</html>\n"; }

// Both the name and the message are escaped, since either may hold any characters, a file name
// even bytes that are not UTF-8.
std::string picture_error(const std::string& name, const Status& status) {
  return "<h2>" + html_text(name) + "</h2>\n<p class=\"error\">" + html_text(status.message()) + "</p>\n";
}

std::string picture_foreign(const std::string& name, const ForeignInfo& info) {
  return "<h2>" + html_text(name) + "</h2>\n<p>" +
         html_text(printf_text("%s file, %llu %s: %llu bytes from %llu, ratio %.3f (not made of segments)",
                          format_name(info.format), static_cast<ull>(info.units),
                          info.format == StreamFormat::kGzip ? (info.units == 1 ? "member" : "members")
                                                             : (info.units == 1 ? "frame" : "frames"),
                          static_cast<ull>(info.compressed_size), static_cast<ull>(info.original_size),
                          ratio_of(static_cast<double>(info.original_size), static_cast<double>(info.compressed_size)))) +
         "</p>\n";
}

// Writes a heading, a line of totals and one svg. With all places kept it draws each segment;
// otherwise it draws fixed cells from the layout's binned axes, without bands.
std::string picture_stream(const std::string& name, const StreamLayout& layout) {
  const KindCounts& k = layout.kinds();
  std::string out = "<h2>" + html_text(name) + "</h2>\n<p>" +
                    html_text(printf_text("%llu %s, %llu %s (%llu plain, %llu transformed, %llu stored, %llu formula): "
                                     "%llu bytes from %llu, ratio %.3f",
                                     static_cast<ull>(layout.frames()), layout.frames() == 1 ? "frame" : "frames",
                                     static_cast<ull>(layout.segments()), layout.segments() == 1 ? "segment" : "segments",
                                     static_cast<ull>(k[0]), static_cast<ull>(k[1]), static_cast<ull>(k[2]),
                                     static_cast<ull>(k[3]), static_cast<ull>(layout.compressed_size()),
                                     static_cast<ull>(layout.original_size()),
                                     ratio_of(static_cast<double>(layout.original_size()),
                                              static_cast<double>(layout.compressed_size())))) +
                    "</p>\n";
  const double original = static_cast<double>(layout.original_size());
  const double stored = static_cast<double>(layout.compressed_size());
  // Top edges going down the page: the original strip at 14, the stored strip at 14 + 26 + 70 =
  // 110, the bars' area at 110 + 26 + 18 = 154, and a total height of 154 + 60 + 16 = 230. The
  // gaps leave room for the labels, whose text sits 3 units above each part.
  const double top = 14;
  const double bottom = top + kStripHeight + kBandHeight;
  const double bars = bottom + kStripHeight + 18;
  const double height = bars + kRatioHeight + 16;
  out += printf_text("<svg viewBox=\"0 0 %.0f %.0f\" role=\"img\">\n", kWidth, height);
  out += printf_text("<text class=\"axis\" x=\"0\" y=\"%.0f\">original: %llu bytes</text>\n", top - 3,
                static_cast<ull>(layout.original_size()));
  out += printf_text("<text class=\"axis\" x=\"0\" y=\"%.0f\">stored: %llu bytes</text>\n", bottom - 3,
                static_cast<ull>(layout.compressed_size()));
  out += printf_text("<text class=\"axis\" x=\"0\" y=\"%.0f\">ratio per %s</text>\n", bars - 3,
                layout.every_place_kept() ? "segment" : "stretch");
  // Both sizes are divisors below. A stream without original bytes gets only its labels and the
  // base line.
  if (original > 0 && stored > 0) {
    // The stored strip: grey under everything (frame headers and tables), then payloads.
    out += rect(0, bottom, kWidth, kStripHeight, kOverhead, "frame headers and tables");
    out += "\n";
    // SVG paints later elements over earlier ones, so whatever is drawn from here on covers the
    // grey strip, and the grey that still shows is overhead.
    if (layout.every_place_kept()) {
      const std::vector<SegmentPlace>& places = layout.places();
      for (std::size_t i = 0; i < places.size(); ++i) {
        const SegmentPlace& p = places[i];
        const std::size_t kind = kind_index(p.kind);
        const std::string title = segment_title(i, p);
        // Each strip is scaled by its own total. A segment at 300 of length 100 in 1000 original
        // bytes gets x0 300 and w0 100; its 50 stored bytes at 20 of 200 get x1 100 and w1 250.
        const double x0 = static_cast<double>(p.original_offset) / original * kWidth;
        const double w0 = static_cast<double>(p.original_length) / original * kWidth;
        const double x1 = static_cast<double>(p.stored_offset) / stored * kWidth;
        const double w1 = static_cast<double>(p.stored_length) / stored * kWidth;
        out += rect(x0, top, w0, kStripHeight, kind, title, true);
        out += band(x0, w0, x1, w1, top + kStripHeight, bottom, kind, title);
        out += rect(x1, bottom, w1, kStripHeight, kind, title, true);
        const double h = ratio_bar(ratio_of(p.original_length, p.stored_length));
        // SVG's y grows downwards, so the bar starts h above the base line. It shares x and width
        // with the segment in the top strip, which puts it right under its bytes.
        out += rect(x0, bars + kRatioHeight - h, w0, h, kind, title);
        out += "\n";
      }
    } else {
      const std::vector<LayoutCell> in = layout.input_cells(kCells);
      const std::vector<LayoutCell> stored_cells = layout.output_cells(kCells);
      const double cell_w = kWidth / static_cast<double>(kCells);
      for (std::size_t c = 0; c < in.size(); ++c) {
        // The byte range a cell stands for, used only in its title: cell 1 of a 1,000,000-byte
        // stream covers 2000 to 4000.
        const double begin = original * static_cast<double>(c) / kCells;
        const double end = original * static_cast<double>(c + 1) / kCells;
        const std::string title = cell_title("original", begin, end, in[c], false);
        const std::size_t kind = in[c].main_kind();
        out += rect(static_cast<double>(c) * cell_w, top, cell_w, kStripHeight, kind, title);
        // The ratio comes from the summed bytes of the cell, so large segments weigh more than
        // small ones.
        double orig = 0;
        double st = 0;
        for (std::size_t kk = 0; kk < kKinds; ++kk) {
          orig += in[c].bytes[kk];
          st += in[c].other[kk];
        }
        const double h = ratio_bar(ratio_of(orig, st));
        out += rect(static_cast<double>(c) * cell_w, bars + kRatioHeight - h, cell_w, h, kind, title);
        out += "\n";
      }
      for (std::size_t c = 0; c < stored_cells.size(); ++c) {
        const double begin = stored * static_cast<double>(c) / kCells;
        const double end = stored * static_cast<double>(c + 1) / kCells;
        // Unlike main_kind, this search includes the overhead slot, so a stretch made mostly of
        // headers turns grey. On a tie the lower index wins.
        std::size_t kind = 0;
        for (std::size_t kk = 1; kk <= kKinds; ++kk) {
          if (stored_cells[c].bytes[kk] > stored_cells[c].bytes[kind]) kind = kk;
        }
        out += rect(static_cast<double>(c) * cell_w, bottom, cell_w, kStripHeight, kind,
                    cell_title("stored", begin, end, stored_cells[c], true));
        out += "\n";
      }
    }
  }
  // Drawn last so that it lies over the feet of the bars.
  out += printf_text("<line x1=\"0\" x2=\"%.0f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-width=\"0.5\"/>\n", kWidth,
                bars + kRatioHeight, bars + kRatioHeight);
  out += "</svg>\n";
  return out;
}

}  // namespace zarvin::tool
