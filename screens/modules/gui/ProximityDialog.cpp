/*
 * Shows two sensor levels with step buttons and follows the state of two zones by polling. Button
 * clicks and the timer go to m_logic, and Show then copies its state to both columns. The
 * constructor sets m_bReady once all controls are found, and exec and reject use the logic and
 * timer only when it is set.
 */
#include "ProximityDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace orvel {

CProximityDialog::CProximityDialog(CBaseEEPROMClass* eeprom, UnitLink* link, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_logic(eeprom, link) {
    if (Form() == nullptr)
        return;
    struct Ids {
        ProximityZone zone;
        int decrease, increase, bar, level, picture;
    };
    const Ids columns[] = {
        {ProximityZone::Warning, 1809, 1810, 1813, 1807, 1815},
        {ProximityZone::Alarm, 1811, 1812, 1814, 1808, 1816},
    };
    bool complete = true;
    for (const Ids& ids : columns) {
        Column& column = ColumnOf(ids.zone);
        column.decrease = Control<QPushButton>(ids.decrease);
        column.increase = Control<QPushButton>(ids.increase);
        column.bar = Control<QProgressBar>(ids.bar);
        column.level = Control<QLabel>(ids.level);
        column.zone = Control<QLabel>(ids.picture);
        if (!column.decrease || !column.increase || !column.bar || !column.level ||
            !column.zone) {
            complete = false;
            continue;
        }
        column.bar->setRange(0, CProximityLogic::kLevelHigh);
        // Copied so that the lambdas can hold the zone by value; ids refers to a local array that
        // is gone when a button is clicked.
        const ProximityZone zone = ids.zone;
        connect(column.decrease, &QPushButton::clicked, this, [this, zone] {
            m_logic.Step(zone, false);
            Show();
        });
        connect(column.increase, &QPushButton::clicked, this, [this, zone] {
            m_logic.Step(zone, true);
            Show();
        });
    }
    m_pZoneText = Control<QLabel>(2126);
    auto* done = Control<QPushButton>(1135);
    // Returning here leaves m_bReady false, so exec still opens the dialog but starts no poll.
    if (!complete || !m_pZoneText || !done)
        return;
    connect(done, &QPushButton::clicked, this, &CProximityDialog::reject);
    m_triggered = LoadBitmap(CProximityLogic::kTriggeredBitmap);
    m_quiet = LoadBitmap(CProximityLogic::kQuietBitmap);
    m_timer.setInterval(static_cast<int>(CProximityLogic::kPollMs));
    connect(&m_timer, &QTimer::timeout, this, &CProximityDialog::OnTick);
    m_bReady = true;
}

// The logic is opened before Show reads its levels, and the timer starts last so that no poll
// precedes the opening. Clearing m_bLeft lets the same object be run again.
int CProximityDialog::exec() {
    m_bLeft = false;
    if (m_bReady) {
        m_logic.Open();
        Show();
        m_timer.start();
    }
    return CFormDialog::exec();
}

void CProximityDialog::reject() {
    // Exit must run once for each exec even if closing is asked for twice. The poll stops first,
    // so no tick follows Exit.
    if (!m_bLeft) {
        m_bLeft = true;
        m_timer.stop();
        if (m_bReady)
            m_logic.Exit();
    }
    done(kIdCancel);
}

void CProximityDialog::OnTick() {
    // Poll reports whether a redraw is needed, which spares the widgets an update on every tick.
    if (m_logic.Poll())
        Show();
}

void CProximityDialog::Show() {
    for (ProximityZone zone : {ProximityZone::Warning, ProximityZone::Alarm}) {
        Column& column = ColumnOf(zone);
        column.decrease->setEnabled(m_logic.CanDecrease(zone));
        column.increase->setEnabled(m_logic.CanIncrease(zone));
        column.bar->setValue(m_logic.Level(zone));
        column.level->setText(QString::fromStdString(m_logic.LevelText(zone)));
        // Any bitmap other than the triggered one is shown as quiet.
        const bool triggered =
            m_logic.ZoneBitmap(zone) == CProximityLogic::kTriggeredBitmap;
        column.zone->setPixmap(triggered ? m_triggered : m_quiet);
        column.zone->setProperty("triggered", triggered);
    }
    m_pZoneText->setText(QString::fromStdString(m_logic.m_strZone));
}

}  // namespace orvel
