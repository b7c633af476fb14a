#pragma once

// The desktop's thumbnailer command, the form in which a Linux desktop's
// thumbnail host reaches the thumbnail entry:
//   kvthumbnail -s SIZE INPUT OUTPUT.png
// The host names the file and the output path; the command runs nothing
// else. The PNG is the entry's image scaled to fit SIZE x SIZE (never
// enlarged), written through a temporary file that takes the output's name
// only when complete, so a failed run leaves no output behind.

#include <optional>
#include <string>
#include <vector>

struct ThumbnailerArguments {
  int size = 0;
  std::string input;   // a path or a "file:" URL
  std::string output;  // the PNG to write
};

// The arguments after the program name; none when they do not have the
// command's form or SIZE is not a whole number from 1 to 4096.
std::optional<ThumbnailerArguments> ParseThumbnailerArguments(
    const std::vector<std::string>& arguments);

// Makes the thumbnail: 0 when the PNG was written, 1 when the file gave no
// image or the PNG could not be written.
int RunThumbnailer(const ThumbnailerArguments& arguments);
