// The Qt widget headers most of the viewer's files include, precompiled once
// per target: parsing them dominates the viewer's compile time.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QTimer>
#include <QWidget>
