// The link trace view: the frames on its lines, oldest first after it went round, saved as a
// capture file through its context menu and the file dialog, and a save that fails is said.

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "CaptureFile.h"
#include "GuiTesting.h"
#include "HomeViews.h"
#include "LinkPacket.h"
#include "MessageBox.h"

using namespace orvel;
using orvel::testing::ModalDriver;

namespace {

// A status broadcast with state code `state` at timeMs.
CaptureFrame Broadcast(uint64_t timeMs, uint8_t state) {
    // The state code is the sixth byte, and the checksum over these seven bytes is appended as the
    // eighth. The capture time is a thousand times finer than timeMs: 100 ms becomes 100000.
    std::vector<uint8_t> bytes = {0x44, 0xF1, 0xC0, 0x3F, 0x10, state, 0x00};
    bytes.push_back(FrameChecksum(bytes.data(), bytes.size()));
    return MakeCaptureFrame(timeMs * 1000, CaptureDirection::Received, bytes.data(), bytes.size());
}

// A file that cannot be read only logs its reason here; judging the frames that come back is left
// to the caller.
std::vector<CaptureFrame> ReadBack(const QString& path) {
    std::vector<CaptureFrame> frames;
    std::string reason;
    if (!ReadCaptureFile(path.toStdString(), frames, reason))
        qWarning("%s", reason.c_str());
    return frames;
}

}  // namespace

class TraceViewTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

private slots:
    // The script outlives the single test, so messages left from an earlier one are taken out
    // before the exact comparisons below.
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void savesWhatItShowsOldestFirst() {
        QTemporaryDir dir;
        CSerialDataView view;
        const QString empty = dir.filePath("empty.cap");
        // A view without frames still saves successfully, as a file with no frames in it.
        QVERIFY(view.SaveTrace(empty));
        QCOMPARE(ReadBack(empty).size(), size_t(0));
        QCOMPARE(view.Latest(), 0);

        // 105 frames on 100 lines: the first five are gone, the latest is on line 4.
        std::vector<CaptureFrame> all;
        // The times run from 0 to 10400 ms, so no two frames are equal even though the state codes
        // repeat every eleven frames. A wrong order or a lost frame therefore shows in the
        // comparison.
        for (uint64_t i = 0; i < 105; ++i) {
            all.push_back(Broadcast(100 * i, static_cast<uint8_t>(i % 11)));
            view.ShowFrame(all.back());
            if (i == 2)
                QCOMPARE(view.Latest(), 2);
        }
        QCOMPARE(view.Latest(), 4);
        QCOMPARE(view.Cycle(), 1);
        const std::vector<CaptureFrame> shown(all.begin() + 5, all.end());
        QVERIFY(view.ShownFrames() == shown);

        const QString path = dir.filePath("trace.cap");
        QVERIFY(view.SaveTrace(path));
        QVERIFY(ReadBack(path) == shown);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void aFailedSaveIsSaidAndLeavesNoFile() {
        QTemporaryDir dir;
        CSerialDataView view;
        view.ShowFrame(Broadcast(0, 2));
        // The folder "missing" is never created, so opening the file fails whatever the user's
        // rights are.
        const QString path = dir.filePath("missing/trace.cap");
        QVERIFY(!view.SaveTrace(path));
        const std::vector<ScriptedMessages::Shown> shown = messages.TakeShown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, std::string(CSerialDataView::kNotSaved) + "\ncannot write " +
                                    path.toStdString() + ": No such file or directory");
        QCOMPARE(shown[0].icon, MbIcon::Exclamation);
        // Neither a partial file nor the missing folder may be left behind.
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void saveThroughTheContextMenuAndTheFileDialog() {
        QTemporaryDir dir;
        CSerialDataView view;
        view.resize(800, 240);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.ShowFrame(Broadcast(0, 0));
        view.ShowFrame(Broadcast(100, 2));

        // The menu: its one item starts the save.
        QString item;
        QTimer poll;
        // The popup is looked for from a timer started before the context-menu event, so it is
        // found even if the menu runs its own event loop inside sendEvent().
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // Stopped before the item is triggered: the file dialog runs an event loop too, in
                // which the timer could fire again.
                poll.stop();
                item = menu->actions().value(0)->text();
                menu->actions().value(0)->trigger();
                menu->close();
            }
        });
        poll.start(10);
        // The file dialog: a name without the suffix gets ".cap".
        QString caption;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            caption = dialog->windowTitle();
            // The folder is set before the name is typed, so that the bare "bench" is resolved in
            // the temporary folder.
            dialog->setDirectory(dir.path());
            // "fileNameEdit" is the name field of Qt's own file dialog; a native dialog has no
            // such child, and the check below would fail.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name != nullptr);
            QTest::keyClicks(name, "bench");
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QPoint at(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        QTRY_VERIFY(driver.Done());
        QCOMPARE(item, QString("Save Trace &As..."));
        QCOMPARE(caption, QString(CSerialDataView::kSaveCaption));
        // Waited for, since the file may appear only after the dialog has been answered. On
        // failure the folder's contents are printed.
        QTRY_VERIFY2(QFile::exists(dir.filePath("bench.cap")),
                     qPrintable(QDir(dir.path()).entryList().join(",")));
        QVERIFY(ReadBack(dir.filePath("bench.cap")) == view.ShownFrames());
        // Masking leaves just the read bits of group and others, and both must be off in the saved
        // trace.
        QCOMPARE(QFile(dir.filePath("bench.cap")).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }
};

ORVEL_GUI_TEST_MAIN(TraceViewTest)
#include "TraceViewTest.moc"
