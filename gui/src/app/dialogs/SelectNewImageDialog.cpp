/*
 * Supplies the target half of the dialogs that produce a new image: its controls, its layout and
 * the reading of its settings. A derived dialog calls BuildTargetGroup, passes the group with its
 * own source group to LayOut, and only then may update states, since these need the controls of
 * both steps. Changes in the controls call the virtual UpdateStates, from which the derived dialog
 * calls UpdateTargetStates with its verdict on the sources. On OK, ReadTargetSettings carries the
 * controls over into the result fields.
 */
#include "gui/src/app/dialogs/SelectNewImageDialog.h"

#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/controls/SmallDialogs.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/OptionsList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/basement/CFactory.h"
#include "platform/ui/core/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

namespace {

constexpr uint32_t kStrTargetPrefix = 214;
constexpr uint32_t kStrPasswordPrompt = 341;
constexpr uint32_t kStrMegabytes = 911;
constexpr uint32_t kStrGigabytes = 912;

// the engine's implementations of a group, one preselected
void Fill(QComboBox* box, const basement::RegistryGuid& group, uint16_t preselect)
{
    // The id is stored as the item's data, so the choice is read from there and not from the
    // position. If preselect is not among the implementations, the first entry stays current.
    for (const auto& [id, name] : EngineImplementations(group)) {
        box->addItem(name, id);
        if (id == preselect)
            box->setCurrentIndex(box->count() - 1);
    }
}

} // namespace

CDlgSelectNewImage::CDlgSelectNewImage(uint32_t templateId, QWidget* parent)
    : CColoredDialog(templateId, Plain, parent)
{
}

QGroupBox* CDlgSelectNewImage::BuildTargetGroup(bool offerNoSplit, uint16_t splitIndex)
{
    auto* group = new QGroupBox(MakeResString(328), this);
    kind_ = new QComboBox(group);
    Fill(kind_, basement::kImageRegistryGuid, 1);
    compressionOn_ = new QCheckBox(MakeResString(323), group);
    compressionOn_->setChecked(true);
    compression_ = new QComboBox(group);
    Fill(compression_, basement::kCompressionRegistryGuid, 1);
    encryptionOn_ = new QCheckBox(MakeResString(324), group);
    encryption_ = new QComboBox(group);
    Fill(encryption_, basement::kEncryptionRegistryGuid, kDefaultNewImageEncryption);
    splitOn_ = new QCheckBox(QStringLiteral("Aufteilen"), group);
    split_ = new QComboBox(group);
    for (const SplitEntry& e : SplitTable())
        if (offerNoSplit || e.index != kSplitNone)
            split_->addItem(MakeResString(e.labelId), e.index);
    // Looked up by data, because leaving out the entry for no splitting shifts the positions.
    split_->setCurrentIndex(split_->findData(splitIndex));
    custom_ = new QLineEdit(QStringLiteral("700"), group);
    custom_->setValidator(new QIntValidator(1, 2147483647, custom_));
    unit_ = new QComboBox(group);
    // The order of the two units is fixed: SplitSizeOfControls uses the position as a factor of
    // the shift.
    unit_->addItem(MakeResString(kStrMegabytes));
    unit_->addItem(MakeResString(kStrGigabytes));
    commentOn_ = new QCheckBox(MakeResString(321), group);
    commentButton_ = new QPushButton(QStringLiteral("..."), group);
    target_ = new QLineEdit(group);
    target_->setObjectName(QStringLiteral("target1091"));
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(MakeResString(318), group), 0, 0);
    grid->addWidget(kind_, 0, 1, 1, 2);
    grid->addWidget(compressionOn_, 1, 0);
    grid->addWidget(compression_, 1, 1, 1, 2);
    grid->addWidget(encryptionOn_, 2, 0);
    grid->addWidget(encryption_, 2, 1, 1, 2);
    grid->addWidget(splitOn_, 3, 0);
    grid->addWidget(split_, 3, 1, 1, 2);
    grid->addWidget(custom_, 4, 1);
    grid->addWidget(unit_, 4, 2);
    grid->addWidget(commentOn_, 5, 0);
    grid->addWidget(commentButton_, 5, 2);
    grid->addWidget(new QLabel(MakeResString(294), group), 6, 0);
    grid->addWidget(target_, 6, 1);
    grid->addWidget(browse, 6, 2);

    // the proposed file: the prefix and today's date in the home folder
    target_->setText(QStringLiteral("%1/%2%3.kzi")
                         .arg(QDir::homePath(), MakeResString(kStrTargetPrefix))
                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));

    // Connected after the initial values are set, so that filling the controls does not call
    // UpdateStates while the OK button is still missing.
    for (QCheckBox* c : { compressionOn_, encryptionOn_, splitOn_, commentOn_ })
        connect(c, &QCheckBox::toggled, this, [this] { UpdateStates(); });
    connect(split_, &QComboBox::currentIndexChanged, this, [this] { UpdateStates(); });
    connect(target_, &QLineEdit::textChanged, this, [this] { UpdateStates(); });
    connect(custom_, &QLineEdit::editingFinished, this, [this] {
        if (custom_->text().toLongLong() <= 0)
            custom_->setText(QStringLiteral("1"));
    });
    connect(browse, &QPushButton::clicked, this, &CDlgSelectNewImage::Browse);
    connect(commentButton_, &QPushButton::clicked, this, [this] {
        CDlgComment d(comment, this);
        ui::execModal(d);
        comment = d.comment();
    });
    return group;
}

void CDlgSelectNewImage::LayOut(QWidget* sources, QGroupBox* target)
{
    ok_ = new QPushButton(ui::buttonCaption(ui::Ok), this);
    ok_->setObjectName(QStringLiteral("Button1019"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(ui::buttonCaption(ui::Cancel), this);
    auto* layout = new QVBoxLayout(this);
    // The stretch gives extra height to the sources; the target group keeps its own.
    layout->addWidget(sources, 1);
    layout->addWidget(target);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    // QDialog::accept is virtual, so the click reaches the checks of the derived dialog first.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgSelectNewImage::UpdateTargetStates(bool sourcesReady)
{
    compression_->setEnabled(compressionOn_->isChecked());
    encryption_->setEnabled(encryptionOn_->isChecked());
    split_->setEnabled(splitOn_->isChecked());
    // The number and its unit count only when splitting is on and the custom entry is chosen; a
    // custom entry under a cleared check box leaves them disabled.
    const bool custom = splitOn_->isChecked() && split_->currentData().toInt() == kSplitCustom;
    custom_->setEnabled(custom);
    unit_->setEnabled(custom);
    commentButton_->setEnabled(commentOn_->isChecked());
    // A target of three characters or fewer, such as "/a/", keeps OK disabled even when the
    // sources are ready.
    ok_->setEnabled(target_->text().size() > 3 && sourcesReady);
}

uint64_t CDlgSelectNewImage::SplitSizeOfControls() const
{
    // A value with all bits set means no splitting, whether the check box is off or the entry for
    // no splitting is chosen.
    if (!splitOn_->isChecked())
        return ~uint64_t(0);
    const int index = split_->currentData().toInt();
    if (index == kSplitNone)
        return ~uint64_t(0);
    // Each step of the unit multiplies by 1024: 700 in the first unit stays 700, in the second it
    // becomes 700 << 10 = 716800. The validator's upper limit of 2147483647 still fits into 64
    // bits after the shift.
    if (index == kSplitCustom)
        return uint64_t(custom_->text().toLongLong()) << (10 * unit_->currentIndex());
    return uint64_t(SplitSizeOfIndex(uint16_t(index)));
}

// Fills the result fields and asks for a password when encryption is on. It answers false only
// when that password dialog is not accepted; the fields set by then are written again on the next
// OK.
bool CDlgSelectNewImage::ReadTargetSettings()
{
    kind = uint16_t(kind_->currentData().toUInt());
    // 0 stands for off, here and for the encryption, whatever entry the disabled list still shows.
    compression = compressionOn_->isChecked() ? uint16_t(compression_->currentData().toUInt()) : 0;
    encryption = encryptionOn_->isChecked() ? uint16_t(encryption_->currentData().toUInt()) : 0;
    splitSize = SplitSizeOfControls();
    // A comment typed earlier must not reach the image once its check box is off.
    if (!commentOn_->isChecked())
        comment.clear();
    // Cleared first, so that a password from an earlier OK does not remain when encryption has
    // been switched off since.
    password.clear();
    if (!encryption)
        return true;
    CDlgPasswordSet set(kStrPasswordPrompt, this);
    if (ui::execModal(set) != QDialog::Accepted)
        return false;
    // The password has to be fetched before Wipe clears it in the dialog.
    password = set.password();
    set.Wipe();
    return true;
}

void CDlgSelectNewImage::Browse()
{
    // The file need not exist, unlike in the source dialogs, which pass OFN_FILEMUSTEXIST. A
    // changed path reaches UpdateStates through textChanged; cancelling keeps the old one.
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), target_->text(), OFN_HIDEREADONLY,
        BuildImageFileFilter(true), QString(), this);
    if (dialog.DoModal() == 1)
        target_->setText(dialog.GetPathName());
}

} // namespace gui
