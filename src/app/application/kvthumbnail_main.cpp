// The desktop's thumbnailer for ND2 files (see desktop_thumbnailer.h).
//   kvthumbnail -s SIZE INPUT OUTPUT.png

#include <cstdio>

#include "app/application/desktop_thumbnailer.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<ThumbnailerArguments> parsed = ParseThumbnailerArguments(arguments);
  if (!parsed) {
    std::fputs("usage: kvthumbnail -s SIZE INPUT OUTPUT.png\n", stderr);
    return 2;
  }
  return RunThumbnailer(*parsed);
}
