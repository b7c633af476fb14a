#pragma once

// The LUT panel: one floating utility window of the application that edits
// the display LUT state of the current document (the one whose view window
// became main last): black and white levels and gamma of the channels, the
// LUT on/off switch, the auto-contrast commands and a small histogram of
// the current plane. It shows one of four sub-panels by the kind of image:
// spectral, RGB, multichannel or mono.
//
// The panel keeps no LUT values of its own: its sliders are written from
// the document's LUT parameters when it is refreshed and written back into
// them when the user moves one. Every operation does nothing while there is
// no current document. Main thread only.

#include <QImage>
#include <QWidget>

#include "app/document/app_roles.h"
#include "app/lut_panel/lut_panel_role.h"

class CustomImageView;
class DoubleSlider;
class HLVDocument;
class QComboBox;
class QLabel;
class SegmentedControl;

class LUTControlPanelController : public QWidget, public LUTPanelRole {
 public:
  // init and windowDidLoad: the panel, hidden. The delegate (not owned, may
  // be null) answers synchronizeViewEnabled and hears the panel close.
  explicit LUTControlPanelController(AppDelegateRole* delegate, QWidget* parent = nullptr);
  ~LUTControlPanelController() override;

  // --- what the application delegate asks ---
  void updateFromCurrentDocument() override;
  void channelChanged() override;
  bool isPanelVisible() const override;
  void setPanelVisible(bool visible) override;

  // --- the panel's own actions ---
  void updateHistogram();
  void updateLabels();
  // A level or gamma slider moved.
  void lutsChanged(DoubleSlider* sender);
  void segmentedControlClicked(SegmentedControl* sender);
  // 0..2 the component; 3 the channel chosen in activeChannelPopUp.
  void channelAutoContrastClicked(int tag);
  void histoZoomChanged(DoubleSlider* sender);
  void channelSelected();
  void viewChanged();

  // --- outlets ---
  QWidget* rgbPanelView = nullptr;
  QWidget* mchPanelView = nullptr;
  QWidget* monoPanelView = nullptr;
  QWidget* spectralPanelView = nullptr;
  DoubleSlider *minRedSlider = nullptr, *maxRedSlider = nullptr, *gammaRedSlider = nullptr;
  DoubleSlider *minGreenSlider = nullptr, *maxGreenSlider = nullptr, *gammaGreenSlider = nullptr;
  DoubleSlider *minBlueSlider = nullptr, *maxBlueSlider = nullptr, *gammaBlueSlider = nullptr;
  DoubleSlider *minMCHSlider = nullptr, *maxMCHSlider = nullptr, *gammaMCHSlider = nullptr;
  DoubleSlider *minMonoSlider = nullptr, *maxMonoSlider = nullptr, *gammaMonoSlider = nullptr;
  DoubleSlider *blackSpectralSlider = nullptr, *brightnessSpectralSlider = nullptr,
               *gammaSpectralSlider = nullptr;
  QLabel *minRedText = nullptr, *maxRedText = nullptr, *gammaRedText = nullptr;
  QLabel *minGreenText = nullptr, *maxGreenText = nullptr, *gammaGreenText = nullptr;
  QLabel *minBlueText = nullptr, *maxBlueText = nullptr, *gammaBlueText = nullptr;
  QLabel *minMCHText = nullptr, *maxMCHText = nullptr, *gammaMCHText = nullptr;
  QLabel *minMonoText = nullptr, *maxMonoText = nullptr, *gammaMonoText = nullptr;
  QLabel *blackSpectralText = nullptr, *brightnessSpectralText = nullptr,
         *gammaSpectralText = nullptr;
  SegmentedControl *monoSegmentedControl = nullptr, *rgbSegmentedControl = nullptr,
                   *mchSegmentedControl = nullptr, *spectralSegmentedControl = nullptr;
  QComboBox* activeChannelPopUp = nullptr;
  DoubleSlider *monoZoomSlider = nullptr, *mchZoomSlider = nullptr, *rgbZoomSlider = nullptr,
               *spectralZoomSlider = nullptr;
  CustomImageView *monoHistogram = nullptr, *rgbHistogram = nullptr, *mchHistogram = nullptr,
                  *spectralHistogram = nullptr;

  QImage histogramImage;
  double histogramZoom = 1.0;

  enum class Kind { Spectral, RGB, Multichannel, Mono };
  // The sub-panel shown (null without a current document).
  QWidget* currentSubPanel() const { return m_shown; }

 protected:
  // windowWillClose: the delegate's panel state and menu follow.
  void closeEvent(QCloseEvent* event) override;

 private:
  // One channel's three sliders and their labels.
  struct Levels {
    DoubleSlider* min;
    DoubleSlider* max;
    DoubleSlider* gamma;
    QLabel* minText;
    QLabel* maxText;
    QLabel* gammaText;
  };

  // The tag of the multichannel sub-panel's auto-contrast button: the
  // channel chosen in the pop-up.
  static constexpr int kChosenChannelTag = 3;

  void windowDidLoad();
  QWidget* BuildSubPanel(Kind kind);
  Levels MakeLevels(QWidget* panel, const char* title, const char* minTitle, const char* maxTitle,
                    int row, int autoContrastTag);
  static void Bind(const Levels& levels, DoubleSlider*& min, DoubleSlider*& max,
                   DoubleSlider*& gamma, QLabel*& minText, QLabel*& maxText, QLabel*& gammaText);
  // The command segments, the histogram picture and the zoom slider.
  void MakeCommonRows(QWidget* panel, int row, SegmentedControl*& segments,
                      CustomImageView*& histogram, DoubleSlider*& zoom);
  Levels LevelsOf(Kind kind, int channel) const;
  SegmentedControl* SegmentsOf(Kind kind) const;
  QWidget* SubPanelOf(Kind kind) const;
  void ShowSubPanel(QWidget* panel);
  static Kind KindOf(const HLVDocument& document);
  // 2^significant bits - 1 for integer data, the document's fPicMax for
  // float data.
  static double FullScale(const HLVDocument& document);
  void RebuildChannelPopUp(const HLVDocument& document);
  void WriteBack(HLVDocument& document, Kind kind, double fullScale);
  void ShowLUTSwitch(SegmentedControl* segments, bool on);

  AppDelegateRole* m_delegate;
  QWidget* m_shown = nullptr;
};
