#pragma once

// The document: one per opened ND2 file. It owns the input-file bridge, the
// view LUT state, the visible-channel set, the histogram of the current
// plane, the loop data that drives the loop navigation bars and the views,
// and its window controllers; every window asks it for images, positions
// and LUT data. It only reads: saving is refused.
//
// Names follow the toolkit messages they stand for: a method is named after
// the message's first keyword part, and the further keyword parts become its
// parameters, in order (imageAtSequenceIndex:withBinaries: is
// imageAtSequenceIndex(seq, withBinaries); dataAtSeqenceIndex:toBuffer: of
// the bridge is dataAtSeqenceIndex(seq, toBuffer), spelling kept). Where two
// messages share a first part, the second keeps its distinguishing word
// (binariesAtSeqenceIndex:paintToPicture: is binariesAtSeqenceIndexPaint).
// URLs are absolute local paths in UTF-8 (percent escapes undone by the
// caller); two documents are related when one's path equals the other's
// path or deconvolution source path.
//
// Everything runs on the main thread, except reads that the export makes
// through inputFile() while its dialog is modal, and the drawing ahead of
// playback, which reads only what imageAheadOfPlayback hands it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/app_roles.h"
#include "app/document/image_ahead.h"
#include "app/document/nd_control_data.h"
#include "app/document/rgba_image.h"
#include "app/document/simple_luts.h"
#include "app/document/view_roles.h"
#include "app/input/nd2_input_file.h"
#include "lut/histo.h"
#include "lut/range_mask.h"

class PlaneReadAhead;
class SynchroData;
struct SKvPicBuf;

// The document type of ND2 files.
inline constexpr const char* kND2DocumentType = "com.kestravole.halvora.nd2";
// Error codes of the status domain: the open failed; saving is refused.
constexpr int32_t kHLVOpenError = -2511;
constexpr int32_t kHLVSaveError = -4;

class HLVDocument final : public NDControlDelegate {
 public:
  // init: an empty document (no input file) in the given application.
  explicit HLVDocument(const DocumentEnvironment& environment = {});
  ~HLVDocument();
  HLVDocument(const HLVDocument&) = delete;
  HLVDocument& operator=(const HLVDocument&) = delete;

  // --- open and state ---
  // Reads the file; type null (no type name) or kND2DocumentType. false with
  // *error = kHLVOpenError when it cannot be opened or its first plane read.
  bool readFromURL(const std::string& url, const char* ofType, int32_t* error);
  // Saving is refused: false with *error = kHLVSaveError.
  bool dataOfType(const char* type, int32_t* error) const;
  void makeWindowControllers();
  void createNDControlData();

  InputFileProtocol* inputFile() const { return m_inputFile.get(); }
  int32_t sequenceIndex() const { return m_sequenceIndex; }
  void setSequenceIndex(int32_t seq) { m_sequenceIndex = seq; }
  NDControlData& ndControlData() { return m_ndControlData; }
  SimpleLUTs* luts() const { return m_luts.get(); }
  CKvRangeMask* visibleChannels() { return &m_visibleChannels; }
  void setVisibleChannels(const CKvRangeMask& mask) { m_visibleChannels = mask; }
  // The histogram of the current plane, counted when first asked for after
  // the position moved (nothing counts it while nobody looks).
  SKvHisto* histogram();
  void setHistogram(const SKvHisto& histogram);
  float fPicMin() const { return m_fPicMin; }
  float fPicMax() const { return m_fPicMax; }
  const std::string& absoluteUrl() const { return m_absoluteUrl; }
  const std::string& deconvSourceUrl() const { return m_deconvSourceUrl; }
  void setDeconvSourceUrl(const std::string& url) { m_deconvSourceUrl = url; }
  const std::string& ndInformationText() const { return m_ndInformationText; }
  void setNdInformationText(const std::string& text);

  int32_t timeLoopSize() const;
  int32_t zStackLoopSize() const;
  int32_t multipointLoopSize() const;
  bool isND() const;
  bool isMono() const;
  bool isRGB() const;
  bool isMultichannel() const;
  bool isSpectral() const;
  bool isFloat() const;
  bool isValid() const { return m_inputFile != nullptr; }
  bool hasAttachment() const;
  bool hasBinaries() const;
  // Asks, then saves the attachment into the Downloads folder and opens it.
  void openAttachment();
  void showMainView() { ShowView(ViewKind::Main); }
  void showTiledView() { ShowView(ViewKind::Tiled); }
  void showSlicedView() { ShowView(ViewKind::Sliced); }
  void showVolumeView() { ShowView(ViewKind::Volume); }

  // --- window controllers (the document owns them) ---
  const std::vector<std::unique_ptr<BaseViewWindowControllerProtocol>>& windowControllers() const {
    return m_windowControllers;
  }
  BaseViewWindowControllerProtocol* addWindowController(
      std::unique_ptr<BaseViewWindowControllerProtocol> controller);
  // Gives the controller back to the caller (null when it is not this
  // document's).
  std::unique_ptr<BaseViewWindowControllerProtocol> removeWindowController(
      BaseViewWindowControllerProtocol* controller);
  const DocumentEnvironment& environment() const { return m_environment; }

  // --- position and synchronisation ---
  void recalculateSeqIndexFromNDControlPos();
  void NDControlHasChangedPosition() override;
  void NDControlHasChangedPlayingState() override;
  // Moves loop loopIndex of ndControlData().loops to position.
  void moveOnExperimentAxis(int32_t loopIndex, int32_t position);
  void getNDPosition(SynchroData& data);
  bool setNDPosition(const SynchroData& data);
  void viewChanged();
  void syncAllRelatingDocuments(const SynchroData& data, BaseViewWindowControllerProtocol* sender);
  void moveAllViews(BaseViewWindowControllerProtocol* sender, const SynchroData& data);
  void syncAllViews();
  void updateAllViews();

  // --- image, binary layers, histogram and auto-contrast ---
  RgbaImage imageAtSequenceIndex(int32_t seq, bool withBinaries);
  RgbaImage imageAtSequenceIndex(int32_t seq) { return imageAtSequenceIndex(seq, false); }
  // The same image drawn into pixels the caller holds (in the order their
  // blueFirst names), which must have the plane's width and height and rows
  // of at least width x 4 bytes: a window that plays reuses its pixels
  // instead of having a fresh image faulted in at every position. false, the pixels untouched, when the
  // plane cannot be read or the pixels are not of that size.
  bool drawImageAtSequenceIndex(int32_t seq, bool withBinaries, const RgbaPixels& into);
  // While a loop plays, the drawing of the image of the position steps
  // ahead of the current one (1: the next; binary layers aside) that a view
  // runs off the main thread while it shows the current one; null when
  // nothing can be drawn ahead (no loop plays, steps is 0 or not short of
  // the loop's length, no plane is read ahead, or the image depends on the
  // plane's own contrast: float data, continuous auto-contrast).
  std::unique_ptr<ImageAhead> imageAheadOfPlayback(uint32_t steps = 1);
  // Whether what a drawing ahead drew is the image of seq (with the binary
  // layers when asked) as the document would draw it now; the document then
  // moves on as if it had drawn it itself.
  bool takeImageAhead(const ImageAhead& ahead, int32_t seq, bool withBinaries);
  // The same image reduced to fit maxWidth x maxHeight (aspect kept, never
  // enlarged): the plane is area-averaged down before it meets the LUT, so
  // a thumbnail costs a plane read and little more. Null when the plane
  // cannot be read or reduced.
  RgbaImage thumbnailAtSequenceIndex(int32_t seq, uint32_t maxWidth, uint32_t maxHeight,
                                     bool withBinaries);
  // ORs the coloured layers of the sequence into a 32-bit one-component
  // picture of the image's size; false only for a null picture.
  bool binariesAtSeqenceIndex(int32_t seq, SKvPicBuf* toPicture);
  // Paints each layer in its colour onto an existing picture.
  bool binariesAtSeqenceIndexPaint(int32_t seq, SKvPicBuf* paintToPicture);
  // Counts the histogram of the current plane now.
  void calculateCurrentHistogram();
  // Counts it unless the histogram is already that of the current plane.
  void updateCurrentHistogram();
  // The components that the visible channels cover.
  void visibleComponents(CKvRangeMask& mask) const;
  void performAutoContrastLow();
  void performAutoContrastOnOneChannelLow(int32_t channel);
  void performAutoContrast();
  void performAutoContrastOnOneChannel(int32_t channel);

 private:
  void ShowView(ViewKind kind);
  // The document's reusable plane buffer (one plane of the file's layout),
  // or null when it cannot be had.
  uint8_t* PlaneBuffer();
  // The plane of seq in that buffer (a failed read leaves it zero); the
  // planes are never written to, so the plane read last is kept.
  uint8_t* ReadPlane(int32_t seq);
  // While a loop plays, the planes of its next positions are read on spare
  // cores (compressed ones by several workers, raw ones by one); otherwise
  // nothing is held.
  void ReadAheadOfPlayback();
  // The sequence playback shows `ahead` positions on, -1 when no loop plays.
  int32_t PlayedSequenceIndex(uint32_t ahead) const;
  // The conversion of the current display range (the input file is open).
  DisplayConversion Conversion() const;
  // The current plane changed: its histogram is counted at once for float
  // data, whose display range comes from it, otherwise when asked for.
  void CurrentPlaneMoved();
  void ApplyAutoContrastToComponents(uint32_t first, uint32_t end, bool ex);
  // The spectral gains and offsets from the current plane's colour mix, for
  // one group (grouped colours) or all channels (channel < 0).
  void SpectralAutoContrast(int32_t channel);
  void UpdateLUTsPanel();

  DocumentEnvironment m_environment;
  std::unique_ptr<ND2InputFile> m_inputFile;
  int32_t m_sequenceIndex = 0;
  NDControlData m_ndControlData;
  std::unique_ptr<SimpleLUTs> m_luts;
  CKvRangeMask m_visibleChannels;
  SKvHisto m_histogram{};
  int32_t m_histogramSeq = -1;  // the sequence whose plane the histogram counts, -1 none
  float m_fPicMin = 0.0f;
  float m_fPicMax = 0.0f;
  std::string m_absoluteUrl;
  std::string m_deconvSourceUrl;
  std::string m_ndInformationText;
  std::vector<std::unique_ptr<BaseViewWindowControllerProtocol>> m_windowControllers;
  std::unique_ptr<uint8_t[]> m_plane;
  uint64_t m_planeBytes = 0;
  int32_t m_planeSeq = -1;  // the sequence whose plane the buffer holds, -1 none
  // Shared with a drawing ahead that has a plane of it on loan.
  std::shared_ptr<PlaneReadAhead> m_readAhead;
};
