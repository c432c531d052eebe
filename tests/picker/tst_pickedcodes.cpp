// The list of picked codes without a window: its order, the main code, and what is copied and
// saved from it.

#include "forms/pickedcodes.h"

#include <QTest>

class TestPickedCodes : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepTheMainCodeFirstThenCodeOrder();
    void shouldCopyAndSaveValuesSafely();
    void shouldTellCodesAFormDoesNotTake();
};

namespace {

QString listed(const PickedCodes &codes)
{
    QStringList text;
    for (const PickedCodes::Item &item : codes.items())
        text.append(item.code == codes.mainCode() ? QStringLiteral("*") + item.code : item.code);
    return text.join(QLatin1Char(' '));
}

} // namespace

void TestPickedCodes::shouldKeepTheMainCodeFirstThenCodeOrder()
{
    PickedCodes codes;
    QVERIFY(codes.add(QStringLiteral("62.01"), QStringLiteral("Разработка")));
    QVERIFY(codes.add(QStringLiteral("47.91"), QStringLiteral("Торговля")));
    QVERIFY(codes.add(QStringLiteral("56.10"), QStringLiteral("Рестораны")));
    QVERIFY(!codes.add(QStringLiteral("47.91"), QStringLiteral("Торговля")));
    QCOMPARE(listed(codes), QStringLiteral("47.91 56.10 62.01"));

    codes.setMain(QStringLiteral("62.01"));
    QCOMPARE(listed(codes), QStringLiteral("*62.01 47.91 56.10"));
    codes.setMain(QStringLiteral("99.99")); // not listed: nothing changes
    QCOMPARE(listed(codes), QStringLiteral("*62.01 47.91 56.10"));
    codes.setMain(QStringLiteral("56.10"));
    QCOMPARE(listed(codes), QStringLiteral("*56.10 47.91 62.01"));

    codes.remove(QStringLiteral("56.10"));
    QCOMPARE(listed(codes), QStringLiteral("47.91 62.01"));
    QCOMPARE(codes.mainCode(), QString());
}

void TestPickedCodes::shouldCopyAndSaveValuesSafely()
{
    PickedCodes codes;
    codes.add(QStringLiteral("62.01"), QStringLiteral("Разработка; \"программ\"\tи сайтов"));
    codes.add(QStringLiteral("=1+2"), QStringLiteral("-5\nстрок"));
    codes.setMain(QStringLiteral("62.01"));

    QCOMPARE(codes.clipboardText(), QStringLiteral("62.01\tРазработка; \"программ\" и сайтов\n'=1+2\t'-5 строк"));
    const QByteArray csv = codes.csv();
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(csv.mid(3)),
             QStringLiteral("Код;Наименование;Основной\r\n"
                            "62.01;\"Разработка; \"\"программ\"\" и сайтов\";да\r\n"
                            "'=1+2;'-5 строк;\r\n"));
}

void TestPickedCodes::shouldTellCodesAFormDoesNotTake()
{
    PickedCodes codes;
    codes.add(QStringLiteral("45.2"), QStringLiteral("Обслуживание"));
    codes.add(QStringLiteral("45.20"), QStringLiteral("Обслуживание"));
    codes.add(QStringLiteral("G"), QStringLiteral("Торговля"));
    QCOMPARE(codes.shortCodes(), QStringList({ QStringLiteral("45.2"), QStringLiteral("G") }));
}

QTEST_GUILESS_MAIN(TestPickedCodes)
#include "tst_pickedcodes.moc"
