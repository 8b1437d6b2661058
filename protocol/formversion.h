#pragma once

#include "domelements.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QtGlobal>

// Entry points of the messages that exist in both forms (receipt, correction).
namespace ofdfnarm {

// Format versions above 10.4 use the tree form, older ones the streaming form.
bool usesTreeForm(quint8 major, quint8 minor);

// The message body: the tree form (writeDom below the message's tagName) or toByteArray.
template <class Message>
QByteArray buildVersionedBody(const Message &message, quint8 major, quint8 minor)
{
    if (!usesTreeForm(major, minor))
        return message.toByteArray();
    QDomDocument document;
    QDomElement root = createChild(document, QDomNode(), message.tagName());
    message.writeDom(document, root);
    return domToByteArray(document);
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
