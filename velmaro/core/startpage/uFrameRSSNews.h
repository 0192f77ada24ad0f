#pragma once
// The news page of the start page: the feeds of RSSFeeds.inf in the program folder, the
// chosen feed's channel and its headlines as links that open in the desktop's browser.
#include "platform/ui/core/Frame.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTextBrowser;
class QUrl;
class QVBoxLayout;
namespace ui {
class Panel;
}

// Hands a web address to the desktop's browser: only http and https addresses are opened
// (false for others and when no browser could be started). Tests replace it.
std::function<bool(const QUrl&)>& StartseiteUrlOeffner();
// true for an address the start page may open (http or https)
bool IstWebAdresse(const QUrl& url);

// The column of a start-page feed frame (no margins, no spacing) with its title band on
// top: a panel 34 pixels high, the bold title on its left; returns the band's row for the
// frame's own controls. The column is in *spalte.
QHBoxLayout* FeedTitelband(ui::Frame* frame, ui::Panel*& band, const QString& bandName, const QString& titelName,
    const QString& titel, QVBoxLayout** spalte);

// one RSS 2.0 document
struct TRSSFeed
{
    struct Eintrag
    {
        QString Titel, Link, Beschreibung;
    };
    QString Titel, Link, Beschreibung; // of the channel
    QList<Eintrag> Eintraege;
};
// Reads an RSS 2.0 document; false when it is not one.
bool RSSLesen(const QByteArray& xml, TRSSFeed& feed);
// The news panel's text: each headline as a link, a description as escaped plain text below it.
QString RSSNachrichtenHtml(const TRSSFeed& feed);

class TFrameRSSNews : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameRSSNews(QWidget* parent = nullptr);
    ~TFrameRSSNews() override;

    ui::Panel* RzPanellOben;
    QComboBox* cxComboBoxFeeds;
    QLabel* RzLabelChannel;
    ui::Panel* RzPanelNews;
    QScrollArea* ScrollBox1;
    QTextBrowser* AdvPanelNews;

    bool Activate();
    bool Deactivate();
    void cxComboBoxFeedsPropertiesCloseUp();
    void RzLabelChannelClick();
    // the address of the feed shown (empty when none)
    const QString& FeedAdresse() const { return feedAdresse_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void leeren();
    void kanalText(const QString& text);

    // name and address per line of the feed file, while the page is active
    std::unique_ptr<QList<QPair<QString, QString>>> feeds_;
    bool feedOffen_ = false;
    QString feedAdresse_;
    QString kanalLink_;
};
