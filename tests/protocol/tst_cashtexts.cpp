// Sums typed in roubles, and the lines of the cash answers that only kktsim cannot make.
#include "answerlines_cash.h"
#include "cmoneyoperation.h"
#include "cshiftclose.h"
#include "sumtext.h"

#include <QtTest>

using namespace ofdfnarm;

class TestCashTexts : public QObject
{
    Q_OBJECT

private slots:
    void sumText_data();
    void sumText();
    void moneyOperationWord_data();
    void moneyOperationWord();
    void shiftCloseFlags();
};

void TestCashTexts::sumText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value"); // ten-thousandths

    QTest::newRow("float would give 200000.02") << "200000.01" << qint64(2000000100);
    QTest::newRow("float would give 1234567.84") << "1234567.89" << qint64(12345678900);
    QTest::newRow("whole roubles") << "7" << qint64(70000);
    QTest::newRow("point without fraction") << "7." << qint64(70000);
    QTest::newRow("fraction without roubles") << ".5" << qint64(5000);
    QTest::newRow("comma") << "12,50" << qint64(125000);
    QTest::newRow("digits past kopecks dropped") << "0.999" << qint64(9900);
    QTest::newRow("blanks around") << "  3.10 " << qint64(31000);
    QTest::newRow("plus sign") << "+2" << qint64(20000);
    QTest::newRow("minus truncates toward zero") << "-1.239" << qint64(-12300);
    QTest::newRow("two separators") << "1.2.3" << qint64(0);
    QTest::newRow("point and comma") << "1,000.50" << qint64(0);
    QTest::newRow("sign alone") << "-" << qint64(0);
    QTest::newRow("separator alone") << "." << qint64(0);
    QTest::newRow("blank inside") << "1 000" << qint64(0);
    QTest::newRow("exponent") << "1e3" << qint64(0);
    QTest::newRow("trailing letter") << "12a" << qint64(0);
    QTest::newRow("other script digits") << "\u0661\u0662" << qint64(0);
    QTest::newRow("largest that fits") << "922337203685477.58" << qint64(9223372036854775800);
    QTest::newRow("beyond 64 bits") << "922337203685477.59" << qint64(0);
    QTest::newRow("many digits") << "99999999999999999999999" << qint64(0);
}

void TestCashTexts::sumText()
{
    QFETCH(QString, text);
    QTEST(parseSumText(text).value(), "value");
}

void TestCashTexts::moneyOperationWord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("cash in") << 1
                             << "* Внесение денежных средств в сумме 0.05 выполнено успешно. *\n";
    QTest::newRow("cash out") << 2
                              << "* Изъятие денежных средств в сумме 0.05 выполнено успешно. *\n";
    QTest::newRow("other type") << 3 << "*  денежных средств в сумме 0.05 выполнено успешно. *\n";
}

void TestCashTexts::moneyOperationWord()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    CMoneyOperation answer;
    answer.m_moneyOperationType = quint8(type);
    answer.m_cashSumm = CMoney(500);
    QCOMPARE(moneyOperationLines(answer), QStringList {line});
}

void TestCashTexts::shiftCloseFlags()
{
    CShiftClose answer(true);
    answer.m_ofdQueueLegth = 65535;
    answer.m_ofdFirstQueueDocDateTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    answer.m_fnNeedChange = true;
    answer.m_fnExhausted = true;
    const QStringList lines = shiftCloseLines(answer);
    QCOMPARE(
        lines.mid(4, 8),
        QStringList({"Длина очереди ОФД: 65535",
                     "Дата первого неоправленного в ОФД документа: 04-03-2021 05:06",
                     "Количество кассовых чеков за смену: 0",
                     "Количество фискальных документов за смену: 0",
                     "Признак превышения времени ожидания ответа ОФД: 0",
                     "Признак необходимости срочной замены ФН: 1",
                     "Признак переполнения памяти ФН: 0", "Признак исчерпания ресурса ФН: 1"}));
}

QTEST_GUILESS_MAIN(TestCashTexts)
#include "tst_cashtexts.moc"
