#pragma once

#include "domelements.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QtGlobal>

// Entry points of the messages that exist in both forms (receipt, correction, counters).
namespace ofdfnarm {

// Format versions above 10.4 use the tree form, older ones the streaming form.
bool usesTreeForm(quint8 major, quint8 minor);

// The message body: the tree form (toDomByteArray) or the streaming form (toByteArray).
template <class Message>
QByteArray buildVersionedBody(const Message &message, quint8 major, quint8 minor)
{
    return usesTreeForm(major, minor) ? message.toDomByteArray() : message.toByteArray();
}

// Fills the message from an answer body in the form of its version; raises the
// message's parseErrorText / missingTagText (see parseDomMessage) in the tree form.
template <class Message>
void parseVersionedAnswer(Message &message, quint8 major, quint8 minor, const QString &text,
                          const QString &parseErrorText, const QString &missingTagText)
{
    if (!usesTreeForm(major, minor)) {
        message.fromString(text);
        return;
    }
    QDomDocument document;
    const QDomElement root
        = parseDomMessage(document, text, message.tagName(), parseErrorText, missingTagText);
    message.readDom(root);
}

} // namespace ofdfnarm
