// JSON string literals: valid UTF-8 whatever bytes a file name holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tool/json.h"

namespace zarvin::tool {
namespace {

TEST(Json, StringsAreValidUtf8WhateverTheBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a \"b\" \\ c\n", "\"a \\\"b\\\" \\\\ c\\u000a\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"caf\xe9", "\"caf\\ufffd\""},                        // Latin-1
      {"\xc3", "\"\\ufffd\""},                               // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                    // overlong "/"
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},         // overlong, three bytes
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},         // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
      {"\xff\xfe", "\"\\ufffd\\ufffd\""},
      {"x\x80y", "\"x\\ufffdy\""},                           // a stray continuation byte
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(json_string(text), literal) << text;
}

}  // namespace
}  // namespace zarvin::tool
