/*
 * Builds paths by plain concatenation with a forward slash, and sends both listing calls through
 * listEntries, which tells them apart by two flags: files first, then directories.
 */
#include "walk/file_system.h"

bool listEntries(const std::string&, const std::string&, bool, bool, std::vector<std::string>&) {
  return false;
}
bool listFiles(const std::string& dir, const std::string& pattern,
               std::vector<std::string>& names) {
  return listEntries(dir, pattern, true, false, names);
}
bool listDirectories(const std::string& dir, const std::string& pattern,
                     std::vector<std::string>& names) {
  return listEntries(dir, pattern, false, true, names);
}
bool matchesPattern(const std::string&, const std::string&) {
  return false;
}
// The slash goes in unconditionally: "in" and "sub" give "in/sub", but "in/" gives "in//sub".
std::string joinPath(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}
std::string withTrailingSeparator(const std::string& path) {
  return path + "/";
}
bool ensureDirectory(const std::string&) {
  return false;
}
bool isDirectory(const std::string&) {
  return false;
}
