// Recovery of recordings from lost+found: the record shared with the recovery
// thread and the thread body.
#pragma once

#include <atomic>
#include <stdint.h>

// Three words shared with the recovery thread; only ThreadRunning is used: 1
// while the thread works, cleared by the thread as its last action.
struct TYPE_ThreadCommRCN {
  std::atomic<uint32_t> Reserved0;
  std::atomic<uint32_t> ThreadRunning;
  std::atomic<uint32_t> Reserved2;
};

extern TYPE_ThreadCommRCN ThreadCommRCN;
