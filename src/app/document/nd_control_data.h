#pragma once

// The loop data of a document: one entry per summarised experiment level
// (outermost first) with its position, and the playback state. The
// document builds it at open; every loop navigation bar of the document
// reads and writes this one record, so a position chosen in one window is
// the document's position. Fields stand for the keys of the same name
// ("LoopType", "LoopName", "LoopSize", "LoopPos", "LoopPlayingFPS",
// "PlayingLoopIdx", "PlayingNDControl", "Loops").

#include <cstdint>
#include <string>
#include <vector>

class NDControlProtocol;

struct NDLoopData {
  int32_t loopType = 0;  // 1 time, 2 Z stack, 3 spectral, 4 XY positions, 0 other
  std::string loopName;  // "T", "Z", "XY" or "Unknown"
  // Items of the loop; 0 (the key absent) for levels that take no part in
  // positions, sequence indexes and synchronisation.
  int32_t loopSize = 0;
  int32_t loopPos = 0;  // current item, from 0
  int32_t loopPlayingFPS = 100;
};

struct NDControlData {
  int32_t playingLoopIdx = -1;                    // index in loops being played, -1 none
  NDControlProtocol* playingNDControl = nullptr;  // the bar that drives playback, or null
  std::vector<NDLoopData> loops;
};
