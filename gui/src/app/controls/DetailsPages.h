#pragma once
// The pages of the details dialog: three layouts (label and value lines, a text with a list,
// a tree with a list) and the five pages that fill them for a drive, volume or area of this
// machine (or the targets assigned to an image object), an image file, an object inside an
// image, the comment and parents of an image and its contents.
#include "gui/src/app/controls/ColoredDialog.h"

#include <QString>
#include <array>
#include <cstdint>

class QLabel;
class QListWidget;
class QTreeWidget;

namespace image {
class CImageInformation;
} // namespace image

namespace gui {

class CDevice;
class CDeviceList;
class CImageDevice;
class CGroupBoxEx;
class CStaticEx;

// Two captioned groups of twelve label and value lines (L1-L8 in the first group, L9-L12 in
// the second). Lines a page leaves empty are hidden.
class CDetailsPageAttributes : public CColoredDialog
{
    Q_OBJECT

public:
    static constexpr int kLines = 12;

    explicit CDetailsPageAttributes(QWidget* parent = nullptr);

    // the texts a page computed, shown by OnInitDialog
    QString caption1, caption2;
    std::array<QString, kLines> labels;
    std::array<QString, kLines> values;

    // fills the texts (the pages) and moves them into the controls
    virtual void OnInitDialog();
    // line 1-12: "label: value" as shown, empty when the line is unset
    QString Line(int line) const;

protected:
    virtual void FillTexts() { }
    void Set(int line, uint32_t labelId, const QString& value);

private:
    CGroupBoxEx* groups_[2];
    std::array<QLabel*, kLines> labelControls_ {};
    std::array<QLabel*, kLines> valueControls_ {};
};

// Two groups: a text line over a list box.
class CDetailsPageTextList : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDetailsPageTextList(QWidget* parent = nullptr);
    virtual void OnInitDialog() { }
    QListWidget* list() const { return list_; }
    CStaticEx* text() const { return text_; }

protected:
    CGroupBoxEx* groups_[2];
    CStaticEx* text_;
    QListWidget* list_;
};

// Two groups: a tree over a list box.
class CDetailsPageTreeList : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDetailsPageTreeList(QWidget* parent = nullptr);
    virtual void OnInitDialog() { }
    QTreeWidget* tree() const { return tree_; }
    QListWidget* list() const { return list_; }

protected:
    CGroupBoxEx* groups_[2];
    QTreeWidget* tree_;
    QListWidget* list_;
};

// A drive, volume or unallocated area of this machine, or the targets assigned to an image
// object (none, one, or a summary of several).
class CDetailsPageDevice : public CDetailsPageAttributes
{
    Q_OBJECT

public:
    CDetailsPageDevice(const CDevice* device, QWidget* parent = nullptr);
    CDetailsPageDevice(const CDeviceList* targets, QWidget* parent = nullptr);

protected:
    void FillTexts() override;

private:
    void FillDevice(const CDevice& d);
    const CDevice* device_ = nullptr;
    const CDeviceList* targets_ = nullptr;
};

// The header values of an image file.
class CDetailsPageImage : public CDetailsPageAttributes
{
    Q_OBJECT

public:
    CDetailsPageImage(const QString& path, const image::CImageInformation* information, QWidget* parent = nullptr);

protected:
    void FillTexts() override;

private:
    QString path_;
    const image::CImageInformation* information_;
};

// One drive, volume or area inside an image.
class CDetailsPageImageDevice : public CDetailsPageAttributes
{
    Q_OBJECT

public:
    CDetailsPageImageDevice(const CImageDevice* device, QWidget* parent = nullptr);

protected:
    void FillTexts() override;

private:
    const CImageDevice* device_;
};

// The comment of an image and the images it depends on.
class CDetailsPageImageEx1 : public CDetailsPageTextList
{
    Q_OBJECT

public:
    CDetailsPageImageEx1(const image::CImageInformation* information, QWidget* parent = nullptr);
    void OnInitDialog() override;

private:
    const image::CImageInformation* information_;
};

// The drives, volumes and areas of an image as a tree, and its file masks.
class CDetailsPageImageEx2 : public CDetailsPageTreeList
{
    Q_OBJECT

public:
    CDetailsPageImageEx2(const image::CImageInformation* information, QWidget* parent = nullptr);
    void OnInitDialog() override;

private:
    const image::CImageInformation* information_;
};

// The drive number and the partition style of a drive's number text "0 (MBR)": the text
// before the first blank and the rest without brackets; both empty without such a blank.
std::pair<QString, QString> SplitDriveNumber(const QString& number);

// The details dialog of an image file: its three pages (image, image objects, contents)
// titled 328, 426 and 427 under the caption 33509. Runs it modally; false (and message 557)
// when the engine cannot read the file.
bool ShowImageDetails(const QString& path, QWidget* parent);
// the same pages over information that was already read
void ShowImageDetails(const QString& path, const image::CImageInformation& information, QWidget* parent);

} // namespace gui
