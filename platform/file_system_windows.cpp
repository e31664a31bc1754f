// The Windows branch of platform/file_system.h for everything that asks the
// file system about a path: listing, kinds, identities, making directories.
// Each call goes to the wide Win32 API with the path in its long-path form
// (platform/windows_text.h), so a tree deeper than the classic 260
// characters is walked as on POSIX. std::filesystem is not used for these:
// the C runtime under it (mingw-w64's msvcrt) cuts the path given to
// _wopendir at MAX_PATH, and its stat refuses the '?' of the prefix.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/windows_text.h"

namespace {

// The system's reason as one line, in the words POSIX uses where there are
// some ("No such file or directory"), without the period and line end of
// Windows' own messages.
std::string reasonText(DWORD error) {
  int code = 0;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      code = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
      code = EACCES;
      break;
    case ERROR_DIRECTORY:
      code = ENOTDIR;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      code = ENAMETOOLONG;
      break;
    default:
      break;
  }
  std::string text = code != 0 ? std::generic_category().message(code)
                               : std::system_category().message(static_cast<int>(error));
  while (!text.empty() &&
         (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(error) : text;
}

// What a wide path leads to, links followed: backup semantics let
// CreateFileW open a directory, and no access right is asked for.
bool targetInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known;
}

bool identityOf(const std::wstring& path, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!targetInformation(path, info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// The attributes of what path leads to: the name's own unless it is a
// reparse point (a link), whose target is then asked.
bool targetAttributes(const std::string& path, DWORD& attributes) {
  const std::wstring wide = toIdentityPath(path).native();
  attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!targetInformation(wide, info)) return false;
  attributes = info.dwFileAttributes;
  return true;
}

// The name in UTF-8; false when it has none (an unpaired surrogate), as
// such a name could not be opened through the program's paths.
bool utf8Name(const wchar_t* wide, std::string& name) {
  name = utf8FromWide(wide);
  return wideFromUtf8(name) == wide;
}

}  // namespace

bool listEntries(const std::string& dir, const std::string& pattern, bool wantFiles, bool wantDirs,
                 std::vector<std::string>& names, std::string* failure) {
  if (failure != nullptr) failure->clear();
  std::wstring search = longPathForm(dir);
  if (!search.empty() && search.back() != L'\\' && search.back() != L'/' && search.back() != L':')
    search += L'\\';
  search += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (failure != nullptr) *failure = reasonText(::GetLastError());
    return false;
  }

  bool sawEntry = false;
  std::vector<std::string> taken;
  do {
    std::string name;
    if (!utf8Name(data.cFileName, name) || name == "." || name == "..") continue;
    sawEntry = true;
    if (!matchesPattern(name, pattern)) continue;
    // A link to a directory is a directory; a broken link is a file.
    bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      directory = isDirectory(joinPath(dir, name));
    if (directory ? wantDirs : wantFiles) taken.push_back(std::move(name));
  } while (::FindNextFileW(find, &data) != 0);
  const DWORD ended = ::GetLastError();
  ::FindClose(find);
  if (ended != ERROR_NO_MORE_FILES && failure != nullptr) *failure = reasonText(ended);
  if (!sawEntry) return false;

  // The file system's own order is not byte order; sorted names make every
  // run over the same tree print the same lines.
  std::sort(taken.begin(), taken.end());
  names.insert(names.end(), std::make_move_iterator(taken.begin()),
               std::make_move_iterator(taken.end()));
  return true;
}

bool ensureDirectory(const std::string& path) {
  std::string dir = path;
  while (dir.size() > 1 && isSeparator(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  if (dir.empty()) return false;
  if (isDirectory(dir)) return true;
  // The missing levels above first, each made as CreateDirectoryW makes
  // one; a level someone else made meanwhile is as good.
  const std::size_t cut = directoryPartLength(dir);
  if (cut > 0 && cut < dir.size()) (void)ensureDirectory(dir.substr(0, cut));
  (void)::CreateDirectoryW(longPathForm(dir).c_str(), nullptr);
  return isDirectory(dir);
}

bool isDirectory(const std::string& path) {
  DWORD attributes = 0;
  return targetAttributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isRegularFile(const std::string& path) {
  DWORD attributes = 0;
  // A device name ("nul", "con") has no attributes of a file.
  return targetAttributes(path, attributes) &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  return identityOf(toIdentityPath(path).native(), identity);
}

EntryStatus entryStatus(const std::string& path) {
  EntryStatus entry;
  entry.link = isSymbolicLink(path);
  entry.regular = isRegularFile(path);
  entry.identified = fileIdentity(path, entry.identity);
  return entry;
}
