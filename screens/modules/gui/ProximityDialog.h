#pragma once
// CProximityDialog: the modal dialog "Proximity Sensor Programming" (template 152) of the Varro
// control units, in which the user raises or lowers the unit's two proximity-sensor levels
// step by step and watches the two zones trigger (a status poll every 200 ms). Every way out
// of the dialog sends the unit its light-sensor threshold command again. The logic lives in
// CProximityLogic.

#include <QPixmap>
#include <QTimer>

#include "FormDialog.h"
#include "Proximity.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvel {

class CProximityDialog : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 152;
    static constexpr int kTimerId = 20;

    CProximityDialog(CBaseEEPROMClass* eeprom, UnitLink* link, QWidget* parent = nullptr);

    CProximityLogic& Logic() { return m_logic; }
    // Reads the levels and starts the zone poll, then runs the dialog.
    int exec() override;
    // "DONE", Escape and the close box.
    void reject() override;
    void accept() override { reject(); }

private:
    struct Column {
        QPushButton* decrease = nullptr;
        QPushButton* increase = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* level = nullptr;
        QLabel* zone = nullptr;
    };
    void Show();
    void OnTick();
    Column& ColumnOf(ProximityZone zone) {
        return zone == ProximityZone::Warning ? m_warning : m_alarm;
    }

    CProximityLogic m_logic;
    Column m_warning;
    Column m_alarm;
    QLabel* m_pZoneText = nullptr;
    QTimer m_timer;
    QPixmap m_triggered;
    QPixmap m_quiet;
    bool m_bReady = false;
    bool m_bLeft = false;
};

}  // namespace orvel
