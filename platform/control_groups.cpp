// Reads /proc/self/cgroup ("id:controllers:path" per hierarchy; v2 is the
// line "0::path") and /proc/self/mountinfo (the mount point and the root
// within its hierarchy of every cgroup file system), then the limit files
// of each level from the process's group up to the mount point.

#include "platform/control_groups.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/native_path.h"

namespace {

// A value this large is how v1 writes "no limit" (the page counter's
// maximum, rounded down to a page).
constexpr std::int64_t kUnlimitedAbove = std::int64_t{1} << 62;

struct Hierarchy {
  bool version2 = false;
  std::vector<std::string> controllers;  // v1 only
  std::string path;                      // the process's group within it
};

struct CgroupMount {
  bool version2 = false;
  std::vector<std::string> controllers;  // v1: from the super options
  std::string root;                      // the part of the hierarchy mounted
  std::string point;
};

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// mountinfo writes space, tab, newline and backslash as \ and three octal
// digits.
std::string unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::ifstream openText(const std::string& path) {
  return std::ifstream(toPath(path));
}

std::vector<Hierarchy> readHierarchies(const std::string& root) {
  std::vector<Hierarchy> found;
  std::ifstream in = openText(root + "/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    Hierarchy hierarchy;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    hierarchy.version2 = line.compare(0, first, "0") == 0 && controllers.empty();
    hierarchy.controllers = split(controllers, ',');
    hierarchy.path = line.substr(second + 1);
    found.push_back(std::move(hierarchy));
  }
  return found;
}

std::vector<CgroupMount> readMounts(const std::string& root) {
  std::vector<CgroupMount> found;
  std::ifstream in = openText(root + "/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root point options [optional...] - type source super
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    while (fields >> field && field != "-") before.push_back(field);
    std::string type;
    std::string source;
    std::string super;
    if (before.size() < 5 || !(fields >> type >> source >> super)) continue;
    CgroupMount mount;
    if (type == "cgroup2") {
      mount.version2 = true;
    } else if (type == "cgroup") {
      mount.controllers = split(super, ',');
    } else {
      continue;
    }
    mount.root = unescaped(before[3]);
    mount.point = unescaped(before[4]);
    while (!mount.point.empty() && mount.point.back() == '/') mount.point.pop_back();
    found.push_back(std::move(mount));
  }
  return found;
}

// The directory of the process's group under mount: its path with the
// mount's own root taken off. A group outside what is mounted (a namespace
// that shows it as "/.." and the like) is taken as the mount's top.
std::string groupDirectory(const CgroupMount& mount, const std::string& groupPath) {
  std::string below;
  if (mount.root == "/") {
    below = groupPath;
  } else if (groupPath.compare(0, mount.root.size(), mount.root) == 0 &&
             (groupPath.size() == mount.root.size() || groupPath[mount.root.size()] == '/')) {
    below = groupPath.substr(mount.root.size());
  }
  if (below.find("/..") != std::string::npos) below.clear();
  while (!below.empty() && below.back() == '/') below.pop_back();
  return mount.point + below;
}

// The first whole number in the file, when it starts with one ("max" and
// absent files have none).
bool readNumber(const std::string& path, std::int64_t& value) {
  std::ifstream in = openText(path);
  long long number = 0;
  if (!(in >> number)) return false;
  value = static_cast<std::int64_t>(number);
  return true;
}

// The value of key in a memory.stat file, 0 when absent.
std::int64_t statValue(const std::string& path, const std::string& key) {
  std::ifstream in = openText(path);
  std::string name;
  long long value = 0;
  while (in >> name >> value)
    if (name == key) return static_cast<std::int64_t>(value);
  return 0;
}

void readMemoryLevel(const std::string& dir, bool version2, ControlGroupLimits& limits) {
  std::int64_t limit = 0;
  if (!readNumber(dir + (version2 ? "/memory.max" : "/memory.limit_in_bytes"), limit) ||
      limit <= 0 || limit >= kUnlimitedAbove)
    return;
  // v1's total_rss holds the groups below too, as v2's anon does.
  const std::int64_t anonymous = statValue(dir + "/memory.stat", version2 ? "anon" : "total_rss");
  limits.memoryLimit = std::min(limits.memoryLimit, limit);
  limits.memoryFree = std::min(limits.memoryFree, std::max<std::int64_t>(0, limit - anonymous));
}

void readCpuLevel(const std::string& dir, bool version2, ControlGroupLimits& limits) {
  std::int64_t quota = 0;
  std::int64_t period = 0;
  if (version2) {
    std::ifstream in = openText(dir + "/cpu.max");
    long long q = 0;
    long long p = 0;
    if (!(in >> q >> p)) return;  // "max 100000": no quota
    quota = q;
    period = p;
  } else if (!readNumber(dir + "/cpu.cfs_quota_us", quota) ||
             !readNumber(dir + "/cpu.cfs_period_us", period)) {
    return;
  }
  if (quota <= 0 || period <= 0) return;  // -1: no quota
  const double processors = static_cast<double>(quota) / static_cast<double>(period);
  if (limits.processors == 0 || processors < limits.processors) limits.processors = processors;
}

// Calls read on every level from dir up to top, both included.
template <class Read>
void eachLevel(const std::string& top, std::string dir, const Read& read) {
  for (;;) {
    read(dir);
    if (dir.size() <= top.size()) return;
    const std::size_t cut = dir.rfind('/');
    if (cut == std::string::npos || cut < top.size()) return;
    dir.resize(std::max(cut, top.size()));
  }
}

}  // namespace

ControlGroupLimits readControlGroupLimits(const std::string& root) {
  ControlGroupLimits limits;
  const std::vector<Hierarchy> hierarchies = readHierarchies(root);
  const std::vector<CgroupMount> mounts = readMounts(root);
  for (const Hierarchy& hierarchy : hierarchies) {
    const bool memory = hierarchy.version2 || contains(hierarchy.controllers, "memory");
    const bool cpu = hierarchy.version2 || contains(hierarchy.controllers, "cpu");
    if (!memory && !cpu) continue;
    for (const CgroupMount& mount : mounts) {
      if (mount.version2 != hierarchy.version2) continue;
      // A v1 hierarchy is mounted with its controllers among the options.
      if (!mount.version2 &&
          !std::all_of(hierarchy.controllers.begin(), hierarchy.controllers.end(),
                       [&](const std::string& c) { return contains(mount.controllers, c); }))
        continue;
      const std::string top = root + mount.point;
      eachLevel(top, root + groupDirectory(mount, hierarchy.path), [&](const std::string& dir) {
        if (memory) readMemoryLevel(dir, hierarchy.version2, limits);
        if (cpu) readCpuLevel(dir, hierarchy.version2, limits);
      });
      break;  // the same hierarchy mounted again shows the same files
    }
  }
  return limits;
}
