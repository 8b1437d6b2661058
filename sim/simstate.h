#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One fiscal document in the FN archive.
struct SimDocument
{
    quint32 number = 0;
    QString type; // "registration", "shiftOpen", "shiftClose", "receipt", ...
    QDateTime dateTime;
    quint32 fiscalSign = 0;
    int shiftNumber = 0;
    qint64 amount = 0; // ten-thousandths; receipts and corrections only
    bool confirmed = false;
    QString ofdSign;
    QDateTime confirmedAt;
};

// One registration or re-registration of the KKT.
struct SimRegistration
{
    int number = 0;
    int reason = 0;
    QDateTime dateTime;
    quint32 fiscalDocNumber = 0;
    quint32 fiscalSign = 0;
    QString parameters; // the CRegistration body
};

// Everything the register remembers; kept as JSON in the --state file. The file holds the
// documents first, one a line, each with room for its OFD confirmation, then the rest: a change
// rewrites what it touched and what follows the documents, never the whole archive.
class SimState
{
public:
    static constexpr int kFnLifePhaseReady = 1;
    static constexpr int kFnLifePhaseFiscal = 3;
    static constexpr int kFnLifePhasePostFiscal = 7;

    QString m_kktFactoryNumber;
    QString m_kktFwVersion;
    QString m_fnFactoryNumber;
    QString m_fnFwVersion;
    QDateTime m_fnExpiration;
    int m_lifePhase = kFnLifePhaseReady;
    qint64 m_clockOffsetMs = 0;

    bool m_shiftOpen = false;
    int m_shiftNumber = 0;
    int m_shiftReceipts = 0; // receipts and corrections in the shift
    int m_shiftFiscalDocs = 0; // fiscal documents in the shift

    QList<SimDocument> m_documents;
    QList<SimRegistration> m_registrations;
    QString m_counters; // the counters' tree form
    QMap<int, QString> m_settings; // kind -> record element

    QDateTime m_drawerOpenedAt; // host time
    QString m_displayText;
    QString m_nonFiscalText;

    quint32 lastDocumentNumber() const;
    const SimDocument *document(quint32 number) const;

    QJsonObject toJson() const;
    // Everything but the documents: what a request may change besides them.
    QByteArray headBytes() const;
    // Returns false with a reason for a document that is not a state.
    bool fromJson(const QJsonObject &json, QString *errorText);
    // Puts back everything but the documents from headBytes().
    bool headFromBytes(const QByteArray &bytes, QString *errorText);

    // The file's bytes: documentsOpening(), then for each document its separator and its slot,
    // then tailBytes() of the head.
    QByteArray toBytes() const;
    // The same with the head given, and where each document's slot ends.
    QByteArray toBytes(const QByteArray &head, QVector<qint64> *slotEnds) const;
    bool fromBytes(const QByteArray &bytes, QString *errorText);

    static QByteArray documentsOpening();
    static QByteArray documentSeparator(int index);
    // One document on its line, padded so that its confirmation fits in the same bytes.
    static QByteArray documentSlot(const SimDocument &document);
    // What follows the last document: the end of the list and the head.
    static QByteArray tailBytes(const QByteArray &head);

private:
    QJsonObject headJson() const;
    bool headFromJson(const QJsonObject &json, QString *errorText);
};
