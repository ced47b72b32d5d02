#pragma once

// The page's files, compiled into the program (generated from web/page/).

#include <string_view>
#include <vector>

namespace panels::web {

struct PageAsset {
  std::string_view name;  // file name, e.g. "panels.js"
  std::string_view content;
};

const std::vector<PageAsset>& PageAssets();

}  // namespace panels::web
