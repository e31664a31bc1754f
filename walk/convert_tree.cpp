#include "walk/convert_tree.h"

int convertTree(const ConvertOptions&, int, const std::string&, const std::string&) {
  return 0;
}
