// Quilltex <GIF file name> <ascii file name>
//
// Reads the first image of the GIF file, enlarges it to whole 8 x 14 character cells,
// turns every cell into the printable character that looks most like it, and saves the
// characters as a text file. The terminal shows the work; a message box ends every run.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/output/file_replace.h"
#include "driver/driver.h"
#include "driver/exit_status.h"
#include "driver/run.h"
#include "driver/settings.h"
#include "driver/signals.h"
#include "image/img.h"
#include "platform/console.h"
#include "platform/large_static.h"
#include "screen/display.h"

namespace {

FILE* fp = nullptr;
// The picture's stream buffer, given rather than found: a stream that finds its own asks the
// file for its block size first.
QUILLTEX_LARGE_STATIC char gif_buffer[4096];
time_t start_time, end_time;
PictureSettings settings;
bool settings_understood = true;
std::string settings_error;

constexpr char kMoreInfo[] = " Please see the manual for more info";

bool is_folder(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

void initialize() {
  install_signal_handlers(console_holds_terminal());
  const char* dir = std::getenv("QuilltexDir");
  homedir = dir ? dir : default_homedir;
  const char* ink = std::getenv("QuilltexInk");
  const char* columns = std::getenv("QuilltexColumns");
  settings_understood = parse_settings(ink, columns, settings, settings_error);
  set_title1f("%s", kBanner);
  set_title2f("%s", settings_understood ? settings_title(ink, columns, settings).c_str() : "");
  set_status1f("%s", "");
  set_status2f("%s", "");
  screen_init();
  ScreenFlush();
}

void shutdown() {
  if (fp) {
    std::fclose(fp);
    fp = nullptr;
  }
  screen_init();
  screen_close();
}

void announce(const char* stage) {
  set_status1f("%s", stage);
  ScreenFlush();  // the stage may take long: show it now
}

void report_time() {
  const int64_t elapsed = elapsed_seconds(start_time, end_time);
  char time_line[80];
  format_time_taken(elapsed, time_line, sizeof time_line);
  error_box(kBanner, kPressReturn, "Conversion complete", "", "Time taken:", time_line);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  // The terminal is given back after everything else that runs at exit.
  console_open();
  std::atexit(console_close);

  Img image;
  image.resize(10, 10, 256);
  std::atexit(shutdown);
  initialize();

  if (argc != 3) {
    error_box(kBanner, kPressReturn, "Usage is:", "   Quilltex <GIF file name> <ascii file name>", "", kMoreInfo);
    std::exit(kExitUsage);
  }
  if (!settings_understood) {
    error_box(kBanner, kPressReturn, settings_error.c_str(), "", "", kMoreInfo);
    std::exit(kExitUsage);
  }
  fp = std::fopen(argv[1], "rb");
  if (fp) setvbuf(fp, gif_buffer, _IOFBF, sizeof gif_buffer);
  if (!fp || is_folder(fp)) {
    error_box(kBanner, kPressReturn, "Couldn't access the GIF file specified.  Check that",
              "the file exists, is readable, and is not in use", "by other programs.", kMoreInfo);
    std::exit(kExitNoAccess);
  }

  ConversionRun run;
  run._gif = fp;
  run._gif_name = argv[1];
  run._text_name = argv[2];
  run._settings = settings;
  std::unique_ptr<ASCII_Img> text;
  const int32_t converted = run_conversion(run, image, text);
  if (converted == kPictureTooLarge) {
    // Nothing was allocated for it: the figures say why, rather than the allocator's message.
    char size[96];
    std::snprintf(size, sizeof size, "%ld columns by %ld lines, is too large for the memory", run._grid._columns,
                  run._grid._lines);
    error_box(kBanner, kPressReturn, "The text of this picture, at", size, "of this machine.", kMoreInfo);
    std::exit(kExitOutOfMemory);
  }
  if (converted != 0) {
    error_box(kBanner, kPressReturn, "Couldn't read the GIF file specified.  Make sure",
              "that the file is really a GIF image, and is in a", "format acceptable to Quilltex", kMoreInfo);
    return kExitUnreadable;
  }
  start_time = run._started;
  end_time = run._ended;

  announce("Saving image as text");
  // The text never takes the place of the picture or of the glyph data file.
  std::vector<FileIdentity> inputs;
  if (FileIdentity input; identity_of(fp, input)) inputs.push_back(input);
  if (FileIdentity input; identity_of(glyph_file_path().c_str(), input)) inputs.push_back(input);
  const int saved = text->save(argv[2], inputs);
  text.reset();
  if (saved != 0) {
    error_box(kBanner, kPressReturn, "Couldn't save to the ASCII file specified.  Make sure",
              "that the file does not exist, or if it does, that the",
              "file is not in use by other programs, or read-only", kMoreInfo);
    return kExitUnsaved;
  }

  announce("Cleaning up");
  report_time();
  // The picture's pages go back with the process: handing them back one by one first took
  // a tenth of a large conversion.
  std::exit(kExitOk);
}
