// The viewer: opens the ND2 files named on the command line.
//   kvviewer [FILE.nd2 ...]

#include "app/application/process_entry.h"

int main(int argc, char** argv) {
  return ProcessEntry::Run(argc, argv);
}
