// What the LUT panel does: refresh from the current document, write the
// sliders back into its LUT parameters, the segment commands, channel
// choice and the histogram picture.

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "app/document/current_document.h"
#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/lut_panel/lut_control_panel_controller.h"
#include "app/lut_panel/lut_histogram_picture.h"
#include "app/widgets/bundle_images.h"
#include "app/widgets/custom_image_view.h"
#include "app/widgets/double_slider.h"
#include "app/widgets/segmented_control.h"
#include "metadata/picture_metadata.h"

namespace {

// Segments of the command bars.
enum : int { kLUTSwitch = 0, kContinuous = 1, kAutoContrast = 2, kReset = 3 };

// Gives a component the effective levels and gamma the sliders show. The
// sliders show the component's window inside the global one (and its gamma
// times the global gamma), so the values are taken back out of the global
// ones; writing them as they stand would move every channel the user did not
// touch a little further on each change.
void SetEffectiveLevels(SKvLutParam& p, uint32_t comp, double minFraction, double maxFraction,
                        double gamma) {
  // Float data is treated as a 0..1 window, so its fractions only get clamped. Example: global
  // window 0.2..0.6 and a slider fraction of 0.4 give (0.4 - 0.2) / 0.4 = 0.5 for the component.
  // An empty global span passes the fraction through unclamped.
  const double lo = p.bIsFloat ? 0.0 : p.GetMinSrc();
  const double span = p.bIsFloat ? 1.0 : p.GetMaxSrc() - lo;
  const auto inWindow = [&](double fraction) {
    return span > 0.0 ? std::clamp((fraction - lo) / span, 0.0, 1.0) : fraction;
  };
  p.SetCompMinSrc(comp, inWindow(minFraction));
  p.SetCompMaxSrc(comp, inWindow(maxFraction));
  // Example: global gamma 2 and a slider gamma of 3 store 1.5 for the component. A global gamma of
  // 0 or less stores the slider value as it is.
  p.SetCompGammaSrc(comp, p.GetGammaSrc() > 0.0 ? gamma / p.GetGammaSrc() : gamma);
}

}  // namespace

// Spectral is tested first, then RGB, then multichannel. Whatever matches none of them is shown as
// mono.
LUTControlPanelController::Kind LUTControlPanelController::KindOf(const HLVDocument& document) {
  if (document.isSpectral()) return Kind::Spectral;
  if (document.isRGB()) return Kind::RGB;
  if (document.isMultichannel()) return Kind::Multichannel;
  return Kind::Mono;
}

double LUTControlPanelController::FullScale(const HLVDocument& document) {
  const SKvLutParam* p = document.luts()->lutParam();
  if (p->bIsFloat) return document.fPicMax();
  const uint32_t bits = document.inputFile()->imageAttributes()->uiBpcSignificant;
  // Example: 12 significant bits give 4095. The exponent is capped at 32. Zero bits give 0, which
  // makes WriteBack skip the scaled kinds.
  return std::ldexp(1.0, int(std::min<uint32_t>(bits, 32))) - 1.0;
}

QWidget* LUTControlPanelController::SubPanelOf(Kind kind) const {
  switch (kind) {
    case Kind::Spectral:
      return spectralPanelView;
    case Kind::RGB:
      return rgbPanelView;
    case Kind::Multichannel:
      return mchPanelView;
    case Kind::Mono:
      return monoPanelView;
  }
  // Reached only with a value outside the enum. Callers then get null.
  return nullptr;
}

SegmentedControl* LUTControlPanelController::SegmentsOf(Kind kind) const {
  switch (kind) {
    case Kind::Spectral:
      return spectralSegmentedControl;
    case Kind::RGB:
      return rgbSegmentedControl;
    case Kind::Multichannel:
      return mchSegmentedControl;
    case Kind::Mono:
      return monoSegmentedControl;
  }
  return nullptr;
}

// For RGB, channel 2 is red, 1 is green, and anything else is blue. Every other kind ignores the
// channel and returns its single block.
LUTControlPanelController::Levels LUTControlPanelController::LevelsOf(Kind kind,
                                                                      int channel) const {
  switch (kind) {
    case Kind::Spectral:
      return {blackSpectralSlider, brightnessSpectralSlider, gammaSpectralSlider,
              blackSpectralText,   brightnessSpectralText,   gammaSpectralText};
    case Kind::RGB:
      if (channel == 2)
        return {minRedSlider, maxRedSlider, gammaRedSlider, minRedText, maxRedText, gammaRedText};
      if (channel == 1)
        return {minGreenSlider, maxGreenSlider, gammaGreenSlider,
                minGreenText,   maxGreenText,   gammaGreenText};
      return {minBlueSlider, maxBlueSlider, gammaBlueSlider,
              minBlueText,   maxBlueText,   gammaBlueText};
    case Kind::Multichannel:
      return {minMCHSlider, maxMCHSlider, gammaMCHSlider, minMCHText, maxMCHText, gammaMCHText};
    case Kind::Mono:
      return {minMonoSlider, maxMonoSlider, gammaMonoSlider,
              minMonoText,   maxMonoText,   gammaMonoText};
  }
  return {};
}

void LUTControlPanelController::ShowSubPanel(QWidget* panel) {
  for (QWidget* view : {monoPanelView, rgbPanelView, mchPanelView, spectralPanelView})
    view->setVisible(view == panel);
  m_shown = panel;
  // The window takes the sub-panel's size; Qt keeps its top edge in place.
  adjustSize();
}

// The image and the selection are set together so the switch icon never disagrees with the segment
// state.
void LUTControlPanelController::ShowLUTSwitch(SegmentedControl* segments, bool on) {
  const char* image = on ? "LUT_ON" : "LUT_OFF";
  segments->setImage(kLUTSwitch, BundleImage(image), image);
  segments->setSelected(kLUTSwitch, on);
}

// The previous index is kept, clamped to the new count. Example: index 5 with three planes becomes
// 2, and -1 becomes 0. With no planes the pop-up stays empty at index -1, which the comp < 0
// checks below skip.
void LUTControlPanelController::RebuildChannelPopUp(const HLVDocument& document) {
  const int previous = activeChannelPopUp->currentIndex();
  activeChannelPopUp->clear();
  const SKvPictureMetadata* metadata = document.inputFile()->pictureMetadata();
  const SKvPicturePlanes& planes = metadata->sPicturePlanes;
  for (uint32_t i = 0; planes.sPlane != nullptr && i < planes.uiCount; ++i) {
    const CKvStringW& name = planes.sPlane[i].sDescription;
    activeChannelPopUp->addItem(QString::fromWCharArray(name.GetString(), name.GetLength()));
  }
  if (activeChannelPopUp->count() > 0)
    activeChannelPopUp->setCurrentIndex(std::clamp(previous, 0, activeChannelPopUp->count() - 1));
}

void LUTControlPanelController::updateFromCurrentDocument() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr || document->luts() == nullptr) {
    for (QWidget* view : {monoPanelView, rgbPanelView, mchPanelView, spectralPanelView})
      view->hide();
    m_shown = nullptr;
    return;
  }
  // The histogram is redrawn first; updateHistogram returns early while the panel is hidden.
  updateHistogram();
  const SKvLutParam* p = document->luts()->lutParam();
  const double fullScale = FullScale(*document);
  // Float data may lie below 0; the mono levels are data values then.
  const double lowest = p->bIsFloat ? std::min(0.0, double(document->fPicMin())) : 0.0;
  // Ranges are set before values so the values below are not limited by the previous document's
  // scale. Only the mono pair can reach below 0, for float data.
  for (DoubleSlider* level :
       {minRedSlider, maxRedSlider, minGreenSlider, maxGreenSlider, minBlueSlider, maxBlueSlider,
        minMCHSlider, maxMCHSlider, minMonoSlider, maxMonoSlider})
    level->setRange(level == minMonoSlider || level == maxMonoSlider ? lowest : 0.0, fullScale);
  // Repaints are held back until every widget shows the new document. They are turned back on at
  // the end of this method.
  setUpdatesEnabled(false);
  const Kind kind = KindOf(*document);
  ShowSubPanel(SubPanelOf(kind));
  switch (kind) {
    case Kind::Mono: {
      // Integer levels are stored as fractions of full scale; float levels are stored in data
      // units. Example: 8-bit data with a stored min of 0.25 sets the slider to 63.75.
      const double scale = p->bIsFloat ? 1.0 : fullScale;
      minMonoSlider->setDoubleValue(p->GetMinSrc() * scale);
      maxMonoSlider->setDoubleValue(p->GetMaxSrc() * scale);
      gammaMonoSlider->setDoubleValue(p->GetGammaSrc());
      break;
    }
    case Kind::Multichannel:
      RebuildChannelPopUp(*document);
      [[fallthrough]];
    case Kind::RGB:
      // RGB fills red, green and blue from components 2, 1 and 0. Multichannel reads the pop-up's
      // component once into the MCH block and leaves the loop.
      for (int channel : {2, 1, 0}) {
        const int comp = kind == Kind::RGB ? channel : activeChannelPopUp->currentIndex();
        if (comp < 0) break;
        const Levels levels = LevelsOf(kind, channel);
        levels.min->setDoubleValue(p->GetEffMinSrc(uint32_t(comp)) * fullScale);
        levels.max->setDoubleValue(p->GetEffMaxSrc(uint32_t(comp)) * fullScale);
        levels.gamma->setDoubleValue(p->GetEffGamma(uint32_t(comp)));
        if (kind == Kind::Multichannel) break;
      }
      break;
    case Kind::Spectral: {
      // Only entry 0 of the spectral offset and gain is shown and edited.
      SKvLUTDataSpectral& spectral = document->luts()->lutParam()->sLutDataSpectral;
      blackSpectralSlider->setDoubleValue(spectral.GetOffset(0));
      brightnessSpectralSlider->setDoubleValue(spectral.GetGain(0));
      gammaSpectralSlider->setDoubleValue(p->GetGammaSrc());
      break;
    }
  }
  // The command bar mirrors the document's switch and continuous state each time the panel
  // refreshes.
  SegmentedControl* segments = SegmentsOf(kind);
  ShowLUTSwitch(segments, document->luts()->enabled());
  segments->setSelected(kContinuous, document->luts()->autoContrastContinuous());
  updateLabels();
  setUpdatesEnabled(true);
}

// Black and white are shown as integers and gamma with two decimals. Every kind but RGB fills one
// block and stops.
void LUTControlPanelController::updateLabels() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr) return;
  const Kind kind = KindOf(*document);
  for (int channel : {2, 1, 0}) {
    const Levels levels = LevelsOf(kind, channel);
    levels.minText->setText(QString::number(levels.min->intValue()));
    levels.maxText->setText(QString::number(levels.max->intValue()));
    levels.gammaText->setText(QString::number(levels.gamma->doubleValue(), 'f', 2));
    if (kind != Kind::RGB) break;
  }
}

// Reverses updateFromCurrentDocument: each slider value is divided by the same scale it was
// multiplied by. Example: 8-bit data with a slider at 51 writes the fraction 0.2.
void LUTControlPanelController::WriteBack(HLVDocument& document, Kind kind, double fullScale) {
  SKvLutParam* p = document.luts()->lutParam();
  switch (kind) {
    case Kind::Spectral:
      p->SetGammaSrc(gammaSpectralSlider->doubleValue());
      p->sLutDataSpectral.SetGain(0, brightnessSpectralSlider->doubleValue());
      p->sLutDataSpectral.SetOffset(0, blackSpectralSlider->doubleValue());
      break;
    case Kind::RGB:
    case Kind::Multichannel:
      // A zero full scale would divide by zero, so nothing is written.
      if (fullScale <= 0.0) break;
      for (int channel : {2, 1, 0}) {
        const int comp = kind == Kind::RGB ? channel : activeChannelPopUp->currentIndex();
        if (comp < 0) break;
        const Levels levels = LevelsOf(kind, channel);
        SetEffectiveLevels(*p, uint32_t(comp), levels.min->doubleValue() / fullScale,
                           levels.max->doubleValue() / fullScale, levels.gamma->doubleValue());
        if (kind == Kind::Multichannel) break;
      }
      break;
    case Kind::Mono: {
      const double scale = p->bIsFloat ? 1.0 : fullScale;
      if (scale <= 0.0) break;
      p->SetMinSrc(minMonoSlider->doubleValue() / scale);
      p->SetMaxSrc(maxMonoSlider->doubleValue() / scale);
      p->SetGammaSrc(gammaMonoSlider->doubleValue());
      break;
    }
  }
}

// Moving a slider by hand turns off continuous auto-contrast, so it cannot overwrite the values
// the user is setting.
void LUTControlPanelController::lutsChanged(DoubleSlider* sender) {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr || sender == nullptr) return;
  SimpleLUTs& luts = *document->luts();
  luts.setAutoContrastContinuous(false);
  const double fullScale = FullScale(*document);
  const Kind kind = KindOf(*document);
  if (kind != Kind::Spectral) {
    // The slider moved past its partner is pushed back; the partner stays.
    for (int channel : {2, 1, 0}) {
      const Levels levels = LevelsOf(kind, channel);
      if (sender == levels.min && levels.min->doubleValue() > levels.max->doubleValue())
        levels.min->setDoubleValue(levels.max->doubleValue());
      if (sender == levels.max && levels.max->doubleValue() < levels.min->doubleValue())
        levels.max->setDoubleValue(levels.min->doubleValue());
    }
  }
  SegmentedControl* segments = SegmentsOf(kind);
  // The switch is shown on, because editing a level enables the LUT a few lines below.
  ShowLUTSwitch(segments, true);
  segments->setSelected(kContinuous, false);
  WriteBack(*document, kind, fullScale);
  updateLabels();
  luts.setEnabled(true);
  document->updateAllViews();
}

void LUTControlPanelController::segmentedControlClicked(SegmentedControl* sender) {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr || sender == nullptr) return;
  SimpleLUTs& luts = *document->luts();
  switch (sender->selectedSegment()) {
    case kLUTSwitch: {
      // With SelectAny tracking the click has already toggled the segment, so isSelected gives the
      // new state.
      const bool on = sender->isSelected(kLUTSwitch);
      ShowLUTSwitch(sender, on);
      if (!on) luts.setAutoContrastContinuous(false);
      luts.setEnabled(on);
      // Refreshing redraws the whole panel, including the continuous segment that was cleared
      // along with switching off.
      updateFromCurrentDocument();
      document->updateAllViews();
      break;
    }
    case kContinuous:
      luts.setEnabled(true);
      // Each click toggles continuous mode and runs one auto-contrast now.
      luts.setAutoContrastContinuous(!luts.autoContrastContinuous());
      document->performAutoContrast();
      break;
    case kAutoContrast:
      // Auto-contrast and reset act as momentary buttons: their segment is cleared right away.
      sender->setSelected(kAutoContrast, false);
      luts.setEnabled(true);
      document->performAutoContrast();
      break;
    case kReset: {
      sender->setSelected(kReset, false);
      luts.setAutoContrastContinuous(false);
      luts.setEnabled(false);
      SKvLutParam* p = luts.lutParam();
      p->Reset();
      // The global window becomes the data's minimum, or 0 when that is higher, up to its maximum.
      // Example: float data from -3 to 10 gives -3..10; integer data from 5 to 200 gives 0..200.
      p->fMinSrc = document->fPicMin() < 0.0f ? document->fPicMin() : 0.0f;
      p->fMaxSrc = document->fPicMax();
      updateFromCurrentDocument();
      document->updateAllViews();
      break;
    }
    default:
      break;
  }
}

void LUTControlPanelController::channelAutoContrastClicked(int tag) {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr) return;
  // Example: tag 3 with "Channel 4" chosen at index 3 resolves to component 3; tags 0..2 are used
  // as they are. An empty pop-up (-1) does nothing.
  const int channel = tag == kChosenChannelTag ? activeChannelPopUp->currentIndex() : tag;
  if (channel < 0) return;
  document->luts()->setEnabled(true);
  document->luts()->setAutoContrastContinuous(false);
  // Only the RGB bar's continuous segment is cleared here.
  rgbSegmentedControl->setSelected(kContinuous, false);
  document->performAutoContrastOnOneChannel(channel);
}

void LUTControlPanelController::histoZoomChanged(DoubleSlider* sender) {
  if (sender == nullptr) return;
  histogramZoom = sender->doubleValue();
  // All four zoom sliders share one value, so switching image kinds keeps the same zoom.
  for (DoubleSlider* zoom : {monoZoomSlider, mchZoomSlider, rgbZoomSlider, spectralZoomSlider})
    zoom->setDoubleValue(histogramZoom);
  updateHistogram();
}

void LUTControlPanelController::channelSelected() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr) return;
  // The sliders are refreshed for the new channel before the visible-channel mask is changed.
  updateFromCurrentDocument();
  const int channel = activeChannelPopUp->currentIndex();
  CKvRangeMask* visible = document->visibleChannels();
  visible->Clear();
  // Only the chosen channel stays visible. With index -1 the mask is left empty.
  if (channel >= 0) visible->Set(uint32_t(channel), true);
  viewChanged();
}

void LUTControlPanelController::channelChanged() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr || document->inputFile() == nullptr) return;
  const CKvRangeMask* visible = document->visibleChannels();
  // When the mask's count equals its size (all channels visible), the pop-up keeps its choice and
  // the panel is not refreshed.
  if (visible->GetCount(-1) == visible->GetSize()) return;
  uint32_t first = 0;
  // The pop-up follows the first visible channel only when GetStart returns 0 and that channel has
  // an entry.
  if (visible->GetStart(&first) == 0 && int(first) < activeChannelPopUp->count())
    activeChannelPopUp->setCurrentIndex(int(first));
  updateFromCurrentDocument();
}

void LUTControlPanelController::viewChanged() {
  HLVDocument* document = CurrentDocument::get();
  if (document == nullptr) return;
  // When the delegate reports view synchronization on, the document's position is passed to the
  // related documents before the views redraw.
  if (m_delegate != nullptr && m_delegate->synchronizeViewEnabled()) {
    SynchroData data;
    document->getNDPosition(data);
    document->syncAllRelatingDocuments(data, nullptr);
  }
  document->updateAllViews();
}

void LUTControlPanelController::updateHistogram() {
  HLVDocument* document = CurrentDocument::get();
  // Nothing is drawn while the panel is hidden; setPanelVisible redraws the histogram when the
  // panel is shown.
  if (document == nullptr || document->inputFile() == nullptr || !isVisible()) return;
  const Kind kind = KindOf(*document);
  const LutHistogramCurves curves = kind == Kind::Spectral ? LutHistogramCurves::None
                                    : kind == Kind::RGB    ? LutHistogramCurves::RGBThree
                                                           : LutHistogramCurves::One;
  // Multichannel draws the pop-up's channel, and an empty pop-up falls back to 0. The other kinds
  // pass 0, which is the mono component and is unused for RGB and spectral.
  const int component = kind == Kind::Multichannel ? activeChannelPopUp->currentIndex() : 0;
  histogramImage = LutHistogramPicture(document->histogram(), curves,
                                       uint32_t(std::max(component, 0)), histogramZoom);
  for (CustomImageView* view : {monoHistogram, rgbHistogram, mchHistogram, spectralHistogram}) {
    view->setImage(histogramImage);
    view->update();
  }
}
