// The EEPROM grid: moving through the words, typing a value and writing it with Enter, refused
// entries, and the word that stays current while the view is closed.

#include <QLineEdit>
#include <QTableWidget>

#include "EEPROMDataView.h"
#include "GuiTesting.h"
#include "OrvelApp.h"

using namespace orvel;
using orvel::testing::ModalDriver;

namespace {

// A link whose every command fails, as with the cable pulled.
class DeadLink final : public UnitLink {
public:
    // Answers at once with a timeout and leaves the reply packet untouched, so a write through
    // this link fails without the virtual clock having to move.
    uint32_t SendCommand(CLinkPacket&, CLinkPacket&, uint32_t) override { return LINK_TIMEOUT; }
    bool WaitTicks(uint32_t) override { return true; }
};

// An offline application on Model 05 with its EEPROM document.
struct OfflineUnit {
    // The offline flag and the alpha code are set before SetUpOfflineSystem(), and the EEPROM
    // document is made last, on the system set up by then.
    explicit OfflineUnit(ScriptedMessages& messages) {
        COrvelApp::Environment environment;
        environment.clock = &clock;
        environment.messages = &messages;
        app = std::make_unique<COrvelApp>(environment);
        app->m_bOffline = true;
        app->m_strAlphaCode = "MBQ";
        app->SetUpOfflineSystem();
        app->CreateEEPROMDoc();
    }
    // Points at word 0 of the document's image, so a test can seed or check a word by index
    // without going through the view under test.
    uint16_t* Image() { return app->m_pEEPROMDoc->m_pEEPROM->GetWordPtr(0, false); }
    // Declared before app because members are destroyed in reverse order: the application holds
    // this clock's address and must go first.
    VirtualClock clock;
    std::unique_ptr<COrvelApp> app;
};

// QApplication::focusWidget() gives null while no window of the program is active, so the tests
// that check focus or send keys call this first.
void Show(QWidget& view) {
    view.resize(640, 480);
    view.show();
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
}

}  // namespace

class GridViewTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // Qt Test runs this before every test function and data row. The recorder is shared by all of
    // them, so what an earlier one left is taken out before messages are compared.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void readHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("5B") << "5B" << 0x5B;
        QTest::newRow("lower case") << "1a" << 0x1A;
        QTest::newRow("four digits") << "FFFF" << 0xFFFF;
        // The G keeps its digit position but adds nothing: 1 * 256 + 0 * 16 + 2 = 0x102.
        QTest::newRow("other characters count 0") << "1G2" << 0x102;
        QTest::newRow("empty") << "" << 0;
    }
    void readHex() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(CEEPROMDataView::ReadHex(text), value);
    }

    void enterWritesTheTypedWord_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("word");
        QTest::newRow("1a") << "1a"
                            << "001A" << 0x001A;
        // An empty box is not refused: it reads as 0, so Enter replaces 0x1234 with 0000.
        QTest::newRow("empty") << ""
                               << "0000" << 0;
        QTest::newRow("four digits") << "BEEF"
                                     << "BEEF" << 0xBEEF;
    }
    void enterWritesTheTypedWord() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, word);
        OfflineUnit unit(messages);
        // Seeded before the view loads its cells, with a value that differs from every row's
        // result, so a missing write cannot pass.
        unit.Image()[9] = 0x1234;
        CEEPROMDataView view(*unit.app->m_pEEPROMDoc, messages);
        view.OnInitialUpdate();
        Show(view);
        // A row holds eight words: 1 * 8 + 1 = 9, shown in hexadecimal as 09.
        view.Grid()->setCurrentCell(1, 1);  // word 9
        QCOMPARE(view.AddressBox()->text(), QString("09"));
        QCOMPARE(view.ValueBox()->text(), QString("1234"));
        // Enter in the grid only moves to the value box.
        QTest::keyClick(view.Grid(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), view.ValueBox());
        QCOMPARE(unit.Image()[9], uint16_t(0x1234));
        // The box still holds 1234, and typing would add to it. In the empty row this clearing is
        // the whole edit.
        view.ValueBox()->clear();
        QTest::keyClicks(view.ValueBox(), typed);
        QTest::keyClick(view.ValueBox(), Qt::Key_Return);
        QCOMPARE(unit.Image()[9], uint16_t(word));
        QCOMPARE(view.ValueBox()->text(), shown);
        QCOMPARE(view.Grid()->item(1, 1)->text(), shown);
        QCOMPARE(QApplication::focusWidget(), view.Grid());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // ReadHex() alone would turn 12G4 into 0x1204, so the entry has to be refused before it is
    // converted. The image and the cell keep 1234.
    void refusedEntryWritesNothing() {
        OfflineUnit unit(messages);
        unit.Image()[9] = 0x1234;
        CEEPROMDataView view(*unit.app->m_pEEPROMDoc, messages);
        view.OnInitialUpdate();
        Show(view);
        view.Grid()->setCurrentCell(1, 1);
        view.ValueBox()->setFocus();
        // setText() sends no key events, so the G is in the box when Enter arrives even if typing
        // it would be filtered.
        view.ValueBox()->setText("12G4");
        QTest::keyClick(view.ValueBox(), Qt::Key_Return);
        QCOMPARE(unit.Image()[9], uint16_t(0x1234));
        QCOMPARE(view.Grid()->item(1, 1)->text(), QString("1234"));
        QCOMPARE(QApplication::focusWidget(), view.ValueBox());
        // The whole entry stays selected, with the focus still in the box, so the next key typed
        // replaces it.
        QCOMPARE(view.ValueBox()->selectedText(), QString("12G4"));
    }

    void reopensOnTheWordThatWasCurrent() {
        OfflineUnit unit(messages);
        {
            CEEPROMDataView view(*unit.app->m_pEEPROMDoc, messages);
            view.OnInitialUpdate();
            // Word 11 * 8 + 3 = 91, which is the address 5B expected below. The view is destroyed
            // at the end of this block, so the position must outlive it elsewhere.
            view.Grid()->setCurrentCell(11, 3);
        }
        CEEPROMDataView again(*unit.app->m_pEEPROMDoc, messages);
        again.OnInitialUpdate();
        QCOMPARE(again.Grid()->currentRow(), 11);
        QCOMPARE(again.Grid()->currentColumn(), 3);
        QCOMPARE(again.AddressBox()->text(), QString("5B"));
    }

    void leavingACellShowsItsWordFromTheImage() {
        OfflineUnit unit(messages);
        CEEPROMDataView view(*unit.app->m_pEEPROMDoc, messages);
        view.OnInitialUpdate();
        view.Grid()->setCurrentCell(0, 2);
        // Written behind the view's back: the cell for word 2 is stale until the move to the next
        // cell makes the view read the image again.
        unit.Image()[2] = 0x0A0B;  // changed by another screen meanwhile
        view.Grid()->setCurrentCell(0, 3);
        QCOMPARE(view.Grid()->item(0, 2)->text(), QString("0A0B"));
    }

    void failedWriteIsReported() {
        OfflineUnit unit(messages);
        // Declared before the document that uses it, so it is destroyed after it.
        DeadLink dead;
        // Takes the application's services and swaps just the link, so this second document
        // differs from the application's own in how its commands end.
        MemoryServices services = unit.app->Services();
        services.link = &dead;
        CEEPROMDoc doc(*unit.app, services);
        // Drops anything shown while the document was set up, so the comparison at the end sees
        // the failed write alone.
        messages.TakeShown();
        CEEPROMDataView view(doc, messages);
        view.OnInitialUpdate();
        Show(view);
        // 6 * 8 + 2 = 50. The message names the four words around it, 48 to 51, not the single
        // word typed.
        view.Grid()->setCurrentCell(6, 2);  // word 50
        view.ValueBox()->setFocus();
        view.ValueBox()->setText("12");
        QTest::keyClick(view.ValueBox(), Qt::Key_Return);
        // The write and its read-back got no answer: the words are named.
        QCOMPARE(messages.Texts(),
                 std::vector<std::string>{"The control unit was not programmed.\nCheck the cable "
                                          "and try again.\n\nRead back from the unit:\nwords 48 "
                                          "to 51: no answer when read back"});
    }
};

ORVEL_GUI_TEST_MAIN(GridViewTest)
#include "GridViewTest.moc"
