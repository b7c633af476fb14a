// The LUT panel's window: four sub-panels of sliders, labels, command
// segments, zoom slider and histogram picture, built in code.

#include "app/lut_control_panel_controller.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/bundle_images.h"
#include "app/custom_image_view.h"
#include "app/double_slider.h"
#include "app/localized.h"
#include "app/lut_histogram_picture.h"
#include "app/segmented_control.h"

namespace {

// windowDidLoad gives all six gamma sliders this range.
constexpr double kGammaMin = 0.05;
constexpr double kGammaMax = 20.0;
// Passed as the tag of level groups that get no Auto button, which are mono and spectral.
constexpr int kNoAutoContrast = -1;

}  // namespace

// Qt::Tool makes a floating tool window, and the delegate is kept for closeEvent.
LUTControlPanelController::LUTControlPanelController(AppDelegateRole* delegate, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_delegate(delegate) {
  setWindowTitle(Localized("LUTs"));
  // The first picture, until a document is shown: red.
  histogramImage = QImage(kLutHistogramWidth, kLutHistogramHeight, QImage::Format_RGB32);
  histogramImage.fill(qRgb(255, 0, 0));
  auto* layout = new QVBoxLayout(this);
  // The window sizes itself to its layout, so it follows whichever sub-panel is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Building the sub-panels fills the widget pointers that windowDidLoad then configures, so it
  // must come first.
  monoPanelView = BuildSubPanel(Kind::Mono);
  rgbPanelView = BuildSubPanel(Kind::RGB);
  mchPanelView = BuildSubPanel(Kind::Multichannel);
  spectralPanelView = BuildSubPanel(Kind::Spectral);
  for (QWidget* panel : {monoPanelView, rgbPanelView, mchPanelView, spectralPanelView}) {
    layout->addWidget(panel);
    // All four sub-panels start hidden.
    panel->hide();
  }
  windowDidLoad();
}

LUTControlPanelController::~LUTControlPanelController() = default;

void LUTControlPanelController::windowDidLoad() {
  for (DoubleSlider* gamma : {gammaRedSlider, gammaGreenSlider, gammaBlueSlider, gammaMCHSlider,
                              gammaMonoSlider, gammaSpectralSlider})
    gamma->setRange(kGammaMin, kGammaMax);
  // Spectral offset and gain get their own ranges: gain 0 to 20 and offset 0 to 1024.
  brightnessSpectralSlider->setRange(0.0, 20.0);
  blackSpectralSlider->setRange(0.0, 1024.0);
  // Every histogram starts with the same red picture.
  for (CustomImageView* view : {monoHistogram, rgbHistogram, mchHistogram, spectralHistogram})
    view->setImage(histogramImage);
  histogramZoom = 1.0;
  for (DoubleSlider* zoom : {monoZoomSlider, mchZoomSlider, rgbZoomSlider, spectralZoomSlider}) {
    zoom->setRange(0.0, 2.0);
    zoom->setDoubleValue(1.0);
  }
}

LUTControlPanelController::Levels LUTControlPanelController::MakeLevels(
    QWidget* panel, const char* title, const char* minTitle, const char* maxTitle, int row,
    int autoContrastTag) {
  // The cast relies on every panel having the QGridLayout that BuildSubPanel gives it.
  auto* grid = static_cast<QGridLayout*>(panel->layout());
  // A level group takes four grid rows: the title row, then the min, max and gamma rows, which is
  // why callers step row by 4.
  grid->addWidget(new QLabel(Localized(title), panel), row, 0, 1, 2);
  if (autoContrastTag != kNoAutoContrast) {
    auto* button = new QPushButton(Localized("Auto"), panel);
    // The tag is captured by value, so each Auto button reports its own component.
    connect(button, &QPushButton::clicked, this,
            [this, autoContrastTag] { channelAutoContrastClicked(autoContrastTag); });
    grid->addWidget(button, row, 2);
  }
  Levels levels{};
  const char* names[3] = {minTitle, maxTitle, "Gamma"};
  // Pointers into levels let one loop fill the slider and label fields in the order min, max,
  // gamma.
  DoubleSlider** sliders[3] = {&levels.min, &levels.max, &levels.gamma};
  QLabel** texts[3] = {&levels.minText, &levels.maxText, &levels.gammaText};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(Localized(names[i]), panel), row + 1 + i, 0);
    auto* slider = new DoubleSlider(panel);
    slider->setMinimumWidth(180);
    // Every level slider passes itself to lutsChanged when moved.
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

void LUTControlPanelController::MakeCommonRows(QWidget* panel, Kind kind, int row) {
  auto* grid = static_cast<QGridLayout*>(panel->layout());
  auto* segments = new SegmentedControl(SegmentedControl::Tracking::SelectAny, panel);
  segments->setSegmentCount(4);
  // The four command segments, in this order, each take its bundle image.
  const char* images[4] = {"LUT_OFF", "AutoScaleLUT_keep", "AutoScaleLUT", "reset"};
  for (int i = 0; i < 4; ++i) segments->setImage(i, BundleImage(images[i]), images[i]);
  segments->setMinimumSize(160, 30);
  segments->action = [this](SegmentedControl& sender) { segmentedControlClicked(&sender); };
  // The common rows follow the level groups: segments at row, histogram at row+1 and zoom at
  // row+2.
  grid->addWidget(segments, row, 0, 1, 3);

  auto* histogram = new CustomImageView(panel);
  histogram->setImageScaling(CustomImageView::Scaling::AxesIndependently);
  histogram->setFixedSize(kLutHistogramWidth, kLutHistogramHeight);
  grid->addWidget(histogram, row + 1, 0, 1, 3);

  auto* zoom = new DoubleSlider(panel);
  zoom->onMoved = [this](DoubleSlider& moved) { histoZoomChanged(&moved); };
  grid->addWidget(new QLabel(Localized("Zoom"), panel), row + 2, 0);
  grid->addWidget(zoom, row + 2, 1, 1, 2);

  // windowDidLoad uses all three widgets of every kind, so each case must set all three.
  switch (kind) {
    case Kind::Mono:
      monoSegmentedControl = segments, monoHistogram = histogram, monoZoomSlider = zoom;
      break;
    case Kind::RGB:
      rgbSegmentedControl = segments, rgbHistogram = histogram, rgbZoomSlider = zoom;
      break;
    case Kind::Multichannel:
      mchSegmentedControl = segments, mchHistogram = histogram, mchZoomSlider = zoom;
      break;
    case Kind::Spectral:
      spectralSegmentedControl = segments, spectralHistogram = histogram,
      spectralZoomSlider = zoom;
      break;
  }
}

QWidget* LUTControlPanelController::BuildSubPanel(Kind kind) {
  auto* panel = new QWidget(this);
  // Panel owns the layout, which is found again through panel->layout().
  new QGridLayout(panel);
  Levels levels{};
  // Row counts the grid rows used so far, so MakeCommonRows starts below the last group; RGB, for
  // example, uses 3 groups of 4, or 12 rows.
  int row = 0;
  switch (kind) {
    case Kind::Mono:
      levels = MakeLevels(panel, "Mono", "Black", "White", row, kNoAutoContrast);
      minMonoSlider = levels.min, maxMonoSlider = levels.max, gammaMonoSlider = levels.gamma;
      minMonoText = levels.minText, maxMonoText = levels.maxText,
      gammaMonoText = levels.gammaText;
      row += 4;
      break;
    case Kind::RGB:
      // The channels' components: red 2, green 1, blue 0.
      levels = MakeLevels(panel, "Red", "Black", "White", row, 2);
      minRedSlider = levels.min, maxRedSlider = levels.max, gammaRedSlider = levels.gamma;
      minRedText = levels.minText, maxRedText = levels.maxText, gammaRedText = levels.gammaText;
      levels = MakeLevels(panel, "Green", "Black", "White", row + 4, 1);
      minGreenSlider = levels.min, maxGreenSlider = levels.max, gammaGreenSlider = levels.gamma;
      minGreenText = levels.minText, maxGreenText = levels.maxText,
      gammaGreenText = levels.gammaText;
      levels = MakeLevels(panel, "Blue", "Black", "White", row + 8, 0);
      minBlueSlider = levels.min, maxBlueSlider = levels.max, gammaBlueSlider = levels.gamma;
      minBlueText = levels.minText, maxBlueText = levels.maxText,
      gammaBlueText = levels.gammaText;
      row += 12;
      break;
    case Kind::Multichannel: {
      auto* grid = static_cast<QGridLayout*>(panel->layout());
      activeChannelPopUp = new QComboBox(panel);
      connect(activeChannelPopUp, &QComboBox::activated, this, [this] { channelSelected(); });
      // The pop-up takes row 0, so the channel group starts at row 1 and the common rows start at
      // 5.
      grid->addWidget(activeChannelPopUp, row++, 0, 1, 3);
      levels = MakeLevels(panel, "Channel", "Black", "White", row, 3);
      minMCHSlider = levels.min, maxMCHSlider = levels.max, gammaMCHSlider = levels.gamma;
      minMCHText = levels.minText, maxMCHText = levels.maxText, gammaMCHText = levels.gammaText;
      row += 4;
      break;
    }
    case Kind::Spectral:
      // For spectral, the min and max sliders are offset and gain, stored in the black and
      // brightness fields.
      levels = MakeLevels(panel, "Spectral", "Offset", "Gain", row, kNoAutoContrast);
      blackSpectralSlider = levels.min, brightnessSpectralSlider = levels.max,
      gammaSpectralSlider = levels.gamma;
      blackSpectralText = levels.minText, brightnessSpectralText = levels.maxText,
      gammaSpectralText = levels.gammaText;
      row += 4;
      break;
  }
  MakeCommonRows(panel, kind, row);
  return panel;
}

bool LUTControlPanelController::isPanelVisible() const {
  return isVisible();
}

void LUTControlPanelController::setPanelVisible(bool visible) {
  setVisible(visible);
}

void LUTControlPanelController::closeEvent(QCloseEvent* event) {
  // The delegate hides the panel and brings its menu title and the views'
  // LUT buttons along.
  if (m_delegate != nullptr && isVisible()) m_delegate->toggleVisibilityForLUTsPanel();
  // The base handler then accepts the close.
  QWidget::closeEvent(event);
}
