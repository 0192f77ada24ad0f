#pragma once
// A frameless, stay-on-top progress window centred on the main window: gradient
// background with picture, frame, caption, main bar, a label below it and an
// optional detail bar. The caller's loop blocks the event loop, so every change
// made through the methods below is painted at once.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace ui {

class GradientPanel;
class Shape;

class ProgressWindow : public QWidget
{
    Q_OBJECT
public:
    // withDetail: the label below the main bar is followed by a detail bar.
    explicit ProgressWindow(bool withDetail, QWidget* parent = nullptr);

    GradientPanel* background() const { return background_; }
    Shape* frameShape() const { return frame_; }
    QLabel* captionLabel() const { return caption_; }
    QProgressBar* mainBar() const { return mainBar_; }
    QLabel* infoLabel() const { return info_; } // below the main bar
    QProgressBar* detailBar() const { return detailBar_; } // nullptr without detail

    // Sets the main bar to `total` steps with none completed.
    void restart(int total);
    // Centres, shows and paints the whole window.
    void showAndPaint();
    // One main step more, painted at once.
    void step();
    // One detail step more, painted at once.
    void stepDetail();
    // Sets the text below the main bar, painted at once.
    void setDetail(const QString& text);
    // Shows the detail bar with `total` steps and `done` completed, or hides it
    // (total 0).
    void setDetailRange(int total, int done = 0);

    int mainTotal() const { return mainTotal_; }
    int detailTotal() const { return detailTotal_; }

    // The labels' text colour (white on the dark background, black on the picture).
    void setLabelColor(const QColor& c);

private:
    GradientPanel* background_;
    Shape* frame_;
    QLabel* caption_;
    QProgressBar* mainBar_;
    QLabel* info_;
    QProgressBar* detailBar_ = nullptr;
    int mainTotal_ = 0;
    int detailTotal_ = 0;
};

} // namespace ui
