// Field kinds and exact decimals, and the statements a declaration gives.

#include "platform/data/Decimal.h"
#include "platform/data/Field.h"
#include "platform/data/Record.h"
#include "platform/data/StoredLayout.h"

#include <QtTest>
#include <sqlite3.h>

using namespace platform;

namespace {

// The builder below adds DATA second, but binary columns are numbered after the others, so the
// indexes are ID 0, CODE 1, NOTE 2, AMOUNT 3, ORDER 4 and DATA 5. The tests below address columns
// by these numbers, so a new field shifts them.
struct Sample final : RecordOf<Sample> {
    IntegerField ID;
    Text<5> CODE;
    LongText<8> NOTE;
    DecimalField AMOUNT;
    BlobField DATA;
    Text<10> ORDER; // an SQL keyword as a name
    // The layout is a function-local static, built on the first call and shared by all instances.
    // That is why a pointer to it taken from a temporary record stays good.
    const RecordLayout& layout() const override {
        static const RecordLayout l = RecordLayout::Builder<Sample>()
                                          .add<&Sample::ID>("ID")
                                          .add<&Sample::DATA>("DATA")
                                          .add<&Sample::CODE>("CODE")
                                          .add<&Sample::NOTE>("NOTE")
                                          .add<&Sample::AMOUNT>("AMOUNT")
                                          .add<&Sample::ORDER>("ORDER")
                                          .build();
        return l;
    }
};

// Forty characters leave room to place blanks and two-byte letters across the eighth and the
// thirty-second byte of a stored text.
struct Wide final : RecordOf<Wide> {
    Text<40> TEXT;
    const RecordLayout& layout() const override {
        static const RecordLayout l = RecordLayout::Builder<Wide>().add<&Wide::TEXT>("TEXT").build();
        return l;
    }
};

} // namespace

class ValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where valid is false, the last two columns are placeholders that decimalParse() does not
    // compare.
    void decimalParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "12" << true << qint64(1200) << "12.00";
        QTest::newRow("one place") << "1234.5" << true << qint64(123450) << "1234.50";
        QTest::newRow("negative below one") << "-0.07" << true << qint64(-7) << "-0.07";
        QTest::newRow("negative") << "-1234.5" << true << qint64(-123450) << "-1234.50";
        QTest::newRow("zero") << "0" << true << qint64(0) << "0.00";
        QTest::newRow("separators") << "1,234,567.89" << true << qint64(123456789) << "1234567.89";
        // 0.125 is 12.5 hundredths, and the half goes up to 13.
        QTest::newRow("third place rounds") << "0.125" << true << qint64(13) << "0.13";
        QTest::newRow("leading point") << ".5" << true << qint64(50) << "0.50";
        QTest::newRow("largest") << "999999999.99" << true << qint64(99999999999) << "999999999.99";
        // A number beyond the range still parses; it is held at the limit instead of being
        // refused, unlike the malformed texts below.
        QTest::newRow("too large stops at the largest")
            << "12345678901234" << true << qint64(99999999999) << "999999999.99";
        QTest::newRow("letters") << "12a" << false << qint64(0) << "";
        QTest::newRow("empty") << "" << false << qint64(0) << "";
        QTest::newRow("two points") << "1.2.3" << false << qint64(0) << "";
    }
    void decimalParse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, hundredths);
        QFETCH(QString, shown);
        const std::optional<Decimal> d = Decimal::parse(text);
        QCOMPARE(d.has_value(), valid);
        if (valid) {
            QCOMPARE(d->hundredths(), hundredths);
            QCOMPARE(d->toString(), shown);
            // The string starts with a character of its own, so the check fails if appendTo()
            // replaces the content instead of adding to it.
            std::string appended = "x";
            d->appendTo(appended);
            QCOMPARE(QString::fromStdString(appended), u'x' + shown);
        }
    }

    void decimalIsExact() {
        // Sums of hundredths never drift, unlike binary floating point.
        Decimal sum;
        // A thousand times 10 hundredths is 10000 hundredths, exactly 100.00. The same sum of
        // binary 0.1 would end slightly off.
        for (int i = 0; i < 1000; ++i)
            sum = sum + Decimal::fromHundredths(10);
        QCOMPARE(sum, Decimal::fromInt(100));
        // In binary, 0.1 + 0.2 comes out slightly above 0.3; rounding to whole hundredths removes
        // the excess and gives 30.
        QCOMPARE(Decimal::fromDouble(0.1 + 0.2).hundredths(), qint64(30));
        // The double nearest to -2.675 lies a little closer to zero than the written number, yet
        // the result must be that of the decimal as written: half a hundredth rounds away from
        // zero, to -268.
        QCOMPARE(Decimal::fromDouble(-2.675).hundredths(), qint64(-268));
        QCOMPARE(Decimal::fromDouble(1e300).hundredths(), Decimal::MaxHundredths);
    }

    // CODE is five characters wide. The held column is the text without trailing blanks, the
    // padded column the same text filled up to five.
    void textFields_data() {
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("padded");
        QTest::newRow("short") << "ab"
                               << "ab"
                               << "ab   ";
        QTest::newRow("trailing blanks do not count") << "ab  "
                                                      << "ab"
                                                      << "ab   ";
        QTest::newRow("leading blanks do") << "  ab"
                                           << "  ab"
                                           << "  ab ";
        QTest::newRow("cut at the width") << "abcdefgh"
                                          << "abcde"
                                          << "abcde";
        QTest::newRow("characters, not bytes") << "ñandú"
                                               << "ñandú"
                                               << "ñandú";
        // Each emoji takes two UTF-16 units, so the five characters kept are seven units long.
        // Cutting by units would keep fewer characters and could split a pair.
        QTest::newRow("a pair of surrogates is one character") << "a😀b😀cd"
                                                               << "a😀b😀c"
                                                               << "a😀b😀c";
        QTest::newRow("empty") << ""
                               << ""
                               << "     ";
    }
    void textFields() {
        QFETCH(QString, assigned);
        QFETCH(QString, held);
        QFETCH(QString, padded);
        Sample s;
        s.CODE = assigned;
        QCOMPARE(s.CODE.str(), held);
        QCOMPARE(s.CODE.padded(), padded);
        // The value bound for SQL is the padded form, so rows written from here match the fixed
        // width of a CHAR column.
        QCOMPARE(s.CODE.sqlValue().toString(), padded);
        // Comparison ignores trailing blanks, even when they run past the width of the field.
        QVERIFY(s.CODE == held + QStringLiteral("   "));
        QCOMPARE(s.CODE.isEmpty(), held.isEmpty());
    }

    // Texts as the database holds them (padded to the width, or as another program wrote them) read
    // into one field, one after another, while what was read before is still held elsewhere.
    void textsReadAsStored() {
        const QByteArray blanks(64, ' ');
        struct Case {
            const char* name;
            QByteArray stored;
            QString held;
        };
        const QString a31(31, u'a'), a39(39, u'a'), a40(40, u'a');
        // Lengths are chosen in bytes: with an accent, 40 characters take 41 bytes, so the width
        // has to be counted after decoding. An accent starting at byte 8 or 32 has its second byte
        // in the next group. Some literals are split before a "b" because the hex escape would
        // otherwise take it as another digit.
        const QVector<Case> cases = {
            {"padded to the width", "Colt" + blanks.left(36), "Colt"},
            {"blanks inside stay", "a  b" + blanks.left(36), "a  b"},
            {"one character and a long padding", "x" + blanks.left(39), "x"},
            {"a character after 31 blanks", "a" + blanks.left(31) + "b" + blanks.left(7),
             "a" + QString(31, u' ') + "b"},
            {"the whole width", a40.toLatin1(), a40},
            {"longer than the field", a40.toLatin1() + "bcdef", a40},
            {"accent at the eighth byte", "abcdefg\xc3\xa9" + blanks.left(32), u"abcdefgé"_qs},
            {"accent at the end of 32 bytes", a31.toLatin1() + "\xc3\xb1" + blanks.left(8), a31 + u"ñ"_qs},
            {"longer than the field with an accent",
             a39.toLatin1() + "\xc3\xb1"
                              "b",
             a39 + u"ñ"_qs},
            {"not UTF-8",
             "a\xff"
             "b" +
                 blanks.left(10),
             u"a\ufffdb"_qs},
            {"a tab is not padding", "a\t" + blanks.left(38), "a\t"},
            {"only blanks", blanks.left(40), ""},
            {"empty", "", ""},
        };
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // The statement hands back its own parameter, so any byte sequence can be read as a column
        // without a table.
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr), SQLITE_OK);
        Wide w;
        QVector<QPair<QString, QString>> kept; // what each read gave, with what it must go on being
        for (const Case& c : cases) {
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding doesn't
            // depend on the life of the case's array.
            sqlite3_bind_text(st, 1, c.stored.constData(), int(c.stored.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            // The column has to be read before the reset, which ends the life of SQLite's text
            // buffer. The reset in turn has to come before the next bind, which SQLite refuses on
            // a statement still in the middle of a run.
            w.TEXT.readColumn(st, 0);
            sqlite3_reset(st);
            QVERIFY2(w.TEXT.str() == c.held, c.name);
            kept.append({w.TEXT.str(), c.held});
        }
        // Checked after all the reads: if the field wrote a new text into a buffer shared with an
        // earlier result, the earlier string would have changed by now.
        for (const auto& [was, expected] : kept)
            QCOMPARE(was, expected);
        // A NULL column reads as an empty text.
        sqlite3_bind_null(st, 1);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        w.TEXT.readColumn(st, 0);
        QVERIFY(w.TEXT.isEmpty());
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    void longText() {
        Sample s;
        s.NOTE = QStringLiteral("0123456789");
        QCOMPARE(s.NOTE.str(), QStringLiteral("0123456")); // one character is the terminator
        s.NOTE = QStringLiteral("abc  ");
        QCOMPARE(s.NOTE.sqlValue().toString(), QStringLiteral("abc  ")); // no padding, nothing trimmed
    }

    void genericAccess() {
        Sample a;
        // fieldCount() leaves out the binary column and columnCount() includes it, so loops over a
        // whole record must use the latter.
        QCOMPARE(a.fieldCount(), 5);
        QCOMPARE(a.columnCount(), 6);
        QCOMPARE(a.fieldName(5), QStringLiteral("DATA")); // binary objects after the fields
        // Names are looked up without regard to letter case.
        QCOMPARE(a.indexOf(QStringLiteral("amount")), 3);
        a.ID = 7;
        a.CODE = QStringLiteral("X1");
        a.AMOUNT = Decimal::fromHundredths(250);
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        a.DATA = QByteArray("\0\1\2", 3);
        Sample b = a;
        QVERIFY(b.sameValues(a));
        // Access by index converts the text to the field's own type: "2.51" becomes 251 hundredths
        // in AMOUNT.
        b.field(3).setValue(QStringLiteral("2.51"));
        QVERIFY(!b.sameValues(a));
        QCOMPARE(b.AMOUNT.get(), Decimal::fromHundredths(251));
        std::unique_ptr<Record> copy = a.clone();
        b.assign(*copy);
        QVERIFY(b.sameValues(a));
        b.clear();
        for (int i = 0; i < b.columnCount(); ++i)
            QVERIFY(b.field(i).isEmpty());
        // History copies go field by field.
        b.field(1).assign(a.field(1));
        QCOMPARE(b.CODE.str(), QStringLiteral("X1"));
    }

    void blobRanges() {
        BlobField b;
        // Storing past the end of an empty blob makes it grow, and the gap before offset 2 is
        // filled with zero bytes.
        b.store(2, "abc");
        QCOMPARE(b.bytes(), QByteArray("\0\0abc", 5));
        // The arguments are an offset and a length: three bytes from offset 1. The next check asks
        // for more than is left and gets the one remaining byte.
        QCOMPARE(b.range(1, 3), QByteArray("\0ab", 3));
        QCOMPARE(b.range(4, 100), QByteArray("c"));
        b.resize(2);
        QCOMPARE(b.length(), 2);
    }

    void statements() {
        TableDeclaration d;
        d.label = d.name = QStringLiteral("Sample");
        d.prefix = QStringLiteral("SAM");
        d.layout = &Sample().layout();
        Key pk;
        pk.name = QStringLiteral("SAM:SAM_ID");
        // A key names its column by the index in the layout, so 1 below is CODE and 4 is ORDER.
        pk.field = 0;
        pk.primary = pk.unique = true;
        Key code;
        code.name = QStringLiteral("SAM:SAM_CODE");
        code.field = 1;
        code.unique = true;
        Key order;
        order.name = QStringLiteral("SAM:ORDER");
        order.field = 4;
        d.keys = {pk, code, order};
        // NOTE is declared with 8 but becomes VARCHAR(7), since one character goes to the
        // terminator. ORDER is quoted because it would otherwise be read as a keyword.
        QCOMPARE(sql::createTable(d),
                 QStringLiteral("CREATE TABLE Sample (ID INTEGER,CODE CHAR(5),NOTE VARCHAR(7),AMOUNT "
                                "NUMBER(11,2),\"ORDER\" CHAR(10),DATA BLOB, PRIMARY KEY(ID ))"));
        // The primary key is part of the table statement, so it gets no index here. The colon in a
        // key's name becomes an underscore, and text columns are indexed without regard to letter
        // case.
        QCOMPARE(sql::createIndexes(d),
                 (QStringList{"CREATE UNIQUE INDEX SAM_SAM_CODE ON Sample (CODE COLLATE NOCASE )",
                              "CREATE INDEX SAM_ORDER ON Sample (\"ORDER\" COLLATE NOCASE )"}));
        // The condition is never true, so the statement gives the columns of the table without
        // returning a row.
        QCOMPARE(sql::columnCheck(d), QStringLiteral("SELECT * FROM Sample WHERE 0 = 1"));
        // The column list follows the layout's numbering, with the binary column last, so the
        // parameters can be bound by index.
        QCOMPARE(sql::insertRow(d),
                 QStringLiteral("INSERT INTO Sample (ID, CODE, NOTE, AMOUNT, \"ORDER\", DATA) VALUES "
                                "(?, ?, ?, ?, ?, ?)"));
    }
};

QTEST_GUILESS_MAIN(ValuesTest)
#include "tst_values.moc"
