#pragma once
// COrvelUserView: the base of every form screen. It loads the screen's form from the forms
// library, gives group boxes a heavier font, holds the shared on/off pictures (154/155), and
// carries the saving contract with the main frame:
//
//   - m_bSaved is false while the screen has changes that are not in the unit; screens clear
//     it when the user changes a value.
//   - ProgramUnit() writes the screen's values to the unit and returns whether the unit took
//     them: it runs as one programming action of the EEPROM document, whose pages are read back
//     once it is over. Only when the unit took and kept everything is the screen marked saved;
//     otherwise the user is told plainly, with the words that did not read back as written.
//   - Buttons 1573 (program), 1418 (program and close) and 1572 (close) work the same on
//     every screen that has them.
//
// The view lives inside a CChildFrame; closeRequested() asks that frame to close.

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "FormLoader.h"
#include "ScreenContext.h"

namespace orvel {

class CBaseEEPROMClass;

class COrvelUserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultForm = 251;
    static constexpr int kProgramButton = 1573;
    static constexpr int kProgramAndCloseButton = 1418;
    static constexpr int kCloseButton = 1572;
    static constexpr int kOnBitmap = 154;
    static constexpr int kOffBitmap = 155;
    static constexpr const char* kProgramming = "Programming the control unit. Standby...";
    static constexpr const char* kNotProgrammed =
        "The control unit was not programmed.\nCheck the cable and try again.";
    static constexpr const char* kReadBack = "Read back from the unit:";

    COrvelUserView(const ScreenContext& context, int formId = kDefaultForm,
                   QWidget* parent = nullptr);

    // Called once by the frame after construction; screens call the base first.
    virtual void OnInitialUpdate();
    // Writes the screen's values into the image and the unit. False: the unit was not
    // programmed (a write or the commit failed). The base has nothing to write.
    virtual bool ProgramUnit() { return true; }
    // Fills the controls from the image.
    virtual void LoadFromImage() {}
    // The program is closing while this screen is open (the monitor screen then does not
    // re-read the image).
    virtual void OnApplicationClosing() {}

    // ProgramUnit as a busy exchange (the wait cursor, a dialog when it lasts) and a programming
    // action of the EEPROM document, then m_bSaved when it succeeded and read back right, else
    // the "not programmed" message. Returns whether it succeeded. The buttons and the frame's
    // save prompt use it.
    bool ProgramAndMarkSaved();
    // The "not programmed" message; with a document, followed by the words that did not read
    // back as written (taken from it).
    static void ShowNotProgrammed(MessageBoxSeam& messages, CEEPROMDoc* doc = nullptr);
    // The same for dialogs that work on one memory object (its check is taken).
    static void ShowNotProgrammed(MessageBoxSeam& messages, CBaseEEPROMClass* memory);

    // Asks for a new valet code with the ID-code dialog; a confirmed, accepted code goes into
    // m_sValetCode (padded to four characters with blanks on the left) and clears m_bSaved.
    void EnterValetCode();
    // Shows "Communication LOST" (Retry / Exit) unless it is open already; Exit ends the
    // program through the main frame.
    void OnCommunicationLost();

    bool IsSaved() const { return m_bSaved; }
    int FormId() const { return m_nFormId; }
    QWidget* Form() const { return m_pForm; }
    const ScreenContext& Context() const { return m_context; }
    COrvelApp* App() const { return m_context.app; }
    CSerialDataDoc* LinkDoc() const { return m_context.linkDoc; }
    CEEPROMDoc* EEPROMDoc() const { return m_context.eepromDoc; }
    ShellFrame* Frame() const { return m_context.frame; }
    MessageBoxSeam& Boxes() const { return m_context.Boxes(); }

    template <class T>
    T* Control(int id) const {
        return FindControl<T>(m_pForm, id);
    }

    const QPixmap& OnBitmap() const { return m_bmOn; }
    const QPixmap& OffBitmap() const { return m_bmOff; }
    const QFont& GroupBoxFont() const { return m_groupFont; }

    QString m_sValetCode;
    bool m_bSaved = false;

signals:
    // The view wants its frame closed (buttons 1418 and 1572).
    void closeRequested();

protected:
    virtual void OnProgramButton();
    virtual void OnProgramAndCloseButton();
    virtual void OnCloseButton();

    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyGroupBoxFont();
    ScreenContext m_context;
    int m_nFormId;
    QWidget* m_pForm = nullptr;
    QFont m_groupFont;
    bool m_bFontReady = false;
    bool m_bPromptOpen = false;
    QPixmap m_bmOn;
    QPixmap m_bmOff;
};

}  // namespace orvel
