#pragma once
// The program's own controls: an edit whose scroll bar shows only when needed, a group box
// with cut corners, a static text with its own font and colour, a tab row drawn flat, and
// a tree used as a list of large entries with an icon and a second line.
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <cstdint>

namespace gui {

// notifications of the controls to their owner
inline constexpr uint32_t kCmdEditExecuted = 0x8002;
inline constexpr uint32_t kCmdComboSelected = 0x8003;
inline constexpr uint32_t kNotifyHotItemChanged = 0x8005;
inline constexpr uint32_t kNotifyActivate = 0x8006;

// the colours the controls take from the system palette by Windows colour index
QColor KitColour(int index);
inline constexpr int kColourActiveCaption = 2;
inline constexpr int kColourWindow = 5;
inline constexpr int kColourWindowText = 8;
inline constexpr int kColourActiveBorder = 10;

// A multi-line edit that shows its vertical scroll bar exactly when its lines do not fit.
class CEditEx : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CEditEx(QWidget* parent = nullptr);

    // moves the caret to the end, inserts the text there, then updates the scroll bar
    void AppendText(const QString& text);
    // shows the vertical scroll bar when line count × line height exceeds the client height
    void UpdateScrollBar();
    // the lines as laid out (a wrapped line counts once per row)
    int LineCount() const;
    int LineHeight() const { return lineHeight_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void MeasureLineHeight();
    int lineHeight_ = 0;
};

// A group box drawn by the program: a one-pixel frame with cut corners and the caption
// in the active caption colour.
class CGroupBoxEx : public QGroupBox
{
    Q_OBJECT

public:
    explicit CGroupBoxEx(const QString& title = QString(), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A transparent static text with its own font, text colour and mouse cursor.
class CStaticEx : public QLabel
{
    Q_OBJECT

public:
    explicit CStaticEx(const QString& text = QString(), QWidget* parent = nullptr);

    // weight ≤ 0 restores the default font; otherwise weight (and height in pixels when
    // not 0) are set
    void SetFontWeight(int weight, int height = 0);
    void SetTextColour(const QColor& colour);
    QColor TextColour() const { return textColour_; }
    // a visible text is hidden while it changes, so the background under it is repainted
    void SetText(const QString& text);

private:
    QColor textColour_;
};

// A tab row drawn flat in the window colour: the selected tab centred, the others a little
// lower and bottom-aligned.
class CTabCtrlEx : public QTabBar
{
    Q_OBJECT

public:
    explicit CTabCtrlEx(QWidget* parent = nullptr);
    void SetBackgroundColour(const QColor& colour);
    QColor BackgroundColour() const { return background_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor background_;
};

// what a tree entry shows besides its text
struct _TREEITEM_PROPERTIES
{
    QIcon icon;
    QString text; // second line
};

// A one-level tree used as a list of large entries: only entries with properties are
// drawn (icon at 48 pixels, the text, and a second line below the middle), over a
// background colour or a watermark bitmap; the entry under the mouse is underlined.
class CTreeCtrlEx : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);

    // stores the properties of an entry (the text from a string id; empty for 0)
    void SetItemProperties(QTreeWidgetItem* item, const QIcon& icon, uint32_t textId);
    void SetItemProperties(QTreeWidgetItem* item, const QIcon& icon, const QString& text);
    const _TREEITEM_PROPERTIES* ItemProperties(QTreeWidgetItem* item) const;
    // the width the entries need to show their texts on one line each (0 without entries)
    int ContentWidth() const;
    // the watermark (a null pixmap removes it); false when the margins reach its size
    bool SetWatermark(const QPixmap& bitmap);
    void SetMargins(int left, int top, int right, int bottom);
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    void SetTextColour(const QColor& colour) { textColour_ = colour; }
    void SetBackgroundColour(const QColor& colour);
    QTreeWidgetItem* HotItem() const { return hot_; }

signals:
    // kNotifyActivate (space on the selected entry) and kNotifyHotItemChanged
    void notify(uint32_t code);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetHot(QTreeWidgetItem* item);

    QHash<QTreeWidgetItem*, _TREEITEM_PROPERTIES> properties_;
    QPixmap watermark_;
    int marginLeft_ = 20, marginTop_ = 20, marginRight_ = 0, marginBottom_ = 0;
    QColor background_;
    QColor textColour_;
    QTreeWidgetItem* hot_ = nullptr;
    int itemHeight_ = 0;
};

// An edit of the tool bar: Enter sends the command 0x8002 to the bar's owner.
class CControlEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CControlEdit(QWidget* parent = nullptr);

signals:
    void command(uint32_t id);
};

// A combo box of the tool bar: a chosen entry posts the command 0x8003 to the bar's owner;
// its drop-down list can be widened to its widest entry.
class CControlComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CControlComboBox(QWidget* parent = nullptr);
    // the list as wide as the widest entry plus a vertical scroll bar
    void FitDropDownWidth();
    int DropDownWidth() const;

signals:
    void command(uint32_t id);
};

// A tab row that sends the id of the tab that became active (its tab data) to its owner.
class CTabControl : public QTabBar
{
    Q_OBJECT

public:
    explicit CTabControl(QWidget* parent = nullptr);

signals:
    void command(uint32_t id);
};

} // namespace gui
