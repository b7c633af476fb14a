/*
 * Draws named icons in code instead of loading files. A table built once maps each name to a
 * function that paints on a 32 by 32 transparent square. BundleImage strips a ".png" suffix from
 * the name and looks in its cache. On a miss it paints the glyph, starting from a shared ink pen
 * and solid ink brush, and caches the resulting icon. A name with no glyph gives a null icon and
 * is not cached.
 */
#include "app/widgets/bundle_images.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Side of every pixmap in pixels; all glyph coordinates below are laid out on a canvas of this
// size.
constexpr int kSide = 32;
// The ink is both the pen colour and the default fill, so any shape drawn without changing the
// brush comes out solid.
const QColor kInk(60, 60, 60);

using Glyph = std::function<void(QPainter&)>;

// The vertical span is fixed at 8 to 24, with the tip at mid-height 16. For example, Triangle(10,
// 22, true) gives (10,8), (22,16), (10,24), pointing right.
QPolygonF Triangle(double left, double right, bool pointsRight) {
  const double tip = pointsRight ? right : left;
  const double base = pointsRight ? left : right;
  return QPolygonF({QPointF(base, 8), QPointF(tip, 16), QPointF(base, 24)});
}

// Spans the same 8 to 24 rows as Triangle, so a bar and a triangle line up side by side.
void Bar(QPainter& p, double x) {
  p.drawRect(QRectF(x, 8, 3, 16));
}

// The brush is cleared so the lens stays hollow. The horizontal stroke alone reads as minus, and
// adding the vertical one makes plus.
void Magnifier(QPainter& p, bool plus) {
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(13, 13), 8, 8);
  p.drawLine(QPointF(19, 19), QPointF(28, 28));
  p.drawLine(QPointF(9, 13), QPointF(17, 13));
  if (plus) p.drawLine(QPointF(13, 9), QPointF(13, 17));
}

// The gradient runs left to right across the 24-wide bar. Only the off state gets the diagonal
// strike over it.
void Ramp(QPainter& p, bool on) {
  QLinearGradient ramp(4, 0, 28, 0);
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, on ? QColor(255, 220, 120) : Qt::white);
  p.setBrush(ramp);
  p.drawRect(QRectF(4, 10, 24, 12));
  if (!on) p.drawLine(QPointF(4, 26), QPointF(28, 6));
}

// Centres the text in the whole square. The font change lasts only for this painter, which
// BundleImage makes fresh for each glyph.
void Letter(QPainter& p, const QString& text, double size) {
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(int(size));
  p.setFont(font);
  p.drawText(QRectF(0, 0, kSide, kSide), Qt::AlignCenter, text);
}

// Qt arc angles are in sixteenths of a degree: the arc starts at 60° and sweeps 280°, leaving a
// gap where the filled arrowhead sits.
void CircleArrow(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 280 * 16);
  p.setBrush(kInk);
  p.drawPolygon(QPolygonF({QPointF(19, 4), QPointF(25, 9), QPointF(18, 12)}));
}

// Built on the first call and kept for the program's life. Keys carry no ".png" suffix, matching
// the key BundleImage looks up.
const QHash<QString, Glyph>& Glyphs() {
  static const QHash<QString, Glyph> glyphs = {
      {"view_nd_basic_32", [](QPainter& p) { p.drawRect(QRectF(5, 5, 22, 22)); }},
      {"view_nd_slices_32",
       [](QPainter& p) {
         p.drawRect(QRectF(4, 4, 16, 16));
         p.drawRect(QRectF(22, 4, 6, 16));
         p.drawRect(QRectF(4, 22, 16, 6));
       }},
      {"view_nd_volume_32",
       [](QPainter& p) {
         p.drawRect(QRectF(5, 11, 16, 16));
         p.drawPolyline(QPolygonF(
             {QPointF(5, 11), QPointF(11, 5), QPointF(27, 5), QPointF(27, 21), QPointF(21, 27)}));
         p.drawLine(QPointF(21, 11), QPointF(27, 5));
       }},
      {"view_nd_tiles_32",
       [](QPainter& p) {
         // A 2 by 2 grid: i % 2 picks the column and i / 2 the row. For example, i = 3 gives the
         // square at (17,17).
         for (int i = 0; i < 4; ++i) p.drawRect(QRectF(5 + 12 * (i % 2), 5 + 12 * (i / 2), 10, 10));
       }},
      {"LUT_ON", [](QPainter& p) { Ramp(p, true); }},
      {"LUT_OFF", [](QPainter& p) { Ramp(p, false); }},
      {"AutoScaleLUT_keep",
       [](QPainter& p) {
         Letter(p, "A", 18);
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(16, 16), 13, 13);
       }},
      {"AutoScaleLUT", [](QPainter& p) { Letter(p, "A", 20); }},
      {"reset", CircleArrow},
      {"windowOpen",
       [](QPainter& p) {
         p.drawRect(QRectF(5, 7, 22, 18));
         p.setBrush(kInk);
         p.drawRect(QRectF(5, 7, 22, 4));
       }},
      {"showBinaries",
       [](QPainter& p) {
         // The translucent fill (alpha 160) lets what is under the icon show through.
         p.setBrush(QColor(230, 60, 60, 160));
         p.drawEllipse(QRectF(6, 8, 20, 16));
       }},
      {"hideBinaries",
       [](QPainter& p) {
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(6, 8, 20, 16));
       }},
      {"NavYalp", [](QPainter& p) { p.drawPolygon(Triangle(10, 22, false)); }},
      {"NavPlaySmall", [](QPainter& p) { p.drawPolygon(Triangle(10, 22, true)); }},
      {"NavPlay", [](QPainter& p) { p.drawPolygon(Triangle(9, 24, true)); }},
      {"NavPause",
       [](QPainter& p) {
         p.drawRect(QRectF(9, 8, 5, 16));
         p.drawRect(QRectF(18, 8, 5, 16));
       }},
      {"NavFirst",
       [](QPainter& p) {
         Bar(p, 7);
         p.drawPolygon(Triangle(11, 25, false));
       }},
      {"NavPrev",
       [](QPainter& p) {
         p.drawPolygon(Triangle(5, 16, false));
         p.drawPolygon(Triangle(16, 27, false));
       }},
      {"NavNext",
       [](QPainter& p) {
         p.drawPolygon(Triangle(5, 16, true));
         p.drawPolygon(Triangle(16, 27, true));
       }},
      {"NavLast",
       [](QPainter& p) {
         p.drawPolygon(Triangle(7, 21, true));
         Bar(p, 22);
       }},
      {"attachement_big",
       [](QPainter& p) {
         // The path is stroked only, so the open clip outline is not filled.
         p.setBrush(Qt::NoBrush);
         QPainterPath clip;
         clip.moveTo(20, 10);
         clip.lineTo(20, 24);
         clip.arcTo(QRectF(12, 20, 8, 8), 0, -180);
         clip.lineTo(12, 8);
         clip.arcTo(QRectF(12, 4, 12, 8), 180, -180);
         clip.lineTo(24, 22);
         p.drawPath(clip);
       }},
      {"zoomfit",
       [](QPainter& p) {
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(6, 6, 20, 20));
         p.drawLine(QPointF(10, 10), QPointF(22, 22));
         p.drawLine(QPointF(22, 10), QPointF(10, 22));
       }},
      {"vol_bbox",
       [](QPainter& p) {
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(5, 11, 16, 16));
         p.drawRect(QRectF(11, 5, 16, 16));
         p.drawLine(QPointF(5, 11), QPointF(11, 5));
         p.drawLine(QPointF(21, 11), QPointF(27, 5));
         p.drawLine(QPointF(5, 27), QPointF(11, 21));
         p.drawLine(QPointF(21, 27), QPointF(27, 21));
       }},
      {"vol_axis",
       [](QPainter& p) {
         p.drawLine(QPointF(8, 24), QPointF(28, 24));
         p.drawLine(QPointF(8, 24), QPointF(8, 4));
         p.drawLine(QPointF(8, 24), QPointF(2, 30));
       }},
      {"zoom100", [](QPainter& p) { Letter(p, "1:1", 13); }},
      {"zoomin_big", [](QPainter& p) { Magnifier(p, true); }},
      {"zoomout_big", [](QPainter& p) { Magnifier(p, false); }},
  };
  return glyphs;
}

}  // namespace

// Stripping ".png" makes "NavPlay.png" and "NavPlay" share one cache entry and one glyph.
QIcon BundleImage(const QString& name) {
  static QHash<QString, QIcon> cache;
  QString key = name;
  if (key.endsWith(".png")) key.chop(4);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const auto glyph = Glyphs().constFind(key);
  // The miss is not cached, so each call with an unknown name looks it up again.
  if (glyph == Glyphs().constEnd()) return QIcon();
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every glyph starts from a 1.6-wide ink pen and a solid ink brush; glyphs that want outlines
    // clear the brush themselves.
    painter.setPen(QPen(kInk, 1.6));
    painter.setBrush(kInk);
    (*glyph)(painter);
  }
  // insert returns an iterator to the stored icon, so the caller gets the cached copy.
  return *cache.insert(key, QIcon(pixmap));
}
