#pragma once

// A row of segments, each with a label or an image, a width (0: fitted to
// its content) and a tag. Select-one keeps exactly the segment clicked
// selected, select-any toggles the segment clicked, momentary selects
// nothing lastingly. selectedSegment() is the segment clicked last (for
// select-one, the selected one), as the control's action reads it.
// Segments stand left-aligned in the control's frame.
//
// From the keyboard the control is one stop of the Tab chain: while it has
// focus, one segment carries a focus frame; Left and Right move the frame,
// Space and Return click that segment. Other keys go on to the parent.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QToolButton;

class SegmentedControl : public QWidget {
 public:
  enum class Tracking { SelectOne, SelectAny, Momentary };

  explicit SegmentedControl(Tracking tracking, QWidget* parent = nullptr);

  Tracking tracking() const { return m_tracking; }
  void setSegmentCount(int count);
  int segmentCount() const { return static_cast<int>(m_segments.size()); }
  void setLabel(int segment, const QString& label);
  QString label(int segment) const;
  void setImage(int segment, const QIcon& image, const QString& imageName = {});
  // The name the segment's image was set with (empty without one).
  QString imageName(int segment) const;
  void setWidth(int segment, double width);
  double width(int segment) const;
  void setTag(int segment, int tag);
  int tagForSegment(int segment) const;
  void setSelected(int segment, bool selected);
  bool isSelected(int segment) const;
  int selectedSegment() const { return m_selectedSegment; }
  void setSelectedSegment(int segment);
  // The tag of the control itself (a loop row, for the playback buttons).
  void setTag(int tag) { m_tag = tag; }
  int tag() const { return m_tag; }
  // The total width of the segments.
  int segmentsWidth() const;

  // The action, run after each click with the selection already updated.
  std::function<void(SegmentedControl&)> action;
  // A click on a segment as the user makes it.
  void performClick(int segment);
  // The segment that the keyboard clicks (-1 without segments).
  int keySegment() const { return m_keySegment; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Segment {
    QToolButton* button = nullptr;
    QString imageName;
    double width = 0.0;
    int tag = 0;
  };
  void Clicked(int segment, bool byButton);
  void Layout();
  void SetKeySegment(int segment);
  void ShowFocusFrame();

  Tracking m_tracking;
  std::vector<Segment> m_segments;
  int m_selectedSegment = -1;
  int m_tag = 0;
  int m_keySegment = -1;
  QWidget* m_focusFrame = nullptr;  // a child drawn over the key segment
};
