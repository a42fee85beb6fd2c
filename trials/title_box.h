// The box-drawn title shared by the trial programs' reports.
#pragma once

namespace zarvin {

// Prints a newline, the top border, "║ <title padded to 66 bytes> ║" and the bottom
// border followed by a blank line to standard output. The padding counts bytes, so a
// title with multi-byte UTF-8 characters ends the row early (that is the report format).
void print_header(const char* title);

}  // namespace zarvin
