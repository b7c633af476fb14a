#pragma once

// The export run: every component of every sequence of a file written as one
// grey image file (TIFF or JPEG 2000), optionally through an export LUT made
// from the document's LUT parameters, named from the folder, the prefix and
// the chosen loop and channel indexes.
//
// The run works on a job taken on the main thread when Export was clicked:
// the settings, a copy of the LUT parameters and the image kind, and a reader
// of its own, so that it shares nothing with the windows while it runs on
// its thread (the library's readers are not made for two threads, and the
// windows go on reading planes while the dialog is up). That reader opens
// the document's path again, so the job holds one only when it opened the
// very file the document did, unchanged. The run tells its controller the
// progress and, when it ends normally, the result; a cancelled run ends
// after the image it is writing and tells nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/input/nd2_input_file.h"
#include "lut/lut_param.h"

class HLVDocument;
struct SKvLut;

// How the run ended normally.
struct NDExportResult {
  uint64_t images = 0;  // images of the file
  uint64_t failed = 0;  // images that could not be read, encoded or written
};

// What the run asks and tells its controller, called on the run's thread;
// the controller hands the reports to its own thread without waiting.
class NDExportObserver {
 public:
  virtual bool isCanceled() const = 0;
  virtual void reportProgress(int percent) = 0;
  // The run ended normally (not after a cancel).
  virtual void reportFinished(const NDExportResult& result) = 0;

 protected:
  ~NDExportObserver() = default;
};

enum class NDExportImageKind { Mono, RGB, Multichannel, Other };

struct NDExportJob {
  std::string folder;  // ends with "/"
  std::string prefix;
  int fileType = 0;  // 0 TIFF, 1 JPEG 2000
  bool applyLUTs = false;
  // The selected item of each index position ("XXX" for a hidden one).
  std::array<std::string, 4> titles;
  std::unique_ptr<ND2InputFile> input;
  // The file at the document's path is not, or no longer, the one the
  // document opened (input is then null).
  bool fileChanged = false;
  SKvLutParam lutParam;
  NDExportImageKind kind = NDExportImageKind::Other;
  std::vector<uint32_t> planeComponents;  // components of each channel
};

// The document's part of a job: its own reader of the document's file, the
// LUT parameters and the image kind. input is null when the file cannot be
// opened again or is not the file the document opened.
NDExportJob MakeExportJob(HLVDocument& document);

class NDExportOperation {
 public:
  // initWithController; the controller must outlive the run.
  NDExportOperation(NDExportObserver* controller, NDExportJob job);

  // The run; on the queue's thread.
  void main();
  // The export LUT from the job's LUT parameters at the file's depth.
  void createLutData(SKvLut* lut) const;

  NDExportObserver* controller() const { return m_controller; }

 private:
  NDExportObserver* m_controller;
  NDExportJob m_job;
};
