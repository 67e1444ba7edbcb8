// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/strictbase64.h"

#include <QRandomGenerator>
#include <QTest>

class TestStrictBase64 : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void roundTrip_data();
    void roundTrip();
};

void TestStrictBase64::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray("") << true << QByteArray("");
    QTest::newRow("two pads") << QByteArray("Zg==") << true << QByteArray("f");
    QTest::newRow("one pad") << QByteArray("Zm8=") << true << QByteArray("fo");
    QTest::newRow("no pad") << QByteArray("Zm9v") << true << QByteArray("foo");
    QTest::newRow("several quads") << QByteArray("Zm9vYmFyYmF6") << true << QByteArray("foobarbaz");
    QTest::newRow("plus and slash") << QByteArray("+/+/") << true << QByteArray::fromHex("fbffbf");
    QTest::newRow("all bits") << QByteArray("////") << true << QByteArray::fromHex("ffffff");

    QTest::newRow("missing padding") << QByteArray("Zg") << false << QByteArray();
    QTest::newRow("short padding") << QByteArray("Zg=") << false << QByteArray();
    QTest::newRow("three pads") << QByteArray("Z===") << false << QByteArray();
    QTest::newRow("padding only") << QByteArray("====") << false << QByteArray();
    QTest::newRow("extra pad after full quad") << QByteArray("Zm9v=") << false << QByteArray();
    QTest::newRow("padding in the middle") << QByteArray("Zg==Zm9v") << false << QByteArray();
    QTest::newRow("pad before data") << QByteArray("Zm=v") << false << QByteArray();
    QTest::newRow("leading blank") << QByteArray(" Zm9v") << false << QByteArray();
    QTest::newRow("trailing line break") << QByteArray("Zm9v\n") << false << QByteArray();
    QTest::newRow("CRLF between quads") << QByteArray("Zm9v\r\nYmFy") << false << QByteArray();
    QTest::newRow("tab") << QByteArray("Zm9\t") << false << QByteArray();
    QTest::newRow("URL-safe minus") << QByteArray("-_-_") << false << QByteArray();
    QTest::newRow("NUL") << QByteArray("Zm9\0", 4) << false << QByteArray();
    QTest::newRow("non-ASCII") << QByteArray("Zm9\xc3") << false << QByteArray();
    QTest::newRow("bad character in last quad") << QByteArray("Zm9vYm*=") << false << QByteArray();
    // Each of these has bits set that no byte holds; Zg== and Zm8= are the canonical forms.
    QTest::newRow("non-zero bits before two pads") << QByteArray("AB==") << false << QByteArray();
    QTest::newRow("non-zero bits before two pads, QR")
        << QByteArray("QR==") << false << QByteArray();
    QTest::newRow("lowest bit before two pads") << QByteArray("Zh==") << false << QByteArray();
    QTest::newRow("non-zero bits before one pad") << QByteArray("Zm9=") << false << QByteArray();
    QTest::newRow("non-zero bits after whole quads")
        << QByteArray("Zm9vZm9=") << false << QByteArray();
}

void TestStrictBase64::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);

    const auto decoded = StrictBase64::decode(std::string_view(text.constData(), text.size()));
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, bytes);
}

void TestStrictBase64::roundTrip_data()
{
    QTest::addColumn<int>("size");
    for (int size : {1, 2, 3, 4, 5, 1000, 1 << 20})
        QTest::addRow("%d bytes", size) << size;
}

void TestStrictBase64::roundTrip()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray text = bytes.toBase64();
    const auto decoded = StrictBase64::decode(std::string_view(text.constData(), text.size()));
    QVERIFY(decoded);
    QCOMPARE(*decoded, bytes);
}

QTEST_APPLESS_MAIN(TestStrictBase64)
#include "tst_strictbase64.moc"
