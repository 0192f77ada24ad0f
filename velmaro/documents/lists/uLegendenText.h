#pragma once
// The legend under a list of documents as one text: "Symbolerklärung:", then each state's dot
// in its colour with its name. Shown in a label that wraps, it breaks only between the states,
// so a narrow window moves the last ones into a second line rather than cutting them.
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

QString LegendenText(const QList<QPair<QColor, QString>>& legende);
