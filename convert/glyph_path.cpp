#include "convert/glyph_path.h"

#include <unistd.h>

#include <vector>

#include "convert/fileutil.h"

#ifndef QUILLTEX_DATADIR
#define QUILLTEX_DATADIR "/usr/local/share/quilltex"
#endif

const char default_homedir[] = ".";
const char* homedir = default_homedir;

namespace {

constexpr char kGlyphFileName[] = "Quilltex.dat";

std::string in_dir(const std::string& dir) {
  std::vector<char> path(dir.size() + sizeof kGlyphFileName + 2);
  dir.copy(path.data(), dir.size());
  tackon(path.data(), kGlyphFileName);
  dos_slash(path.data());
  return path.data();
}

std::string executable_dir() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string exe(buf.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string find_glyph_file() {
  const std::string path = in_dir(homedir);
  if (homedir != default_homedir || fexists(path.c_str())) return path;
  // Beside the program (a build tree), in the data folder of the installation it sits in,
  // and in the one it was configured for.
  const std::string exe_dir = executable_dir();
  const std::string installed_beside = exe_dir.empty() ? std::string() : exe_dir + "/../share/quilltex";
  for (const std::string& dir : {exe_dir, installed_beside, std::string(QUILLTEX_DATADIR)}) {
    if (dir.empty()) continue;
    const std::string installed = in_dir(dir);
    if (fexists(installed.c_str())) return installed;
  }
  return path;
}

}  // namespace

std::string glyph_file_path() {
  // Worked out once for each home directory: the run asks for it at each stage that uses it.
  static std::string for_home, found;
  static bool for_default = false;
  const bool is_default = homedir == default_homedir;
  if (!found.empty() && for_default == is_default && for_home == homedir) return found;
  for_home = homedir;
  for_default = is_default;
  found = find_glyph_file();
  return found;
}
