// Where a path leads: an open folder and a name in it. Every step goes from an open
// folder, so that a path longer than PATH_MAX, or a folder reached that deep, works.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/unique_fd.h"

class FilePlace {
 public:

  // The folder part of path, opened (the current folder for a bare name), and the name
  // that follows it; false when the folder cannot be opened.
  bool open(const std::string& path);
  // From this place through every symlink to what the last one names: the final file,
  // or the name a dangling link would create. False when a folder on the way cannot be
  // opened or the links run in a circle.
  bool follow_links();

  int folder() const { return _folder.get(); }
  const std::string& name() const { return _name; }
  bool folder_readable() const { return _readable; }  // so that it can be flushed

 private:
  bool open_from(int start, const std::string& path);

  UniqueFd _folder;
  bool _readable = false;
  std::string _name;
};
