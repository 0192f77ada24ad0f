/*
 * Reads a list of feeds from a text file, downloads the chosen one and shows its items as links in
 * a text browser. Activate parses the list, fills the combo box and calls
 * cxComboBoxFeedsPropertiesCloseUp, which also runs when the user picks an entry. That method
 * finds the address, passes the downloaded bytes through RSSLesen and RSSNachrichtenHtml, and
 * keeps the channel link for the clickable label. feeds_ is created in Activate and dropped in
 * Deactivate, while feedAdresse_ remembers the last address tried. Clicked links leave through
 * StartseiteUrlOeffner.
 */
#include "velmaro/core/startpage/uFrameRSSNews.h"

#include "platform/desktop/OpenWith.h"
#include "platform/net/HttpGet.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/Panel.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

constexpr auto kFeedDatei = "RSSFeeds.inf";

} // namespace

bool IstWebAdresse(const QUrl& url)
{
    const QString schema = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (schema == QLatin1String("http") || schema == QLatin1String("https"));
}

std::function<bool(const QUrl&)>& StartseiteUrlOeffner()
{
    // The static is built on the first call and lives until the program ends, so a function
    // assigned through the returned reference serves every later call. The address check is part
    // of the default function and goes away with it when it is replaced.
    static std::function<bool(const QUrl&)> oeffner
        = [](const QUrl& url) { return IstWebAdresse(url) && desktop::openUrl(url.toString(QUrl::FullyEncoded)); };
    return oeffner;
}

// Walks the document once, with eintrag telling whether the reader is inside an item. On false,
// feed may still hold what was read before an error, so test the result before using it.
bool RSSLesen(const QByteArray& xml, TRSSFeed& feed)
{
    feed = {};
    QXmlStreamReader r(xml);
    bool rss = false;
    TRSSFeed::Eintrag* eintrag = nullptr;
    int tiefeKanal = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (name == u"rss") {
                rss = true;
            } else if (name == u"channel") {
                tiefeKanal = 1;
            } else if (name == u"item" && tiefeKanal) {
                feed.Eintraege.append(TRSSFeed::Eintrag {});
                // The pointer stays valid because the list grows again only at the next item,
                // which sets it anew; the item's end tag clears it.
                eintrag = &feed.Eintraege.last();
            } else if (name == u"title" || name == u"link" || name == u"description") {
                // texts of an item, or of the channel itself (not of its image)
                const bool imKanal = !eintrag && r.namespaceUri().isEmpty();
                // Stays null for a channel element with a namespace: name() drops the prefix, so
                // atom:link would otherwise fill the channel's link.
                QString* ziel = nullptr;
                if (eintrag)
                    ziel = name == u"title" ? &eintrag->Titel
                        : name == u"link"   ? &eintrag->Link
                                            : &eintrag->Beschreibung;
                else if (imKanal)
                    ziel = name == u"title" ? &feed.Titel : name == u"link" ? &feed.Link : &feed.Beschreibung;
                // Read even without a target, because this call moves the reader past the end tag.
                // Including child elements matters: by default a tag inside the text raises an
                // error, and the whole feed would be refused.
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // The first non-empty text wins; a repeated title or link does not overwrite it.
                if (ziel && ziel->isEmpty())
                    *ziel = text;
            } else if (name == u"image" || name == u"textinput") {
                // An image has its own title and link. If it came before the channel's, they would
                // be taken for the channel's.
                r.skipCurrentElement();
            }
        } else if (r.isEndElement() && r.name() == u"item") {
            eintrag = nullptr;
        }
    }
    // Well-formed XML without an rss element is refused too, although the reader reports no error
    // for it.
    return rss && !r.hasError();
}

QString RSSNachrichtenHtml(const TRSSFeed& feed)
{
    QString html;
    for (const TRSSFeed::Eintrag& e : feed.Eintraege) {
        // titles and links are escaped; a description (often HTML) shows as plain text
        const QString link = e.Link.toHtmlEscaped();
        const QString titel = e.Titel.toHtmlEscaped();
        // "<b>A &amp; B</b>" becomes the plain text "A & B", which is escaped again below before
        // it enters the page.
        const QString text = QTextDocumentFragment::fromHtml(e.Beschreibung).toPlainText().trimmed();
        // The values go into one arg call together, so a "%2" inside a feed's title stays as it is
        // instead of being replaced in a second pass.
        if (text.isEmpty())
            html += QStringLiteral("<A href=\"%1\">%2</A><BR><BR>").arg(link, titel);
        else
            html += QStringLiteral("<SUP><A href=\"%1\">%2</A></SUP><BR>%3<BR><BR>")
                        .arg(link, titel, text.toHtmlEscaped());
    }
    return html;
}

QHBoxLayout* FeedTitelband(ui::Frame* frame, ui::Panel*& band, const QString& bandName, const QString& titelName,
    const QString& titel, QVBoxLayout** spalte)
{
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    band = ui::make<ui::Panel>(frame, bandName);
    band->setFixedHeight(34);
    layout->addWidget(band);
    auto* zeile = new QHBoxLayout(band);
    zeile->setContentsMargins(8, 4, 8, 4);
    auto* label = ui::make<QLabel>(band, titelName, titel);
    QFont fett = label->font();
    fett.setBold(true);
    label->setFont(fett);
    zeile->addWidget(label);
    zeile->addSpacing(12);
    *spalte = layout;
    return zeile;
}

TFrameRSSNews::TFrameRSSNews(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameRSSNews1"));
    QVBoxLayout* layout = nullptr;
    QHBoxLayout* oben = FeedTitelband(this, RzPanellOben, QStringLiteral("RzPanellOben"), QStringLiteral("LabelNews"),
        QStringLiteral("News"), &layout);
    cxComboBoxFeeds = ui::make<QComboBox>(RzPanellOben, QStringLiteral("cxComboBoxFeeds"));
    cxComboBoxFeeds->setMinimumWidth(220);
    // activated reports a choice by the user, not a setCurrentIndex from code, which is why
    // Activate calls the handler itself.
    connect(cxComboBoxFeeds, &QComboBox::activated, this, [this] { cxComboBoxFeedsPropertiesCloseUp(); });
    RzLabelChannel = ui::make<QLabel>(RzPanellOben, QStringLiteral("RzLabelChannel"));
    // The channel title comes from the feed; as plain text, tags in it are shown and not
    // interpreted.
    RzLabelChannel->setTextFormat(Qt::PlainText);
    QFont kanal = RzLabelChannel->font();
    kanal.setBold(true);
    kanal.setUnderline(true);
    RzLabelChannel->setFont(kanal);
    // QLabel has no signal for a click on plain text, so eventFilter supplies click and hover.
    RzLabelChannel->installEventFilter(this);
    oben->addWidget(cxComboBoxFeeds);
    oben->addSpacing(12);
    oben->addWidget(RzLabelChannel, 1);

    RzPanelNews = ui::make<ui::Panel>(this, QStringLiteral("RzPanelNews"));
    auto* news = new QVBoxLayout(RzPanelNews);
    news->setContentsMargins(4, 4, 4, 4);
    ScrollBox1 = ui::make<QScrollArea>(RzPanelNews, QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    AdvPanelNews = ui::make<QTextBrowser>(ScrollBox1, QStringLiteral("AdvPanelNews"));
    // Keeps the text browser from loading a clicked link into itself; anchorClicked is still
    // emitted.
    AdvPanelNews->setOpenLinks(false);
    AdvPanelNews->setFrameShape(QFrame::NoFrame);
    connect(AdvPanelNews, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // feed links are outside input: only web addresses go to the browser
        if (IstWebAdresse(url))
            StartseiteUrlOeffner()(url);
    });
    ScrollBox1->setWidget(AdvPanelNews);
    news->addWidget(ScrollBox1);
    layout->addWidget(RzPanelNews, 1);
}

TFrameRSSNews::~TFrameRSSNews() = default;

void TFrameRSSNews::kanalText(const QString& text)
{
    RzLabelChannel->setText(text);
}

// Tag 0 and the empty kanalLink_ belong together and make the label inert. feedAdresse_ is left
// alone, since the failure path of cxComboBoxFeedsPropertiesCloseUp has just stored the address it
// tried.
void TFrameRSSNews::leeren()
{
    kanalText(QString());
    ui::setTag(RzLabelChannel, 0);
    RzLabelChannel->setToolTip(QString());
    kanalLink_.clear();
    AdvPanelNews->clear();
    AdvPanelNews->viewport()->unsetCursor();
}

// Reads the file again on each call, so edits show the next time. Every path returns false, so the
// result does not tell whether a feed is shown.
bool TFrameRSSNews::Activate()
{
    ui::WaitCursor sanduhr;
    if (Global && Global->Anwendungslayout) {
        RzPanellOben->setColor(ui::toQColor(Global->Anwendungslayout->Farbe_Gridzeilen_Ungerade));
        RzPanelNews->setColor(ui::toQColor(Global->Anwendungslayout->Farbe_Gridhintergrund));
    }
    leeren();
    const QString datei = TPfade::GetFrontendPath() + QLatin1String(kFeedDatei);
    if (!QFileInfo::exists(datei)) {
        kanalText(QStringLiteral("Definitionsdatei der News-Einträge (RSSFeeds.inf) wurde nicht gefunden!"));
        cxComboBoxFeeds->hide();
        return false;
    }
    if (!feeds_)
        feeds_ = std::make_unique<QList<QPair<QString, QString>>>();
    feeds_->clear();
    QFile f(datei);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray inhalt = f.readAll();
        // the file of older installations is in the Windows code page
        QString text = QString::fromUtf8(inhalt);
        // A lone byte 0xFC, "ü" in the single-byte code page, is invalid UTF-8 and decodes to the
        // replacement character; the whole file is then read as Latin-1.
        if (text.contains(QChar::ReplacementCharacter))
            text = QString::fromLatin1(inhalt);
        for (const QString& zeile : text.split(QLatin1Char('\n'))) {
            const QString z = zeile.trimmed();
            const qsizetype trenner = z.indexOf(QLatin1Char('#'));
            const QString name = trenner < 0 ? z : z.left(trenner);
            if (!name.trimmed().isEmpty())
                feeds_->append({ name, trenner < 0 ? QString() : z.mid(trenner + 1).trimmed() });
        }
    }
    cxComboBoxFeeds->clear();
    // Without this, reopening the page on the same feed would match the remembered address and
    // leave the panel as blank as leeren() made it.
    feedAdresse_.clear();
    if (feeds_->isEmpty()) {
        kanalText(QStringLiteral("Es wurden keine News-Einträge in der RSSFeeds.inf gefunden!"));
        cxComboBoxFeeds->hide();
        return false;
    }
    for (const auto& [name, adresse] : *feeds_)
        cxComboBoxFeeds->addItem(name);
    cxComboBoxFeeds->show();
    cxComboBoxFeeds->setCurrentIndex(0);
    feedOffen_ = true;
    cxComboBoxFeedsPropertiesCloseUp();
    return false;
}

bool TFrameRSSNews::Deactivate()
{
    ui::WaitCursor sanduhr;
    feedOffen_ = false;
    feeds_.reset();
    return false;
}

void TFrameRSSNews::cxComboBoxFeedsPropertiesCloseUp()
{
    if (!feeds_)
        return;
    const QString name = cxComboBoxFeeds->currentText();
    QString adresse;
    // The lookup goes by name, so of two entries with the same name the first one's address is
    // used for both.
    for (const auto& [n, a] : *feeds_)
        if (n == name) {
            adresse = a;
            break;
        }
    if (adresse == feedAdresse_)
        return;
    ui::WaitCursor sanduhr;
    // Stored before the download, so a feed that failed is not requested again when it is picked
    // twice in a row; another choice or Activate allows a new try.
    feedAdresse_ = adresse;
    TRSSFeed feed;
    const net::HttpAntwort antwort = net::httpGet(QUrl(adresse));
    // The order matters: the body is parsed only after a successful download, and the items are
    // looked at only after parsing. A valid feed without items counts as a failure.
    if (!antwort.ok || !RSSLesen(antwort.body, feed) || feed.Eintraege.isEmpty()) {
        leeren();
        kanalText(QStringLiteral("Die News dieser Seite können nicht dargestellt werden!"));
        return;
    }
    kanalText(feed.Titel);
    // Tag 1 switches on the label's link behaviour in RzLabelChannelClick and eventFilter.
    ui::setTag(RzLabelChannel, 1);
    RzLabelChannel->setToolTip(QTextDocumentFragment::fromHtml(feed.Beschreibung).toPlainText().toHtmlEscaped());
    kanalLink_ = feed.Link;
    AdvPanelNews->setHtml(RSSNachrichtenHtml(feed));
    AdvPanelNews->viewport()->setCursor(Qt::PointingHandCursor);
}

void TFrameRSSNews::RzLabelChannelClick()
{
    const QUrl url(kanalLink_);
    if (ui::tag(RzLabelChannel) > 0 && IstWebAdresse(url))
        StartseiteUrlOeffner()(url);
}

bool TFrameRSSNews::eventFilter(QObject* o, QEvent* e)
{
    if (o == RzLabelChannel) {
        switch (e->type()) {
        case QEvent::MouseButtonRelease:
            RzLabelChannelClick();
            break;
        case QEvent::Enter:
            if (ui::tag(RzLabelChannel) > 0) {
                RzLabelChannel->setStyleSheet(QStringLiteral("color: blue"));
                RzLabelChannel->setCursor(Qt::PointingHandCursor);
            }
            break;
        case QEvent::Leave:
            RzLabelChannel->setStyleSheet(QStringLiteral("color: black"));
            RzLabelChannel->setCursor(Qt::ArrowCursor);
            break;
        default:
            break;
        }
    }
    // The event is passed on in each case, so the label still handles it itself.
    return ui::Frame::eventFilter(o, e);
}
