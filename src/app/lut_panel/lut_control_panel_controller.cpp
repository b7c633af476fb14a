// The LUT panel's window: four sub-panels of sliders, labels, command
// segments, zoom slider and histogram picture, built in code.

#include "app/lut_panel/lut_control_panel_controller.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/lut_panel/lut_histogram_picture.h"
#include "app/platform/localized.h"
#include "app/widgets/bundle_images.h"
#include "app/widgets/custom_image_view.h"
#include "app/widgets/double_slider.h"
#include "app/widgets/segmented_control.h"

namespace {

// Lower end of the range windowDidLoad gives all six gamma sliders. The slider value is written
// straight into the document's gamma, so the document never receives a gamma below this.
constexpr double kGammaMin = 0.05;
constexpr double kGammaMax = 20.0;
// Passed to MakeLevels as the auto-contrast tag to build a block with no Auto button. The mono and
// spectral blocks use it.
constexpr int kNoAutoContrast = -1;

}  // namespace

// Order matters: every sub-panel is built first, because BuildSubPanel is what fills the slider
// and view pointers that windowDidLoad then dereferences. Qt::Tool makes the window a floating
// tool window over its parent.
LUTControlPanelController::LUTControlPanelController(AppDelegateRole* delegate, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_delegate(delegate) {
  setWindowTitle(Localized("LUTs"));
  // The first picture, until a document is shown: red.
  histogramImage = QImage(kLutHistogramWidth, kLutHistogramHeight, QImage::Format_RGB32);
  histogramImage.fill(qRgb(255, 0, 0));
  auto* layout = new QVBoxLayout(this);
  // With a fixed-size constraint the window always takes the layout's size hint. Showing one
  // sub-panel and hiding the rest therefore resizes the window to that sub-panel.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  monoPanelView = BuildSubPanel(Kind::Mono);
  rgbPanelView = BuildSubPanel(Kind::RGB);
  mchPanelView = BuildSubPanel(Kind::Multichannel);
  spectralPanelView = BuildSubPanel(Kind::Spectral);
  // All four sub-panels share one vertical layout and start hidden. ShowSubPanel later shows at
  // most one of them.
  for (QWidget* panel : {monoPanelView, rgbPanelView, mchPanelView, spectralPanelView}) {
    layout->addWidget(panel);
    panel->hide();
  }
  windowDidLoad();
}

LUTControlPanelController::~LUTControlPanelController() = default;

void LUTControlPanelController::windowDidLoad() {
  // Only the ranges that do not depend on the document are set here. The black and white slider
  // ranges follow the document's full scale and are set in updateFromCurrentDocument.
  for (DoubleSlider* gamma : {gammaRedSlider, gammaGreenSlider, gammaBlueSlider, gammaMCHSlider,
                              gammaMonoSlider, gammaSpectralSlider})
    gamma->setRange(kGammaMin, kGammaMax);
  // Spectral gain runs 0..20 and offset 0..1024. These values go to the spectral LUT data
  // unscaled.
  brightnessSpectralSlider->setRange(0.0, 20.0);
  blackSpectralSlider->setRange(0.0, 1024.0);
  // All four views start with the same placeholder picture. updateHistogram later replaces it in
  // all four together.
  for (CustomImageView* view : {monoHistogram, rgbHistogram, mchHistogram, spectralHistogram})
    view->setImage(histogramImage);
  histogramZoom = 1.0;
  // Zoom runs 0..2 and starts at 1, matching histogramZoom. histoZoomChanged keeps the four
  // sliders in step from then on.
  for (DoubleSlider* zoom : {monoZoomSlider, mchZoomSlider, rgbZoomSlider, spectralZoomSlider}) {
    zoom->setRange(0.0, 2.0);
    zoom->setDoubleValue(1.0);
  }
}

// Copies the six widget pointers of a built block into the caller's named member outlets, so each
// kind's sliders can be reached by name.
void LUTControlPanelController::Bind(const Levels& levels, DoubleSlider*& min, DoubleSlider*& max,
                                     DoubleSlider*& gamma, QLabel*& minText, QLabel*& maxText,
                                     QLabel*& gammaText) {
  min = levels.min;
  max = levels.max;
  gamma = levels.gamma;
  minText = levels.minText;
  maxText = levels.maxText;
  gammaText = levels.gammaText;
}

// Uses four grid rows: a title at row, then black, white and gamma at row+1..row+3. That is why
// the RGB blocks start at 0, 4 and 8. The panel must already have a QGridLayout, since the layout
// is cast without a check.
LUTControlPanelController::Levels LUTControlPanelController::MakeLevels(
    QWidget* panel, const char* title, const char* minTitle, const char* maxTitle, int row,
    int autoContrastTag) {
  auto* grid = static_cast<QGridLayout*>(panel->layout());
  grid->addWidget(new QLabel(Localized(title), panel), row, 0, 1, 2);
  if (autoContrastTag != kNoAutoContrast) {
    auto* button = new QPushButton(Localized("Auto"), panel);
    // The tag is captured by value. 0..2 names a component directly; kChosenChannelTag is resolved
    // to the pop-up's current index when clicked.
    connect(button, &QPushButton::clicked, this,
            [this, autoContrastTag] { channelAutoContrastClicked(autoContrastTag); });
    grid->addWidget(button, row, 2);
  }
  Levels levels{};
  const char* names[3] = {minTitle, maxTitle, "Gamma"};
  // Pointers into the Levels fields, so the loop below can fill min/max/gamma and their labels by
  // index.
  DoubleSlider** sliders[3] = {&levels.min, &levels.max, &levels.gamma};
  QLabel** texts[3] = {&levels.minText, &levels.maxText, &levels.gammaText};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(Localized(names[i]), panel), row + 1 + i, 0);
    auto* slider = new DoubleSlider(panel);
    slider->setMinimumWidth(180);
    // Every level slider reports itself as sender. lutsChanged uses that pointer to find which
    // pair to keep ordered.
    slider->onMoved = [this](DoubleSlider& moved) { lutsChanged(&moved); };
    grid->addWidget(slider, row + 1 + i, 1);
    auto* text = new QLabel(panel);
    text->setMinimumWidth(48);
    grid->addWidget(text, row + 1 + i, 2);
    *sliders[i] = slider;
    *texts[i] = text;
  }
  return levels;
}

// Takes three rows: the command segments at row, the histogram at row+1 and the zoom slider at
// row+2.
void LUTControlPanelController::MakeCommonRows(QWidget* panel, int row,
                                               SegmentedControl*& segmentsOut,
                                               CustomImageView*& histogramOut,
                                               DoubleSlider*& zoomOut) {
  auto* grid = static_cast<QGridLayout*>(panel->layout());
  // With SelectAny each segment toggles on its own. Segment indices 0..3 are the switch,
  // continuous, auto-contrast and reset segments that the action code switches on.
  auto* segments = new SegmentedControl(SegmentedControl::Tracking::SelectAny, panel);
  segments->setSegmentCount(4);
  // Segment 0 starts with the off image; ShowLUTSwitch swaps it between LUT_ON and LUT_OFF to
  // match the state.
  const char* images[4] = {"LUT_OFF", "AutoScaleLUT_keep", "AutoScaleLUT", "reset"};
  for (int i = 0; i < 4; ++i) segments->setImage(i, BundleImage(images[i]), images[i]);
  segments->setMinimumSize(160, 30);
  segments->action = [this](SegmentedControl& sender) { segmentedControlClicked(&sender); };
  grid->addWidget(segments, row, 0, 1, 3);

  auto* histogram = new CustomImageView(panel);
  // The view is fixed at the picture's own size, so independent axis scaling leaves the 256 x 120
  // picture unstretched.
  histogram->setImageScaling(CustomImageView::Scaling::AxesIndependently);
  histogram->setFixedSize(kLutHistogramWidth, kLutHistogramHeight);
  grid->addWidget(histogram, row + 1, 0, 1, 3);

  auto* zoom = new DoubleSlider(panel);
  // The zoom slider's range is set later, in windowDidLoad.
  zoom->onMoved = [this](DoubleSlider& moved) { histoZoomChanged(&moved); };
  grid->addWidget(new QLabel(Localized("Zoom"), panel), row + 2, 0);
  grid->addWidget(zoom, row + 2, 1, 1, 2);

  segmentsOut = segments;
  histogramOut = histogram;
  zoomOut = zoom;
}

QWidget* LUTControlPanelController::BuildSubPanel(Kind kind) {
  auto* panel = new QWidget(this);
  // The grid is created before MakeLevels and MakeCommonRows, which both fetch it through
  // panel->layout().
  auto* grid = new QGridLayout(panel);
  switch (kind) {
    case Kind::Mono:
      // Mono: levels in rows 0..3, common rows 4..6, and no Auto button.
      Bind(MakeLevels(panel, "Mono", "Black", "White", 0, kNoAutoContrast), minMonoSlider,
           maxMonoSlider, gammaMonoSlider, minMonoText, maxMonoText, gammaMonoText);
      MakeCommonRows(panel, 4, monoSegmentedControl, monoHistogram, monoZoomSlider);
      break;
    case Kind::RGB:
      // The channels' components: red 2, green 1, blue 0.
      Bind(MakeLevels(panel, "Red", "Black", "White", 0, 2), minRedSlider, maxRedSlider,
           gammaRedSlider, minRedText, maxRedText, gammaRedText);
      Bind(MakeLevels(panel, "Green", "Black", "White", 4, 1), minGreenSlider, maxGreenSlider,
           gammaGreenSlider, minGreenText, maxGreenText, gammaGreenText);
      Bind(MakeLevels(panel, "Blue", "Black", "White", 8, 0), minBlueSlider, maxBlueSlider,
           gammaBlueSlider, minBlueText, maxBlueText, gammaBlueText);
      // Three four-row blocks fill rows 0..11, so the common rows begin at 12.
      MakeCommonRows(panel, 12, rgbSegmentedControl, rgbHistogram, rgbZoomSlider);
      break;
    case Kind::Multichannel:
      // Only the user's choice emits activated. setCurrentIndex from RebuildChannelPopUp or
      // channelChanged does not call channelSelected.
      activeChannelPopUp = new QComboBox(panel);
      connect(activeChannelPopUp, &QComboBox::activated, this, [this] { channelSelected(); });
      grid->addWidget(activeChannelPopUp, 0, 0, 1, 3);
      // Pop-up in row 0, so the block is shifted to rows 1..4 and the common rows to 5..7.
      Bind(MakeLevels(panel, "Channel", "Black", "White", 1, kChosenChannelTag), minMCHSlider,
           maxMCHSlider, gammaMCHSlider, minMCHText, maxMCHText, gammaMCHText);
      MakeCommonRows(panel, 5, mchSegmentedControl, mchHistogram, mchZoomSlider);
      break;
    case Kind::Spectral:
      // The min and max slots hold offset and gain, so LevelsOf and updateLabels handle spectral
      // like any other kind.
      Bind(MakeLevels(panel, "Spectral", "Offset", "Gain", 0, kNoAutoContrast), blackSpectralSlider,
           brightnessSpectralSlider, gammaSpectralSlider, blackSpectralText, brightnessSpectralText,
           gammaSpectralText);
      MakeCommonRows(panel, 4, spectralSegmentedControl, spectralHistogram, spectralZoomSlider);
      break;
  }
  return panel;
}

bool LUTControlPanelController::isPanelVisible() const {
  return isVisible();
}

// Only an update is needed on show; nothing is cleared on hide.
void LUTControlPanelController::setPanelVisible(bool visible) {
  setVisible(visible);
  // A hidden panel leaves its histogram alone (it is counted for nothing):
  // it is drawn when the panel shows.
  if (visible) updateHistogram();
}

void LUTControlPanelController::closeEvent(QCloseEvent* event) {
  // The delegate hides the panel and brings its menu title and the views'
  // LUT buttons along.
  if (m_delegate != nullptr && isVisible()) m_delegate->toggleVisibilityForLUTsPanel();
  QWidget::closeEvent(event);
}
