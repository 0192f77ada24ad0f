/*
 * Lets the user edit paper, orientation and margins in a modal dialog and puts the result into the
 * template. The form is filled from the current set-up; after OK its result() overlays the widget
 * values on that same set-up, and the template is written only if something differs. Width and
 * height stay those of the portrait sheet throughout, with orientation kept as a separate flag.
 */
#include "platform/report/output/PageSetup.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Modal.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace report {

namespace {

// These texts are both shown in the list and stored as the paper name, so changing one changes
// what goes into templates.
const char* const kPapers[] = { "A3", "A4", "A5", "A6", "B5", "Letter", "Legal", "DL", "C5" };
// Shown as the last list entry, but stored as "Custom" by result().
const QString kCustom = QStringLiteral("Benutzerdefiniert");

// The box belongs to its parent. It keeps one decimal and limits what is set to 0 up to max.
QDoubleSpinBox* lengthBox(QWidget* parent, const QString& name, double max)
{
    auto* b = new QDoubleSpinBox(parent);
    b->setObjectName(name);
    b->setLocale(rtl::GermanLocale());
    b->setDecimals(1);
    b->setSingleStep(0.5);
    b->setRange(0, max);
    b->setSuffix(QStringLiteral(" mm"));
    return b;
}

// paper, orientation and margins of a page, in millimetres
class PageSetupForm : public QDialog
{
public:
    PageSetupForm(const PageSetup& s, QWidget* parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("PageSetupDialog"));
        setWindowTitle(QStringLiteral("Seite einrichten"));
        auto* layout = new QVBoxLayout(this);

        auto* paperBox = new QGroupBox(QStringLiteral("Papier"), this);
        auto* paperForm = new QFormLayout(paperBox);
        paper_ = new QComboBox(paperBox);
        paper_->setObjectName(QStringLiteral("Papier"));
        for (const char* p : kPapers)
            paper_->addItem(QString::fromLatin1(p));
        paper_->addItem(kCustom);
        width_ = lengthBox(paperBox, QStringLiteral("Breite"), 2000);
        height_ = lengthBox(paperBox, QStringLiteral("Hoehe"), 2000);
        // Sheet sides start at 10 mm, whereas margins may be 0.
        width_->setMinimum(10);
        height_->setMinimum(10);
        paperForm->addRow(QStringLiteral("&Format:"), paper_);
        paperForm->addRow(QStringLiteral("&Breite:"), width_);
        paperForm->addRow(QStringLiteral("&Höhe:"), height_);
        layout->addWidget(paperBox);

        auto* orientation = new QGroupBox(QStringLiteral("Ausrichtung"), this);
        auto* orientationRow = new QHBoxLayout(orientation);
        // Both buttons share one parent, which makes them exclusive: checking one clears the
        // other, so result() needs to read only one.
        portrait_ = new QRadioButton(QStringLiteral("&Hochformat"), orientation);
        portrait_->setObjectName(QStringLiteral("Hochformat"));
        landscape_ = new QRadioButton(QStringLiteral("&Querformat"), orientation);
        landscape_->setObjectName(QStringLiteral("Querformat"));
        orientationRow->addWidget(portrait_);
        orientationRow->addWidget(landscape_);
        layout->addWidget(orientation);

        auto* margins = new QGroupBox(QStringLiteral("Ränder"), this);
        auto* grid = new QGridLayout(margins);
        top_ = lengthBox(margins, QStringLiteral("RandOben"), 200);
        bottom_ = lengthBox(margins, QStringLiteral("RandUnten"), 200);
        left_ = lengthBox(margins, QStringLiteral("RandLinks"), 200);
        right_ = lengthBox(margins, QStringLiteral("RandRechts"), 200);
        grid->addWidget(new QLabel(QStringLiteral("Oben:"), margins), 0, 0);
        grid->addWidget(top_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Unten:"), margins), 0, 2);
        grid->addWidget(bottom_, 0, 3);
        grid->addWidget(new QLabel(QStringLiteral("Links:"), margins), 1, 0);
        grid->addWidget(left_, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Rechts:"), margins), 1, 2);
        grid->addWidget(right_, 1, 3);
        layout->addWidget(margins);

        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("ButtonOK"));
        ok->setDefault(true);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("ButtonAbbrechen"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        // A paper name not in the list, such as "Custom", gives -1 and selects the last entry,
        // index 9 of 10. The custom entry must therefore stay last.
        const int known = paper_->findText(s.paper);
        paper_->setCurrentIndex(known >= 0 ? known : paper_->count() - 1);
        width_->setValue(s.width);
        height_->setValue(s.height);
        (s.landscape ? landscape_ : portrait_)->setChecked(true);
        top_->setValue(s.margins.top());
        bottom_->setValue(s.margins.bottom());
        left_->setValue(s.margins.left());
        right_->setValue(s.margins.right());
        // Called by hand because the signal that otherwise calls it is connected only below, after
        // the first fill.
        sizeEditable();
        connect(paper_, &QComboBox::currentTextChanged, this, [this](const QString& p) {
            const QSizeF size = paperSize(p);
            // A name paperSize() does not know leaves both boxes as they are, so the user goes on
            // from the previous sheet's size.
            if (size.isValid()) {
                // Holds back valueChanged of both boxes until the two sides have been set.
                const QSignalBlocker bw(width_), bh(height_);
                width_->setValue(size.width());
                height_->setValue(size.height());
            }
            sizeEditable();
        });
    }

    // Works on a copy of the set-up passed in, so printer, bin, duplex and copies, which have no
    // widget here, come through unchanged.
    PageSetup result(PageSetup s) const
    {
        s.paper = paper_->currentText() == kCustom ? QStringLiteral("Custom") : paper_->currentText();
        s.width = width_->value();
        s.height = height_->value();
        s.landscape = landscape_->isChecked();
        // QMarginsF takes left, top, right, bottom, which is not the order of the boxes on the
        // form.
        s.margins = QMarginsF(left_->value(), top_->value(), right_->value(), bottom_->value());
        return s;
    }

private:
    // The sides can be typed only for the custom entry. Disabled boxes keep their values, and
    // result() reads them all the same.
    void sizeEditable()
    {
        const bool custom = paper_->currentText() == kCustom;
        width_->setEnabled(custom);
        height_->setEnabled(custom);
    }

    // Plain pointers: Qt's parent widgets own and delete these.
    QComboBox* paper_;
    QDoubleSpinBox *width_, *height_, *top_, *bottom_, *left_, *right_;
    QRadioButton *portrait_, *landscape_;
};

} // namespace

bool pageSetupDialog(Template& t, QWidget* parent)
{
    // A copy rather than the reference into the template, so the comparison below is against the
    // state when the dialog opened.
    const PageSetup before = t.pageSetup();
    PageSetupForm form(before, parent);
    if (ui::execModal(form) != QDialog::Accepted)
        return false;
    // The comparison that follows names the fields the form can change; a further field on the
    // form must be added there, or a change to it alone is not written.
    const PageSetup after = form.result(before);
    // an unchanged page leaves the file as it was
    if (after.paper != before.paper || after.width != before.width || after.height != before.height
        || after.landscape != before.landscape || after.margins != before.margins)
        t.setPageSetup(after);
    // True also when OK was pressed without a change: it reports acceptance, not modification.
    return true;
}

} // namespace report
