// zarvin -l --html: one self-contained HTML page (inline CSS and SVG, no script, nothing
// fetched) that shows for each stream a strip of its original bytes coloured by how each
// segment was stored, a strip of the stored bytes, the band each segment makes from one
// to the other, and each segment's ratio; hovering a segment names its offset, lengths,
// kind and frame. Drawn from a StreamLayout, so the page's size does not grow with the
// stream: past StreamLayout::kMaxPlaces segments it shows stretches of the stream instead.
#pragma once

#include <string>

#include "tool/listing.h"
#include "tool/stream_layout.h"

namespace zarvin::tool {

// The page's start: doctype, style and the legend.
[[nodiscard]] std::string picture_begin();
// One stream's section.
[[nodiscard]] std::string picture_stream(const std::string& name, const StreamLayout& layout);
// A gzip or zstd file's section: its sizes (its inside is not segmented).
[[nodiscard]] std::string picture_foreign(const std::string& name, const ForeignInfo& info);
// A file that could not be listed.
[[nodiscard]] std::string picture_error(const std::string& name, const Status& status);
[[nodiscard]] std::string picture_end();

// `text` for HTML text and attribute values: & < > " ' escaped, bytes that are not UTF-8
// replaced by U+FFFD, control characters by spaces.
[[nodiscard]] std::string html_text(std::string_view text);

}  // namespace zarvin::tool
