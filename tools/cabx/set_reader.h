// Runs the engine over a cabinet and the rest of its set, handing every file
// to a visitor once.
//
// The next cabinets are looked for beside the first, by the names each
// header gives: a next name must be a plain file name, and a cabinet that
// the run has entered already is refused, so a set can neither leave its
// folder nor loop. Not thread-safe: one run at a time per visitor.
#pragma once

#include <string>

#include "cabinet/cabinet.h"
#include "tools/cabx/progress.h"

namespace cabx {

class SetVisitor {
 public:
  virtual ~SetVisitor() = default;
  // A file to handle (a CopyFile notification): a handle to write it to, 0 to
  // skip it, or -1 to stop the run with *why set to a one-line reason.
  virtual int OnFile(const CabNotification& file, std::string* why) = 0;
  // All of the file was written to its handle (CloseFileInfo); the visitor
  // closes the handle, also when it fails. False stops the run with *why set.
  virtual bool OnFileDone(const CabNotification& file, std::string* why) = 0;
};

// Visits every file of the set that starts at `path`. True on success;
// otherwise *why names the failure and the cabinet, as
// "CorruptCabinet in dir/set2.cab", or the visitor's reason. Every byte
// written to a visitor's handle is counted on `progress` when one is given.
bool ReadCabinetSet(const std::string& path, SetVisitor& visitor, std::string* why,
                    ProgressLine* progress = nullptr);

// The sum of the sizes of the set's files; 0 when it cannot be read.
uint64_t SetContentSize(const std::string& path);

}  // namespace cabx
