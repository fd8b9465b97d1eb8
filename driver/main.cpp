// Quilltex [OPTION]... <GIF file name> <ascii file name>
//
// Reads the first image of the GIF file, enlarges it to whole 8 x 14 character cells,
// turns every cell into the printable character that looks most like it, and saves the
// characters as a text file. The terminal shows the work; a message box ends every run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "driver/picture_input.h"
#include "driver/run.h"
#include "driver/settings.h"
#include "driver/signals.h"
#include "driver/text_target.h"
#include "gif/result_text.h"
#include "image/img.h"
#include "platform/after_display.h"
#include "platform/console.h"
#include "platform/large_static.h"
#include "screen/display.h"

#ifndef QUILLTEX_VERSION
#define QUILLTEX_VERSION "0"
#endif

namespace {

PictureInput picture;
// The picture's stream buffer, given rather than found: a stream that finds its own asks the
// file for its block size first.
QUILLTEX_LARGE_STATIC char gif_buffer[4096];
time_t start_time, end_time;
RunRequest request;

constexpr char kMoreInfo[] = " Please see the manual for more info";

void initialize() {
  install_signal_handlers(console_holds_terminal());
  const char* dir = std::getenv("QuilltexDir");
  homedir = dir ? dir : default_homedir;
  set_title1f("%s", kBanner);
  set_title2f("%s", settings_title(request.in_force).c_str());
  set_status1f("%s", "");
  set_status2f("%s", "");
  screen_init();
  ScreenFlush();
}

void shutdown() {
  close_picture(picture);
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
  if (request.quiet && !console_holds_terminal()) return;  // a success without a word
  error_box(kBanner, kPressReturn, "Conversion complete", "", "Time taken:", time_line);
}

// After the box: the one line that names what failed and why.
void say_why(const std::string& name, const std::string& reason) {
  say_after_display("Quilltex: " + name + ": " + reason);
}

// Writes what --help or --version asked for: 0, or 242 when the standard output takes none of it.
int answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "Quilltex: standard output: %s\n", std::strerror(errno));
    return kExitUnsaved & 0xFF;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  request = read_request(argc, argv);
  switch (request.kind) {
    case RunRequest::Kind::kHelp:
      return answer(help_text());
    case RunRequest::Kind::kVersion:
      return answer("Quilltex " QUILLTEX_VERSION "\n");
    case RunRequest::Kind::kBadOption:
      std::fprintf(stderr, "Quilltex: %s\nTry 'Quilltex --help' for more information.\n", request.error.c_str());
      return kExitUsage & 0xFF;
    default:
      break;
  }
  // What is said once the display is gone, after everything else that runs at exit; then
  // the terminal is given back, after everything but that.
  std::atexit(write_everything_after_display);
  console_open();
  std::atexit(console_close);

  Img image;
  image.resize(10, 10, 256);
  std::atexit(shutdown);
  initialize();

  if (request.kind == RunRequest::Kind::kUsage) {
    error_box(kBanner, kPressReturn, "Usage is:", "   Quilltex <GIF file name> <ascii file name>", "", kMoreInfo);
    std::exit(kExitUsage);
  }
  if (request.kind == RunRequest::Kind::kBadVariable) {
    error_box(kBanner, kPressReturn, request.error.c_str(), "", "", kMoreInfo);
    std::exit(kExitUsage);
  }
  const std::string& gif_name = request.gif_name;
  const std::string& text_name = request.text_name;
  picture = open_picture(gif_name, gif_buffer, sizeof gif_buffer);
  if (!picture.file) {
    error_box(kBanner, kPressReturn, "Couldn't access the GIF file specified.  Check that",
              "the file exists, is readable, and is not in use", "by other programs.", kMoreInfo);
    say_why(gif_name, std::strerror(picture.error));
    std::exit(kExitNoAccess);
  }
  const auto unreadable = [&](const std::string& why) {
    error_box(kBanner, kPressReturn, "Couldn't read the GIF file specified.  Make sure",
              "that the file is really a GIF image, and is in a", "format acceptable to Quilltex", kMoreInfo);
    say_why(gif_name, why);
    return kExitUnreadable;
  };
  announce("Reading GIF file");
  look_at_start(picture);
  if (picture.other_format) {
    // Read as a GIF file, it could only give a wrong picture or a misleading error.
    return unreadable(std::string(picture.other_format) + ", not a GIF file: make one of it first, as in: convert " +
                      (gif_name == "-" ? std::string("picture") : gif_name) + " gif:- | Quilltex - out.txt");
  }

  const TextTarget target = text_target(text_name);
  ConversionRun run;
  run._gif = picture.stream;
  run._gif_name = gif_name.c_str();
  run._text_name = text_name.c_str();
  run._settings = request.settings;
  run._title = settings_title(request.in_force);
  // With no width asked for, a text for a terminal is at most as wide as the terminal.
  if (target.terminal_fd >= 0 && !request.width_set) run._settings._most_columns = target.terminal_columns;
  std::unique_ptr<ASCII_Img> text;
  const int32_t converted = run_conversion(run, image, text);
  if (converted == kPictureTooLarge) {
    // Nothing was allocated for it: the figures say why, rather than the allocator's message.
    char size[96];
    std::snprintf(size, sizeof size, "%ld columns by %ld lines, is too large for the memory", run._grid._columns,
                  run._grid._lines);
    error_box(kBanner, kPressReturn, "The text of this picture, at", size, "of this machine.", kMoreInfo);
    say_why(gif_name, "the text would be too large for this machine's memory");
    std::exit(kExitOutOfMemory);
  }
  if (converted == kNoSuchFrame) {
    const std::string frames = std::to_string(run._frames) + (run._frames == 1 ? " frame" : " frames");
    error_box(kBanner, kPressReturn,
              ("There is no frame " + std::to_string(request.settings._frame) + " in the").c_str(),
              ("GIF file specified: it holds " + frames + ".").c_str(), "", kMoreInfo);
    say_why(gif_name, "there is no frame " + std::to_string(request.settings._frame) + ": it holds " + frames);
    std::exit(kExitUsage);
  }
  if (converted != 0) return unreadable(gif_result_text(converted));
  if (run._frames > 1 && request.settings._frame == 0 && !request.quiet)
    say_why(gif_name, "frame 1 of " + std::to_string(run._frames) + " converted (--frame chooses another)");
  start_time = run._started;
  end_time = run._ended;

  announce("Saving image as text");
  text->_lf = request.settings._lf;
  // The text never takes the place of the picture or of the glyph data file.
  std::vector<FileIdentity> inputs;
  if (FileIdentity input; identity_of(picture.file, input)) inputs.push_back(input);
  if (FileIdentity input; identity_of(glyph_file_path().c_str(), input)) inputs.push_back(input);
  int saved = 0;
  if (target.terminal_fd >= 0) {
    // Written once the display is gone, so that it stays on the terminal.
    write_after_display(target.terminal_fd, text->bytes(), text_name, kExitUnsaved & 0xFF);
  } else {
    errno = 0;
    saved = text->save(target.save_name.c_str(), inputs);
  }
  const int why = errno;
  text.reset();
  if (saved != 0) {
    error_box(kBanner, kPressReturn, "Couldn't save to the ASCII file specified.  Make sure",
              "that the file does not exist, or if it does, that the",
              "file is not in use by other programs, or read-only", kMoreInfo);
    say_why(text_name, saved == kSaveWouldReplaceAnInput
                           ? "it is the picture or the glyph data file, which the text never replaces"
                       : why ? std::strerror(why)
                             : "not every byte could be written");
    return kExitUnsaved;
  }

  announce("Cleaning up");
  report_time();
  // The picture's pages go back with the process: handing them back one by one first took
  // a tenth of a large conversion.
  std::exit(kExitOk);
}
