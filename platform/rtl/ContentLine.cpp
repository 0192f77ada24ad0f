/*
 * Converts between file bytes and content lines in both directions. Reading goes through
 * contentLinesRead, then contentLineParts for a line, then contentLineTextRead for a value that
 * holds text; unfolding comes first because a fold may fall inside a name or an escape. For
 * writing, a text value goes through contentLineText before the line is put together, as
 * appendContentLine folds but escapes nothing. The functions share no state.
 */
#include "platform/rtl/ContentLine.h"

#include "platform/rtl/Cp1252.h"

#include <QStringDecoder>

namespace rtl {

namespace {

constexpr int kLineOctets = 75; // octets of a line before it is folded

} // namespace

QString ContentLine::param(const QString& name) const
{
    // The comparison is exact, so name must be given in upper case. A bare parameter yields an
    // empty string, which leaves null to mean absent.
    for (const auto& [n, v] : params)
        if (n == name)
            return v.isNull() ? QStringLiteral("") : QString(v).remove(u'"');
    return QString();
}

std::optional<ContentLine> contentLineParts(const QString& line)
{
    // the value begins after the first colon outside double quotes; the parameters are
    // divided by semicolons outside them
    QStringList head;
    QString part;
    bool quoted = false;
    qsizetype colon = -1;
    // For example, item1.tel;TYPE="a;b";PREF:5 gives group item1, name TEL, TYPE with "a;b" still
    // quoted, PREF with a null value, and value 5.
    for (qsizetype i = 0; i < line.size() && colon < 0; ++i) {
        const QChar c = line[i];
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c == u':') {
            colon = i;
        } else if (!quoted && c == u';') {
            head << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (colon < 0)
        return std::nullopt;
    head << part;
    ContentLine out;
    QString name = head.front().trimmed();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        out.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    out.name = name.toUpper();
    if (out.name.isEmpty())
        return std::nullopt;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const qsizetype eq = head[i].indexOf(u'=');
        if (eq < 0)
            out.params.emplace_back(head[i].trimmed().toUpper(), QString());
        else
            out.params.emplace_back(head[i].left(eq).trimmed().toUpper(), head[i].mid(eq + 1));
    }
    out.value = line.mid(colon + 1);
    return out;
}

QString contentLineText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r' || c == u'\n') {
            out += QStringLiteral("\\n");
            // CR LF is one break and must give one escape, not two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if ((c.unicode() >= 0x20 && c.unicode() != 0x7F) || c == u'\t') {
            out += c;
        }
    }
    return out;
}

QString contentLineTextRead(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // One pass from the left keeps an escaped backslash followed by n from turning into a line
        // break. A lone backslash at the end stays.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar c = value[++i];
            out += (c == u'n' || c == u'N') ? QChar(u'\n') : c;
        } else {
            out += value[i];
        }
    }
    return out;
}

void appendContentLine(QByteArray& out, const QString& line)
{
    const QByteArray u = line.toUtf8();
    qsizetype pos = 0;
    qsizetype room = kLineOctets;
    while (u.size() - pos > room) {
        qsizetype cut = pos + room;
        // a UTF-8 continuation byte may not begin the next piece
        while (cut > pos && (uchar(u[cut]) & 0xC0) == 0x80)
            --cut;
        out += u.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        // The leading blank counts towards the limit: 160 ASCII octets become pieces of 75, 74 and
        // 11.
        room = kLineOctets - 1;
    }
    out += u.mid(pos);
    out += "\r\n";
}

QStringList contentLinesRead(const QByteArray& file)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(file);
    if (utf8.hasError())
        text = fromCp1252(file);
    // CR LF goes first; otherwise it would become two breaks and a folded line would stay split.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n "), QString());
    text.replace(QStringLiteral("\n\t"), QString());
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

} // namespace rtl
