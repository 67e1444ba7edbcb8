// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/geminiprovider.h"
#include "providers/grokprovider.h"
#include "providers/modelidrule.h"
#include "providers/modelsuccessors.h"
#include "providers/openaiprovider.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestModelIds : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void knownIdsPassTheRule();
};

void TestModelIds::rule_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("problem"); // empty: taken

    QTest::newRow("Gemini id") << u"gemini-3.1-flash-image"_s << QString();
    QTest::newRow("xAI id") << u"grok-imagine-image-2.0"_s << QString();
    QTest::newRow("OpenAI snapshot") << u"gpt-image-1.5-2025-12-16"_s << QString();
    QTest::newRow("fine-tuned, with colons") << u"ft:gpt-image-1:acme::abc123"_s << QString();
    QTest::newRow("version after @") << u"imagen@001"_s << QString();
    QTest::newRow("underscore") << u"model_2"_s << QString();
    QTest::newRow("longest") << QString(ModelIdRule::maxLength, u'a') << QString();

    QTest::newRow("empty") << QString() << u"Type a model id."_s;
    QTest::newRow("too long") << QString(ModelIdRule::maxLength + 1, u'a')
                              << u"A model id has at most 128 characters."_s;
    const QString only = u" Use letters, digits and . - _ : @ only."_s;
    QTest::newRow("slash") << u"models/gemini"_s << u"A model id cannot hold “/”."_s + only;
    QTest::newRow("path up") << u"../../upload"_s << u"A model id cannot hold “/”."_s + only;
    QTest::newRow("question mark") << u"gemini?key=x"_s << u"A model id cannot hold “?”."_s + only;
    QTest::newRow("space") << u"gemini 3"_s << u"A model id cannot hold a space."_s + only;
    QTest::newRow("trailing space")
        << u"gemini-3 "_s << u"A model id cannot hold a space."_s + only;
    QTest::newRow("line break") << u"gemini\n3"_s
                                << u"A model id cannot hold a line break or tab."_s + only;
    QTest::newRow("control character")
        << u"gemini\x01"_s << u"A model id cannot hold a control character."_s + only;
    QTest::newRow("delete") << u"gemini\x7f"_s
                            << u"A model id cannot hold a control character."_s + only;
    QTest::newRow("hash") << u"gemini#3"_s << u"A model id cannot hold “#”."_s + only;
    QTest::newRow("percent") << u"gemini%2F3"_s << u"A model id cannot hold “%”."_s + only;
    QTest::newRow("letter beyond ASCII") << u"gémini"_s << u"A model id cannot hold “é”."_s + only;
    QTest::newRow("emoji") << u"gemini\U0001F600"_s
                           << u"A model id cannot hold a character beyond ASCII."_s + only;
    QTest::newRow("starts with a dot")
        << u".hidden"_s << u"A model id starts with a letter or a digit."_s;
    QTest::newRow("starts with a dash")
        << u"-x"_s << u"A model id starts with a letter or a digit."_s;
}

void TestModelIds::rule()
{
    QFETCH(QString, id);
    QFETCH(QString, problem);
    QCOMPARE(ModelIdRule::problem(id), problem);
    QCOMPARE(ModelIdRule::isValid(id), problem.isEmpty());
}

// What the catalogue lists, what the table offers and what it names as successors can all be
// chosen the way a typed id is.
void TestModelIds::knownIdsPassTheRule()
{
    const GeminiProvider gemini(nullptr);
    const GrokProvider grok(nullptr);
    const OpenAIProvider openai(nullptr);
    for (const ImageProvider *provider :
         {static_cast<const ImageProvider *>(&gemini), static_cast<const ImageProvider *>(&grok),
          static_cast<const ImageProvider *>(&openai)}) {
        const QStringList suggestions = ModelSuccessors::suggestions(provider->id());
        QVERIFY(!suggestions.isEmpty());
        for (const QString &id : suggestions)
            QVERIFY2(ModelIdRule::isValid(id), qPrintable(id));
        for (const ModelOption &option : provider->models()) {
            QVERIFY2(ModelIdRule::isValid(option.id), qPrintable(option.id));
            if (const auto next = ModelSuccessors::successor(provider->id(), option.id)) {
                QVERIFY2(ModelIdRule::isValid(*next), qPrintable(*next));
                // A successor is no model that is itself retired.
                QVERIFY(!ModelSuccessors::successor(provider->id(), *next));
            }
        }
    }
    QCOMPARE(ModelSuccessors::successor(u"gemini"_s, u"gemini-2.5-flash-image"_s),
             u"gemini-3.1-flash-image"_s);
    QCOMPARE(ModelSuccessors::successor(u"gemini"_s, u"gemini-3-pro-image-preview"_s),
             u"gemini-3-pro-image"_s);
    QCOMPARE(ModelSuccessors::successor(u"grok"_s, u"grok-imagine-image"_s), std::nullopt);
    // Per service: the same id elsewhere is not taken for it.
    QCOMPARE(ModelSuccessors::successor(u"openai"_s, u"gemini-2.5-flash-image"_s), std::nullopt);
}

QTEST_GUILESS_MAIN(TestModelIds)
#include "tst_modelids.moc"
