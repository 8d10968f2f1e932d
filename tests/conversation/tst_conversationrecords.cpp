/*
 * Checks the plain values beneath a conversation: the identity of bubbles and prompts, the exact
 * system message, and the conversion between model types and their raw names. The tests share no
 * state and need no window, so a GUI-less application is enough.
 */
#include "conversation/AIModel.h"
#include "conversation/QuestionPrompt.h"
#include "conversation/SystemMessage.h"
#include "shared/ChatBubble.h"

#include <QSet>
#include <QTest>

class TestConversationRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bubblesAreEqualByIdentifierOnly()
    {
        ChatBubble a(QStringLiteral("same"), false);
        ChatBubble b(QStringLiteral("same"), false);
        // Same text and same flag, yet unequal, because each bubble gets its own id. Changing the
        // text below leaves that id alone, so a bubble stays itself while its content changes.
        QVERIFY(!(a == b));
        const QUuid before = a.id();
        a.setText(QStringLiteral("changed"));
        QCOMPARE(a.id(), before);
        QVERIFY(a == a);
        QCOMPARE(qHash(a), qHash(a));
        QVERIFY(!a.idString().isEmpty());
    }

    void promptsGetFreshIdentifiers()
    {
        QuestionPrompt one(QStringLiteral("field"), QStringLiteral("  sent  "));
        QuestionPrompt two(QStringLiteral("field"), QStringLiteral("  sent  "));
        QVERIFY(one.id != two.id);
        // The second argument is kept untrimmed, with both spaces on either side.
        QCOMPARE(one.formattedString, QStringLiteral("  sent  "));
    }

    void systemMessageIsExact()
    {
        const QString &text = systemMessage();
        // QString counts UTF-16 units, so the curly apostrophe counts as one. The length catches
        // edits that the checks of the start, the end and the apostrophe would miss.
        QCOMPARE(text.size(), 259);
        QVERIFY(text.contains(QStringLiteral("user\u2019s prompt")));
        QVERIFY(!text.contains(QStringLiteral("user's")));
        QVERIFY(text.startsWith(QStringLiteral("You are a helpful tutoring assistant. ")));
        QVERIFY(
            text.endsWith(QStringLiteral("Respond with the answer and a detailed explanation.")));
    }

    void modelTypesRoundTrip_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        for (const char *raw :
             {"gpt4o", "openAIo3", "openAIo4", "gpt41", "gpt4oSearch", "grok3Mini", "grok3"})
            QTest::newRow(raw) << QString::fromLatin1(raw) << true;
        // Matching is exact: a hyphen, another case or an empty string gives no type.
        QTest::newRow("hyphen") << "gpt-4o" << false;
        QTest::newRow("case") << "GPT4o" << false;
        QTest::newRow("empty") << "" << false;
    }

    void modelTypesRoundTrip()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        const auto type = modelTypeFromRawValue(raw);
        // An unknown name yields an empty optional, so the type is dereferenced only for known
        // rows.
        QCOMPARE(type.has_value(), known);
        if (known)
            QCOMPARE(rawValue(*type), raw);
    }

    void catalogueHoldsOneSearchModel()
    {
        // Must agree with the seven known names in modelTypesRoundTrip_data(); a new type means
        // changing both.
        QCOMPARE(allModelTypes().size(), 7);
        QCOMPARE(rawValue(allModelTypes().first()), QStringLiteral("gpt4o"));
        QCOMPARE(rawValue(AIModelProvider::openAI), QStringLiteral("openAI"));
        QCOMPARE(rawValue(AIModelProvider::xAI), QStringLiteral("xAI"));
        QCOMPARE(allModelProviders().size(), 2);
        const AIModel &model = configuredModel();
        QCOMPARE(model.name, QStringLiteral("GPT-5.4 Mini Search"));
        QCOMPARE(model.modelID, QStringLiteral("gpt-5.4-mini"));
        // The type and the model id are separate: the type is gpt4oSearch while the id is
        // "gpt-5.4-mini", so neither can be derived from the other.
        QCOMPARE(model.type, ModelType::gpt4oSearch);
        QCOMPARE(model.provider, AIModelProvider::openAI);
        QCOMPARE(configuredModel().id, model.id); // created once
    }
};

QTEST_GUILESS_MAIN(TestConversationRecords)
#include "tst_conversationrecords.moc"
