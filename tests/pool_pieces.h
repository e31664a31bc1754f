// A pool's workers as a file conversion's runner of pieces, as the walk
// hands them in.
#pragma once

#include "platform/work_pool.h"
#include "sound/wave_file_convert.h"

inline PieceRunner piecesOn(WorkPool& pool) {
  return PieceRunner{[&pool](std::vector<std::function<void()>>& jobs) { pool.runPieces(jobs); },
                     pool.workerCount()};
}
