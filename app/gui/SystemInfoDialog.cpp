/*
 * Shows the unit's serial number and versions and lets the user replace a serial number that the
 * application does not accept. Run refreshes the versions first, because the constructor copies
 * them into the labels once. After the edit button unlocks the field, the event filter catches
 * Enter there, and its release checks the number, writes it to the unit and closes the dialog if
 * the write succeeds.
 */
#include "SystemInfoDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "OrvelApp.h"
#include "OrvelUserView.h"

namespace orvel {

// Bit 7 of a version byte selects the "EV" marking and the low seven bits are the number. For type
// 1 the bytes 0x85 and 0x03 give " (type1 EV5)  (type2 V3)"; for other types 0x85 gives " (V5EV)"
// and type2 is ignored.
QString CSystemInfoDlg::SoftwareVersion(int ecuType, uint8_t type1, uint8_t type2) {
    auto prefix = [](uint8_t b) { return (b & 0x80) ? QString("EV") : QString("V"); };
    if (ecuType == 1) {
        return QString(" (type1 %1%2)").arg(prefix(type1)).arg(type1 & 0x7F) +
               QString("  (type2 %1%2)").arg(prefix(type2)).arg(type2 & 0x7F);
    }
    return QString(" (V%1").arg(type1 & 0x7F) + ((type1 & 0x80) ? "EV" : "") + ")";
}

// The high byte of a word comes first, so 0x4142 gives "AB". The six words hold at most twelve
// characters, and the image must reach at least to word 13.
QString CSystemInfoDlg::SerialFromImage(const uint16_t* image) {
    QString serial;
    for (int word = 8; word <= 13; ++word) {
        for (int shift : {8, 0}) {
            const char c = static_cast<char>((image[word] >> shift) & 0xFF);
            if (c == 0)
                return serial;
            serial.append(QLatin1Char(c));
        }
    }
    return serial;
}

CSystemInfoDlg::CSystemInfoDlg(COrvelApp& app, MessageBoxSeam& messages, QWidget* parent)
    : CFormDialog(kTemplate, parent), m_app(app), m_messages(messages) {
    m_pSerial = Control<QLineEdit>(kSerial);
    if (m_pSerial)
        m_pSerial->installEventFilter(this);
    if (auto* edit = Control<QPushButton>(kEditSerial)) {
        // Drops the connections the button already has to this dialog, so that a click starts
        // editing and triggers nothing else here.
        edit->disconnect(this);
        connect(edit, &QAbstractButton::clicked, this, &CSystemInfoDlg::OnEditSerial);
        // An auto-default button could otherwise become the one that Enter presses.
        edit->setAutoDefault(false);
    }

    CBaseEEPROMClass* memory = app.m_pEEPROMDoc ? app.m_pEEPROMDoc->m_pEEPROM.get() : nullptr;
    const QString serial = memory ? SerialFromImage(memory->GetWordPtr(0, false)) : QString();
    if (m_pSerial)
        m_pSerial->setText(serial);
    int type = 0;
    app.GetSystemType(type);
    // The low byte is type1 and the high byte type2: 0x0385 splits into 0x85 and 0x03.
    const uint8_t type1 = app.m_nUnitVersion & 0xFF;
    const uint8_t type2 = app.m_nUnitVersion >> 8;
    if (auto* software = Control<QLabel>(kSoftware))
        software->setText(SoftwareVersion(type, type1, type2));
    if (auto* hardware = Control<QLabel>(kHardware))
        hardware->setText(QString::number(type));
    if (auto* edit = Control<QAbstractButton>(kEditSerial)) {
        edit->setVisible(!app.IsValidSerialNumber(serial.toStdString()));
    }
    // The build time is taken from the program file's modification time; without the file the
    // labels keep their form texts.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    if (program.exists()) {
        const QDateTime built = program.lastModified();
        const QLocale english(QLocale::English);
        if (auto* time = Control<QLabel>(kBuildTime))
            time->setText(built.toString("HH:mm:ss"));
        if (auto* date = Control<QLabel>(kBuildDate)) {
            date->setText(english.toString(built, "MMMM dd, yyyy"));
        }
    }
}

void CSystemInfoDlg::Run(COrvelApp& app, MessageBoxSeam& messages, QWidget* parent) {
    app.ReadUnitVersion();  // on failure the versions read last time stay
    CSystemInfoDlg dialog(app, messages, parent);
    dialog.exec();
}

void CSystemInfoDlg::OnEditSerial() {
    if (m_pSerial == nullptr)
        return;
    m_pSerial->setReadOnly(false);
    m_pSerial->setFocus();
    m_pSerial->selectAll();
}

// Enter is swallowed on press and on release while the field is editable, but the action waits for
// the release. Other keys, and Enter in a read-only field, go on to the base class.
bool CSystemInfoDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pSerial && !m_pSerial->isReadOnly() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (event->type() == QEvent::KeyRelease)
                OnEnterReleased();
            return true;  // Enter never reaches the default button while editing
        }
    }
    return CFormDialog::eventFilter(watched, event);
}

void CSystemInfoDlg::OnEnterReleased() {
    if (m_bInvalidShown) {
        m_bInvalidShown = false;  // the release of the key that closed the message
        return;
    }
    const std::string serial = m_pSerial->text().toStdString();
    if (!m_app.IsValidSerialNumber(serial)) {
        // Set before the message opens: if Enter's press closes it, the release arrives at this
        // field and must not start a second check.
        m_bInvalidShown = true;
        m_messages.Show("Invalid serial number", MbIcon::Exclamation);
        return;
    }
    if (!m_app.WriteSerialNumber(serial)) {
        COrvelUserView::ShowNotProgrammed(m_messages, m_app.m_pEEPROMDoc.get());
        return;
    }
    done(kIdOk);
}

}  // namespace orvel
