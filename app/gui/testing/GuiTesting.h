#pragma once
// Support for offscreen GUI tests of the program's windows.
//
//   ORVEL_GUI_TEST_MAIN(MyTest)   a main() that runs offscreen, registers the picture and forms
//                                 libraries of this build and runs the Qt Test class.
//   ModalDriver                   answers modal dialogs (our own dialogs; message boxes go
//                                 through ScriptedMessages instead): each step runs on the next
//                                 modal widget that shows up.
//   ContinueWhenDisarmed, TypeCodes  steps for the start-up's system-state gate and the
//                                 ID-code dialog.

#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

namespace orvel::testing {

// Registers OrvelResLO.rcc and OrvelResHIForms.rcc from the build's program folder.
void RegisterBuildResources();

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalDriver(QObject* parent = nullptr);
    // Adds a step for the next modal widget (one not handled before).
    ModalDriver& Then(Step step);
    // True when every step has run.
    bool Done() const { return m_steps.empty(); }
    int Handled() const { return m_handled; }

private:
    void Poll();
    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    int m_handled = 0;
};

// Clicks the push button with this control number inside a dialog.
void ClickControl(QWidget* root, int id);

// The radio button of a form's radio group with this value, or nullptr.
QRadioButton* RadioOf(QWidget* form, int group, int index);

// Waits (at most timeoutMs) for the system-state gate to show a disarmed unit and presses
// "Continue>>".
ModalDriver::Step ContinueWhenDisarmed(int timeoutMs = 10000);

// Types into the ID-code dialog and presses OK.
ModalDriver::Step TypeCodes(const QString& entry, const QString& confirm);

// A picture of a dialog with a plain caption bar above it: the offscreen platform draws no
// window frames, and a dialog's caption is part of what it says.
QPixmap GrabWithCaption(QWidget* dialog);

// Pictures for the documents (docs/*.png). A program that makes them writes them into the
// folder that $ORVEL_SCREENSHOT_DIR names, and only then; scripts/screenshots.sh runs every
// such program in one go and checks what each made against docs/pictures.txt. One look for
// all of them: the Fusion style with its own palette, the picture font, a caption bar above
// every window, the main window at kPictureWindowSize (the size it opens at), dialogs at their
// own size.
inline const QSize kPictureWindowSize{800, 600};

// The folder for pictures, or empty when none are wanted.
QString PictureFolder();
// Sets the pictures' style, palette and font on the application (the test main does it when
// PictureFolder() is set).
void UsePictureLook();
// The main window (with the screen it shows) at kPictureWindowSize with its caption, saved as
// name.
bool SaveWindowPicture(QWidget* window, const QString& name);
// A dialog or another window at its own size, with its caption, saved as name.
bool SaveDialogPicture(QWidget* dialog, const QString& name);
// A widget as it stands (no caption: a part of a window), saved as name.
bool SavePartPicture(QWidget* widget, const QString& name);

}  // namespace orvel::testing

#define ORVEL_GUI_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen");        \
        QApplication app(argc, argv);                       \
        if (!orvel::testing::PictureFolder().isEmpty())     \
            orvel::testing::UsePictureLook();               \
        orvel::testing::RegisterBuildResources();           \
        TestClass test;                                     \
        return QTest::qExec(&test, argc, argv);             \
    }
