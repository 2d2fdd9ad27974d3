/*
 * Marks menu captions in order, with the letters already used kept in one set, so earlier captions
 * have first choice.
 */
#include "MenuAccess.h"

#include <QSet>

namespace {

bool canBeAccessLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

} // namespace

QStringList withAccessLetters(const QStringList& captions) {
    QSet<QChar> taken;
    QStringList marked;
    marked.reserve(captions.size());
    for (const QString& caption : captions) {
        QString text = caption;
        // Doubled, an ampersand of the caption's own shows as itself and marks nothing.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('&')) {
                ++i; // an escaped ampersand, never a letter
                continue;
            }
            // "File" then "Find" give "&File" and "F&ind"; a caption with no free letter stays
            // unmarked.
            if (canBeAccessLetter(c) && !taken.contains(c.toUpper())) {
                taken.insert(c.toUpper());
                text.insert(i, QLatin1Char('&'));
                break;
            }
        }
        marked.append(text);
    }
    return marked;
}
