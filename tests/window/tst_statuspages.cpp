// The status and counters pages against kktsim, and the status words for values kktsim does not
// make.
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

// kktsim's view of the fixture state: fiscal mode, shift 4 open, document 2 not yet sent.
const QStringList kStatusPage = {
    "POS=>KKT - запрос статуса ...",
    "KKT=>POS - статус получен",
    "--- Статус ККТ ---",
    "  Версия встроенного ПО ККТ:    3.5.30",
    "** Сеть **",
    "    eth0 HWaddr=02:4b:4b:54:89:01 inet=192.168.0.120",
    "    lo inet=127.0.0.1",
    "** ОФД **",
    "    Статус обмена с ОФД (111000):",
    "        Транспортное соединение установлено - да",
    "        Есть сообщение для передачи в ОФД - да",
    "        Ожидание ответного сообщения(квитанции) от ОФД - да",
    "        Есть команда от ОФД - нет",
    "        Изменились настройки соединения с ОФД - нет",
    "        Ожидание ответа на команду от ОФД - нет",
    "    Начато чтение сообщения ОФД: 0",
    "    Длина очереди неотправленных документов: 1",
    "    Номер первого неотправленного документа: 2",
    "    Время первого неотправленного документа: 03/02/2020 08:30:15",
    "** ФН **",
    "    Состояние фазы жизни: Фискальный режим(3)",
    "    Тип текущего документа: 0",
    "    Наличие данных текущего документа: 0",
    "    Состояние смены: Открыта(1)",
    "    Требуется замена ФН: нет",
    "    Заканчивается ресурс ФН: нет",
    "    ФН переполнен: нет",
    "   Превышено время ожидания ответа ОФД: да",
    "    Дата и время текущего документа: 03/02/2020 08:30:15",
    "    Номер ФН: 9999078900012345",
    "    Номер последнего ФД: 2",
    "    Срок действия ФН: 01/03/2027 00:00:00",
    "    Версия ФН: fn-2.1.4",
    "** Принтер **",
    "    Ширина ленты печатающего устройства (в символах): 48",
    "* Конец *",
    "",
};

// countersPage() compares this list whole, so spacing counts too: the space after "Наличные:" and
// the two before 98765.43 are part of the expected text. The prepaid, credit and other-payment
// blocks carry different numbers (sales 4, 6, 7; refunds 9, 10, 11), so a value read from a
// neighbouring field shows up as a mismatch.
const QStringList kCountersPage = {
    "Получение счетчиков ККТ...",
    "",
    "* Счетчики ККТ *",
    "",
    "Нарастающий итог на начало смены: 96945.33",
    "",
    "Кол-во чеков продаж за смену: 8",
    "Кол-во чеков возврата за смену: 1",
    "",
    "Наличные: ",
    "Cумма в денежном яшике на начало смены: 1000.00",
    "Кол-во продаж наличными: 5",
    "Cумма продаж наличными: 1500.00",
    "Кол-во возвратов наличными: 1",
    "Cумма возвратов наличными: -0.50",
    "Кол-во внесений: 2",
    "Cумма внесений: 384.00",
    "Кол-во изъятий: 1",
    "Cумма изъятий: 200.00",
    "Cумма в денежном яшике: 2684.00",
    "",
    " Электронные: ",
    "Кол-во продаж электронными: 3",
    "Cумма продаж электронными: 320.10",
    "Кол-во возвратов электронными: 0",
    "Cумма возвратов электронными: 0.00",
    "",
    " Предварительная оплата (аванс) ",
    "Кол-во продаж предоплатой: 4",
    "Cумма продаж предоплатой: 1.01",
    "Кол-во возвратов предоплатой: 9",
    "Cумма возвратов предоплатой: 0.11",
    "",
    " Последующая оплата (кредит): ",
    "Кол-во продаж постоплатой: 6",
    "Cумма продаж постоплатой: 2.02",
    "Кол-во возвратов постоплатой: 10",
    "Cумма возвратов постоплатой: 0.22",
    "",
    " Иная форма оплаты: ",
    "Кол-во продаж иной формой оплаты: 7",
    "Cумма продаж иной формой оплаты: 3.03",
    "Кол-во возвратов иной формой оплаты: 11",
    "Cумма возвратов иной формой оплаты: 0.33",
    "",
    "Нарастающий итог:  98765.43",
    "Нарастающий итог наличными: 50000.00",
    "Нарастающий итог электронными: 48765.43",
    "Нарастающий итог предварительной оплатой (авансом): 10.00",
    "Нарастающий итог последующей оплатой (кредитом): 20.00",
    "Нарастающий итог иной формой оплаты: 30.00",
};

// Builds a status answer body in which only four values vary. The markers are numbered by
// argument, not by place in the text: %3 and %4 stand before %2. networkInterface goes in
// unescaped and first, so it must hold no XML markup and no %2 to %4, which the later arg() calls
// would fill. The fixed values matter as well: statusWords() checks the lines made from
// StatusNeedChange, LastDocNumber and LastDocDateTime.
QString statusBody(const QString &networkInterface, int exchangeStatus, int lifePhase,
                   int shiftState)
{
    return QStringLiteral(
               "<ArmGetStatus><LastCommand>0</LastCommand><LastCommandStatus>0</LastCommandStatus>"
               "<LastCommandExecTime>0</LastCommandExecTime><NetworkInterface>%1"
               "</NetworkInterface><PaperWidth>42</PaperWidth><KKTFWVersion>9.9</KKTFWVersion>"
               "<FNStatus><LifePhase>%3</LifePhase><CurrentDocType>0</CurrentDocType>"
               "<CurrentDocData>0</CurrentDocData><ShiftState>%4</ShiftState>"
               "<StatusNeedChange>1</StatusNeedChange><StatusEndingResource>0"
               "</StatusEndingResource><StatusOverflow>0</StatusOverflow>"
               "<StatusOverdueSending>0</StatusOverdueSending><LastDocDateTime>2021-05-06 07:08:09"
               "</LastDocDateTime><LastDocNumber>4000000000</LastDocNumber><FactoryNum>F1"
               "</FactoryNum><ExpirationDate>2022-01-02 00:00:00</ExpirationDate><FWVersion>v"
               "</FWVersion></FNStatus><OFDStatus><ExchangeStatus>%2</ExchangeStatus>"
               "<MessageReadStarted>0</MessageReadStarted><QueueLength>0</QueueLength>"
               "<FirstQueueDocNumber>0</FirstQueueDocNumber><FirstQueueDocDateTime>2021-05-06 "
               "07:08:09</FirstQueueDocDateTime></OFDStatus></ArmGetStatus>")
        .arg(networkInterface)
        .arg(exchangeStatus)
        .arg(lifePhase)
        .arg(shiftState);
}

// Shown to the user as "(20 - KKT) Смена закрыта": the code and the source go in brackets before
// the text.
const KktError kShiftClosed = {20, QStringLiteral("KKT"), QStringLiteral("Смена закрыта")};

} // namespace

// Checks the pages in two ways: by pressing buttons against a running kktsim, and by handing a
// made-up answer straight to slot_kktAnswerReady(). The second way reaches values and broken
// bodies without a request. QObject has to stay the first base for moc; the private fixture base
// supplies the window, the message box record and the helpers.
class TestStatusPages : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // text or boxes left by another.
    void init();
    void cleanup();

    void statusPage();
    void countersPage();
    void statusWords_data();
    void statusWords();
    void errorAnswers_data();
    void errorAnswers();
    void badBodyLeavesProgressLine_data();
    void badBodyLeavesProgressLine();
    void areaKeptUntilTheAnswer();
    void askedAgainShowsWhatAnEmptyAreaShows();
};

void TestStatusPages::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves. This runs once,
    // before init() builds the first window.
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestStatusPages::init()
{
    // The state is copied before the simulator starts, because its path is passed on the command
    // line. A new copy puts each test back at shift 4 open and document 2, even after
    // askedAgainShowsWhatAnEmptyAreaShows() has closed the shift.
    QVERIFY(copyFiscalState());
    // The OFD never confirms, so document 2 stays queued.
    QVERIFY(connectWindow({"--state", statePath(), "--ofd-delay", "999999999", "--quiet"}));
}

void TestStatusPages::cleanup()
{
    closeWindow();
}

void TestStatusPages::statusPage()
{
    auto *out = formWidget<QPlainTextEdit>(*m_window, "kktGetStatusProtocol_PlainTextEdit");
    press("kktRequestGetStatusPushButton");
    // This is the last line with text on the page, so once it is there the whole page can be
    // compared.
    QTRY_VERIFY(out->toPlainText().contains(QStringLiteral("* Конец *")));
    QCOMPARE(plainLines(out), kStatusPage);
    // The page must be shown from its top, not left scrolled to its end.
    QCOMPARE(out->verticalScrollBar()->value(), 0);
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestStatusPages::countersPage()
{
    auto *out = formWidget<QPlainTextEdit>(*m_window, "KKTCountersResultLE");
    // Old text that must disappear: the comparison below covers the whole area, so a page appended
    // to it would fail.
    out->setPlainText(QStringLiteral("previous run"));
    press("KKTCountersRunB");
    // These words occur only in the last line of kCountersPage, so finding them means the page is
    // complete.
    QTRY_VERIFY(out->toPlainText().contains(QStringLiteral("Нарастающий итог иной формой оплаты")));
    QCOMPARE(plainLines(out), kCountersPage);
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestStatusPages::statusWords_data()
{
    QTest::addColumn<QString>("networkInterface");
    QTest::addColumn<int>("exchangeStatus");
    QTest::addColumn<int>("lifePhase");
    QTest::addColumn<int>("shiftState");
    QTest::addColumn<QStringList>("expected");

    // 5 is binary 000101, and the page writes bit 0 first, giving 101000: the first and third
    // lines say "да", the others "нет". The empty part between the two commas must produce no line
    // of its own.
    QTest::newRow("exchange bits 0 and 2, two network parts around an empty one")
        << "eth0 a=1,,lo b=2" << 5 << 0 << 0
        << QStringList {"** Сеть **",
                        "    eth0 a=1",
                        "    lo b=2",
                        "** ОФД **",
                        "    Статус обмена с ОФД (101000):",
                        "        Транспортное соединение установлено - да",
                        "        Есть сообщение для передачи в ОФД - нет",
                        "        Ожидание ответного сообщения(квитанции) от ОФД - да",
                        "        Есть команда от ОФД - нет",
                        "        Изменились настройки соединения с ОФД - нет",
                        "        Ожидание ответа на команду от ОФД - нет",
                        "    Состояние фазы жизни: Настройка(0)",
                        "    Состояние смены: Закрыта(0)"};
    // -1 has every bit set, yet just six digits appear. An empty interface string leaves the two
    // headings next to each other. Value 2 has no word for either the phase or the shift, so the
    // bare number is shown without brackets.
    QTest::newRow("bits above bit 5 are not shown; phase and shift without a word")
        << "" << -1 << 2 << 2
        << QStringList {"** Сеть **",
                        "** ОФД **",
                        "    Статус обмена с ОФД (111111):",
                        "        Ожидание ответа на команду от ОФД - да",
                        "    Состояние фазы жизни: 2",
                        "    Состояние смены: 2"};
    // This row and those below list no "** Сеть **" heading, so statusWords() skips the exact
    // check of the network block for them.
    QTest::newRow("ready for fiscalisation")
        << "x" << 0 << 1 << 1
        << QStringList {"    Состояние фазы жизни: Готовность к фискализации(1)",
                        "    Состояние смены: Открыта(1)"};
    QTest::newRow("post-fiscal mode")
        << "x" << 0 << 7 << 0
        << QStringList {"    Состояние фазы жизни: Постфискальный режим, "
                        "идет передача ФД в ОФД(7)"};
    QTest::newRow("reading the archive")
        << "x" << 0 << 15 << 0
        << QStringList {"    Состояние фазы жизни: Чтение данных из "
                        "Архива ФН(15)"};
}

void TestStatusPages::statusWords()
{
    QFETCH(QString, networkInterface);
    QFETCH(int, exchangeStatus);
    QFETCH(int, lifePhase);
    QFETCH(int, shiftState);
    QFETCH(QStringList, expected);

    auto *out = formWidget<QPlainTextEdit>(*m_window, "kktGetStatusProtocol_PlainTextEdit");
    // No button is pressed and no waiting is needed: the slot fills the area before it returns. 3
    // is the code of a status answer.
    m_window->slot_kktAnswerReady(answerEnvelope(
        3, statusBody(networkInterface, exchangeStatus, lifePhase, shiftState).toUtf8()));
    const QStringList lines = plainLines(out);
    // The expected rows appear in this order, and the rows between "Сеть" and "ОФД" are exactly
    // these.
    int at = 0;
    for (const QString &line : expected) {
        // The search resumes at the line just found, not after it, so the expected rows of one
        // case must differ from each other to prove their order.
        at = lines.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line));
    }
    const int network = lines.indexOf(QStringLiteral("** Сеть **"));
    const int ofd = lines.indexOf(QStringLiteral("** ОФД **"));
    const int expectedNetwork = expected.indexOf(QStringLiteral("** Сеть **"));
    // Both slices run from one heading to the next, inclusive. For "eth0 a=1,,lo b=2" that is four
    // lines, so an extra blank line for the empty part would fail here, although the ordered
    // search above would pass over it.
    if (expectedNetwork >= 0)
        QCOMPARE(lines.mid(network, ofd - network + 1),
                 expected.mid(expectedNetwork,
                              expected.indexOf(QStringLiteral("** ОФД **")) - expectedNetwork + 1));
    // These three come from the fixed part of statusBody(). 4000000000 is above the signed 32-bit
    // limit of 2147483647, so the number must not be narrowed on its way to the page, and
    // 2021-05-06 must come out day first.
    QVERIFY(lines.contains(QStringLiteral("    Требуется замена ФН: да")));
    QVERIFY(lines.contains(QStringLiteral("    Номер последнего ФД: 4000000000")));
    QVERIFY(
        lines.contains(QStringLiteral("    Дата и время текущего документа: 06/05/2021 07:08:09")));
}

void TestStatusPages::errorAnswers_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("header");
    QTest::newRow("status") << 3 << "kktGetStatusProtocol_PlainTextEdit"
                            << "* Ошибка при получении статуса *";
    QTest::newRow("counters") << 41 << "KKTCountersResultLE"
                              << "* Ошибка при получении счетчиков ККТ *";
}

void TestStatusPages::errorAnswers()
{
    QFETCH(int, code);
    QFETCH(QString, area);
    QFETCH(QString, header);
    auto *out = formWidget<QPlainTextEdit>(*m_window, qPrintable(area));
    out->setPlainText(QStringLiteral("progress..."));
    // The body is empty, so the text shown can come only from the error itself. It must appear
    // once in a box and once in the area, below the progress line and a blank line.
    m_window->slot_kktAnswerReady(answerEnvelope(quint32(code), QByteArray(), 1, kShiftClosed));
    QCOMPARE(m_boxes->texts(), QStringList {"(20 - KKT) Смена закрыта"});
    QCOMPARE(plainLines(out), QStringList({"progress...", "", header, "(20 - KKT) Смена закрыта"}));
}

void TestStatusPages::badBodyLeavesProgressLine_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("body");
    // Cutting at 300 characters leaves elements unclosed, so this is not well-formed XML. The next
    // row is well-formed and has to be refused for its content instead.
    QTest::newRow("status cut short")
        << 3 << "kktGetStatusProtocol_PlainTextEdit" << statusBody("eth0", 0, 0, 0).left(300);
    QTest::newRow("counters with another root")
        << 41 << "KKTCountersResultLE"
        << "<KktCounters><CumulativeTotal>1.00</CumulativeTotal></KktCounters>";
}

void TestStatusPages::badBodyLeavesProgressLine()
{
    QFETCH(int, code);
    QFETCH(QString, area);
    QFETCH(QString, body);
    auto *out = formWidget<QPlainTextEdit>(*m_window, qPrintable(area));
    out->setPlainText(QStringLiteral("progress..."));
    m_window->slot_kktAnswerReady(answerEnvelope(quint32(code), body.toUtf8()));
    QCOMPARE(m_boxes->texts(), QStringList {"Ошибка формата данных"});
    // Unlike an error answer, an unreadable body adds nothing to the area; the box alone reports
    // it.
    QCOMPARE(plainLines(out), QStringList {"progress..."});
}

void TestStatusPages::areaKeptUntilTheAnswer()
{
    // init() has already connected a window to a simulator without the delay. It is closed and the
    // state copied again before the slow one starts. The delay keeps the progress line on screen
    // long enough for the polling check below to see it.
    closeWindow();
    QVERIFY(copyFiscalState());
    // Every status answer comes 0.4 s late (within the tests' answer timeout).
    QVERIFY(connectWindow(
        {"--state", statePath(), "--ofd-delay", "999999999", "--quiet", "--fault", "delay:2:400"}));
    auto *out = formWidget<QPlainTextEdit>(*m_window, "kktGetStatusProtocol_PlainTextEdit");
    out->setPlainText(QStringLiteral("earlier lines"));
    press("kktRequestGetStatusPushButton");
    // Sent first: the area still shows what it showed...
    QVERIFY(m_window->isAnswerAwaited());
    QCOMPARE(plainLines(out), QStringList {"earlier lines"});
    // ...then, the answer being late, the progress line alone...
    QTRY_COMPARE(plainLines(out), QStringList {"POS=>KKT - запрос статуса ..."});
    // ...and the page once it came.
    QTRY_COMPARE_WITH_TIMEOUT(plainLines(out), kStatusPage, 10000);
}

void TestStatusPages::askedAgainShowsWhatAnEmptyAreaShows()
{
    auto *out = formWidget<QPlainTextEdit>(*m_window, "kktGetStatusProtocol_PlainTextEdit");
    run("kktRequestGetStatusPushButton");
    QCOMPARE(plainLines(out), kStatusPage);
    // The shift closed: another document, another shift state.
    press("SCRunB");
    // Wait for the closing report to end and then for the exchange to finish, so that the next
    // status request does not start while an answer is still due.
    QTRY_VERIFY_WITH_TIMEOUT(lines("SCResultTE").contains(QStringLiteral("* Конец *")), 10000);
    QTRY_VERIFY(!m_window->isAnswerAwaited());
    run("kktRequestGetStatusPushButton");
    const QStringList again = plainLines(out);
    QVERIFY(again != kStatusPage);
    // Closing the shift changes values but not the number of lines; the closing report is document
    // 3, following document 2.
    QCOMPARE(again.size(), kStatusPage.size());
    QVERIFY(again.contains(QStringLiteral("    Номер последнего ФД: 3")));
    // Only what differed was replaced: the lines are those of an area that held nothing.
    out->clear();
    // The same status is asked for again into an empty area to get a reference page. Any line left
    // over or misplaced when the earlier page was updated in place would make the two differ.
    run("kktRequestGetStatusPushButton");
    QCOMPARE(again, plainLines(out));
    QCOMPARE(m_boxes->texts(), QStringList());
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStatusPages)
#include "tst_statuspages.moc"
