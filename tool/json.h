// The little JSON the tool writes: quoted strings and numbers.
#pragma once

#include <string>
#include <string_view>

namespace zarvin::tool {

// `text` as a JSON string literal, quotes included; bytes below 0x20, the quote and the
// backslash escaped, well-formed UTF-8 passed through. Each byte that is not part of a
// well-formed UTF-8 sequence (a file name in another encoding) becomes \ufffd, the
// replacement character, so the document stays valid JSON.
[[nodiscard]] std::string json_string(std::string_view text);

// `value` with `decimals` digits after the point ("2.378"); never NaN or infinity (0).
[[nodiscard]] std::string json_number(double value, int decimals);

}  // namespace zarvin::tool
