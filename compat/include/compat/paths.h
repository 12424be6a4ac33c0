// Drives and paths of the platform layer: how a Windows path of the product becomes a Linux path.
//
// The prefix folder ($TALVERA_PREFIX, default ~/.talvera) plays a Windows installation: drive C: is
// prefix/drive_c, any other letter X: is prefix/drive_x, drive Z: is the Linux root, and a UNC path
// \\server\share\... is prefix/unc/server/share/.... A Linux absolute path ("/home/...") is taken as it
// is, and so is a path rooted without a drive. Both separators are accepted. Texts on the product side
// are Windows-1252; Linux names are UTF-8. When a component does not exist with its exact name, it is
// looked up in its folder without regard to case, as on a Windows file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace compat {

// The prefix folder as a Linux path, without a trailing slash.
std::string PrefixFolder();
// The Linux folder of a drive letter ('C' -> prefix/drive_c, 'Z' -> "/").
std::string DriveFolder(char letter);

// What the mapping of Windows paths to system paths depends on besides the path itself (the prefix folder
// here): while it stays the same, a path with a drive or share maps to the same system path.
std::string PathMapping();
// The drive ("Z:") that a path rooted without one ("\data\x", "/data/x") lies on wherever the current
// folder is, as the files are opened; empty where such a path is on the current folder's drive (Windows).
std::string DriveOfRootedPath();
// Windows-form (Windows-1252) path -> Linux path (UTF-8), with case-insensitive resolution of the
// components that do not exist as written. An empty path gives an empty result.
std::string LinuxPath(std::string_view windows_path);
// LinuxPath of a path whose exact form (ExactLinuxPath) was just found missing: it is not looked at again.
std::string LinuxPathOfMissing(std::string_view windows_path);
// The same path with every component as written, looked up nowhere: what LinuxPath gives whenever the
// path exists as written. An opening that makes nothing tries it first and resolves only when it fails.
std::string ExactLinuxPath(std::string_view windows_path);
// Linux path (UTF-8) -> Windows form (Windows-1252): under a drive folder it gets that drive's letter,
// anywhere else drive Z:. Relative paths keep their form with '\' separators.
std::string WindowsPath(std::string_view linux_path);
// A name handed back by Linux (one component, UTF-8) in Windows-1252; characters that Windows-1252 lacks
// become '?'.
std::string WindowsName(std::string_view linux_name);

// Conversions between Windows-1252 and UTF-8 for the edges (file names, the console).
std::string Utf8From1252(std::string_view text);
// Characters that Windows-1252 lacks, and malformed sequences, become '?'.
std::string Cp1252FromUtf8(std::string_view text);

// Upper case of a Windows-1252 byte, accented letters included, as Windows file systems compare names.
unsigned char Upper1252(unsigned char c);
// Appends a Unicode code point to a UTF-8 text.
void AppendUtf8(std::string &out, uint32_t code_point);
// File-search matching: '*' any run, '?' one character (or none at the end), "*.*" everything, a final
// '.' matches a name without extension; case is ignored (Windows-1252 texts).
bool MatchesFilePattern(const char *pattern, const char *name);

// The last error from an errno value, for the functions that wrap Linux calls.
unsigned long ErrorFromErrno(int err);
// Windows runs a file because of its name (".exe", ".com"): a file that comes to bear such a name here, by
// being written, copied or renamed, gets the execute bits wherever it has the read bits.
void MarkProgram(const std::string &linux_path);

} // namespace compat
