#pragma once
// CSystemInfoDlg: "System Information" — the unit's serial number, hardware and software
// versions and the build time of the program. A serial number without the valid shape can be
// corrected here ("Edit S/N", then Enter); the correction is written to the unit.

#include "FormDialog.h"
#include "MessageBox.h"

class QLineEdit;

namespace orvel {

class COrvelApp;

class CSystemInfoDlg : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 379;
    static constexpr int kBuildTime = 2129;
    static constexpr int kBuildDate = 2130;
    static constexpr int kSerial = 2114;
    static constexpr int kHardware = 2116;
    static constexpr int kSoftware = 2115;
    static constexpr int kEditSerial = 2;

    // The software-version text for an ECU type and the two version bytes.
    static QString SoftwareVersion(int ecuType, uint8_t type1, uint8_t type2);
    // The serial number in words 8..13 of the image, up to the first zero byte.
    static QString SerialFromImage(const uint16_t* image);

    CSystemInfoDlg(COrvelApp& app, MessageBoxSeam& messages, QWidget* parent = nullptr);

    // Reads the versions from the unit, fills and shows the dialog.
    static void Run(COrvelApp& app, MessageBoxSeam& messages, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEditSerial();
    void OnEnterReleased();

    COrvelApp& m_app;
    MessageBoxSeam& m_messages;
    QLineEdit* m_pSerial = nullptr;
    bool m_bInvalidShown = false;
};

}  // namespace orvel
