#pragma once
// The look every dialog and page of the program shares: the coloured dialog (flat colour,
// rounded panel or nine-part skin, help by context id), the main window's splitter with
// its coloured bar, and the inner window of a page view.
#include <QColor>
#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QSplitter>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace gui {

// the message that initialises a page view and its inner window
inline constexpr int kInitialUpdateHint = 1024;
// the inner window's control id
inline constexpr int kInnerWindowId = 1026;

class CColoredDialog : public QDialog
{
    Q_OBJECT

public:
    enum Style : uint32_t { Plain = 0, RoundedPanel = 1, SkinBitmap = 2 };

    CColoredDialog(uint32_t templateId, uint32_t style, QWidget* parent = nullptr);

    // drops the skin bitmap and paints with the colour
    void SetBackgroundColour(const QColor& colour);
    QColor BackgroundColour() const { return background_; }
    // the nine-part skin (style bit 2 draws it)
    void SetSkinBitmap(const QPixmap& bitmap);
    uint32_t style() const { return style_; }
    uint32_t TemplateId() const { return templateId_; }

    void SetHelpContext(uint32_t context) { helpContext_ = context; }
    // The context help opens with: 0 becomes 125, then 0x20000 is added below 0x8000 and
    // 0x10000 from there on.
    uint32_t HelpContext() const;
    void EnableHelp(bool enabled) { helpEnabled_ = enabled; }
    // the help of the dialog (F1 and the help button)
    void OnHelp();

    // what lies under a control: the background colour, or the piece of the rendered
    // background under its rectangle in the bitmap
    struct ControlBackground
    {
        QPixmap bitmap;
        QColor colour;
    };
    void GetControlBackground(QWidget* control, ControlBackground* target) const;

    // the whole background as painted (tests and transparent controls)
    QPixmap RenderBackground() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void PaintBackground(QPainter& p, const QSize& size) const;

    uint32_t templateId_;
    uint32_t style_;
    QColor background_;
    QPixmap skin_;
    uint32_t helpContext_ = 0;
    bool helpEnabled_ = false;
};

// The splitter of the main window: bars in a light blue with a thin black border.
class CColoredSplitterWnd : public QSplitter
{
    Q_OBJECT

public:
    explicit CColoredSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);
    QColor barColour() const { return bar_; }
    QColor borderColour() const { return border_; }
    int borderWidth() const { return borderWidth_; }

protected:
    QSplitterHandle* createHandle() override;

private:
    QColor bar_ { 200, 220, 255 };
    QColor border_ { Qt::black };
    int borderWidth_ = 1;
};

// The base of the inner windows: it fills its client area with one further child made by
// the factory given at construction (control id 1026), draws its background and the
// static texts of its layout itself.
class CImageOperationWnd : public QWidget
{
    Q_OBJECT

public:
    using InnerFactory = std::function<QWidget*(QWidget* parent)>;
    // no factory: no inner window; an invalid colour stands for the window colour
    explicit CImageOperationWnd(
        InnerFactory inner = {}, const QColor& background = QColor(), QWidget* parent = nullptr);

    bool InitialUpdate(int hint);
    virtual void OnInitialUpdate();
    // draws the background; the base fills it with the background colour
    virtual void DrawBackground(QPainter& p);
    QWidget* InnerWindow() const { return inner_; }
    QColor BackgroundColour() const;
    // the drawing flags of the hidden static texts (Qt alignment and text flags)
    int StaticTextFlags(QWidget* label) const { return statics_.value(label, -1); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* inner_ = nullptr;
    QColor background_;
    QHash<QWidget*, int> statics_;
};

} // namespace gui
