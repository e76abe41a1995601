/*
 * Connects the remote dialogs' form templates to the cores that hold their logic. Each dialog
 * turns the ScreenContext into a setup for its core, looks up its controls by id, passes clicks
 * and choices to the core and then shows the core's state again. The assignment dialogs share one
 * base class and differ in remote kind and template. The learning dialog is also its core's host:
 * the core calls back to run the poll timer, refresh the fields, set the wait cursor and open an
 * assignment dialog. Initialization runs once, from exec(), before the modal loop.
 */
#include "RemoteDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "SerialDataDoc.h"

namespace orvel {
namespace {

// The custom controls of these templates are known to the loader before the first one loads.
int WithRemoteWidgets(int templateId) {
    // The static's initializer runs on the first call only, however many dialogs are made. The
    // constructor calls this function inside the argument for its base class, which puts the
    // registration ahead of the base's construction.
    static const bool registered = [] {
        FormLoader::RegisterCustomWidget(
            "CVerticalLabel", [](QWidget* parent) { return new CVerticalLabel(parent); });
        return true;
    }();
    (void)registered;
    return templateId;
}

// The application's flag decides when there is an application; otherwise the link document does,
// and having neither counts as offline.
bool IsOffline(const ScreenContext& context) {
    if (context.app != nullptr)
        return context.app->m_bOffline;
    return context.linkDoc == nullptr || context.linkDoc->IsOffline();
}

// Asks the application first and the EEPROM document second, and gives 0 when there is neither.
int SystemType(const ScreenContext& context) {
    int type = 0;
    if (context.app != nullptr)
        context.app->GetSystemType(type);
    else if (context.eepromDoc != nullptr)
        type = context.eepromDoc->GetEcuType();
    return type;
}

// Null without an EEPROM document. The pointer is only borrowed; the document keeps the ownership.
CBaseEEPROMClass* UnitMemory(const ScreenContext& context) {
    return context.eepromDoc ? context.eepromDoc->m_pEEPROM.get() : nullptr;
}

// Gathers what the assignment core needs from the context. The function list, the defaults and the
// message boxes are passed by address, and without an EEPROM document the first two keep their
// initial values in the setup.
RemoteAssignmentSetup AssignmentSetup(const ScreenContext& context, RemoteDialog dialog) {
    RemoteAssignmentSetup setup;
    setup.dialog = dialog;
    if (context.eepromDoc != nullptr) {
        setup.list = &context.eepromDoc->m_channelFunctions;
        setup.defaults = &context.eepromDoc->m_remoteDefaults;
    }
    setup.eeprom = UnitMemory(context);
    setup.systemType = SystemType(context);
    setup.offline = IsOffline(context);
    setup.messages = &context.Boxes();
    if (context.app != nullptr)
        setup.folders = context.app->Folders();
    return setup;
}

void ShowPicture(QWidget* form, int id, int bitmap) {
    if (auto* label = FindControl<QLabel>(form, id))
        label->setPixmap(RemotePicture(bitmap));
}

}  // namespace

QPixmap RemotePicture(int id, int displayWidth) {
    QPixmap picture(QString(":/remotes/%1.png").arg(id));
    // The device pixel ratio sets the shown size without resampling: a picture 208 pixels wide
    // gets ratio 2 for a width of 104 and 1.33 for 156. A displayWidth of 0 or less leaves the
    // ratio alone and avoids the division.
    if (!picture.isNull() && displayWidth > 0)
        picture.setDevicePixelRatio(static_cast<qreal>(picture.width()) / displayWidth);
    return picture;
}

// --- CVerticalLabel ------------------------------------------------------------------------

QSize CVerticalLabel::sizeHint() const {
    const QSize text = fontMetrics().size(0, this->text());
    // Width and height are swapped because the text is turned: text of 60 by 14 asks for a label
    // of 18 by 68, margins included.
    return {text.height() + 4, text.width() + 8};
}

void CVerticalLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Moving the origin to the bottom left corner before turning makes x run up the label and y
    // run to the right. That is why the rectangle below is height() wide and width() high. With
    // the two steps swapped the text would land outside the label.
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
}

// Gives null for RemoteDialog::None, so callers must check the result. The dealer dialog is the
// one kind here that does not derive from CProgramRanoxRemote.
std::unique_ptr<CFormDialog> CreateAssignmentDialog(RemoteDialog dialog,
                                                    const ScreenContext& context) {
    switch (dialog) {
        case RemoteDialog::FiveButton:
            return std::make_unique<CProgramRanoxRemote>(context);
        case RemoteDialog::FourButton:
            return std::make_unique<CProgramOEMRemote>(context);
        case RemoteDialog::ThreeButton:
            return std::make_unique<CProgramLyratRemote>(context);
        case RemoteDialog::Pacera:
            return std::make_unique<CProgramPaceraRemote>(context);
        case RemoteDialog::PaceraDealer:
            return std::make_unique<CProgramPaceraDealerRemote>(context);
        case RemoteDialog::None:
            break;
    }
    return nullptr;
}

// --- Button assignment ---------------------------------------------------------------------

CProgramRanoxRemote::CProgramRanoxRemote(const ScreenContext& context, QWidget* parent)
    : CProgramRanoxRemote(context, RemoteDialog::FiveButton, kTemplateId, parent) {}

CProgramRanoxRemote::CProgramRanoxRemote(const ScreenContext& context, RemoteDialog dialog,
                                         int templateId, QWidget* parent)
    : CFormDialog(WithRemoteWidgets(templateId), parent),
      m_context(context),
      m_core(AssignmentSetup(context, dialog)) {
    // One entry per row, null where the control was not found, so that the index in m_dropDowns
    // stays equal to the row.
    for (int row = 0; row < m_core.RowCount(); ++row)
        m_dropDowns.push_back(FindControl<QComboBox>(Form(), DropDownId(row)));
}

CProgramRanoxRemote::~CProgramRanoxRemote() = default;

// Null both for a row out of range and for a row without a control, so one check covers both.
QComboBox* CProgramRanoxRemote::DropDown(int row) const {
    return row >= 0 && row < static_cast<int>(m_dropDowns.size()) ? m_dropDowns[row] : nullptr;
}

// The bank has to be set before this call, since OnInitDialog opens the core.
int CProgramRanoxRemote::exec() {
    OnInitDialog();
    return CFormDialog::exec();
}

void CProgramRanoxRemote::OnInitDialog() {
    // A second run would add each function to the lists again and connect the buttons twice, so
    // that one click would act twice.
    if (m_bInitialized || Form() == nullptr)
        return;
    m_bInitialized = true;
    for (int row = 0; row < m_core.RowCount(); ++row) {
        ShowPicture(Form(), kRowPictureFirst + row, m_core.Pictures()[static_cast<size_t>(row)]);
        QComboBox* dropDown = DropDown(row);
        if (dropDown == nullptr)
            continue;
        dropDown->setAccessibleName(QString::fromStdString(m_core.Row(row).name));
        dropDown->setToolTip(QString::fromStdString(m_core.Row(row).name));
        // Items are added in list order, so an item's index is the function's position in the
        // core's list. OnRowChosen and ShowRows both pass that index on unchanged.
        for (const CChannelFunction& function : m_core.List())
            dropDown->addItem(QString::fromStdString(function.name));
        // The activated signal comes only from the user's choice, not from setCurrentIndex, so
        // refreshing the rows does not count as choosing.
        connect(dropDown, &QComboBox::activated, this,
                [this, row](int index) { OnRowChosen(row, index); });
    }
    if (auto* reset = FindControl<QPushButton>(Form(), kFactoryResetButton)) {
        connect(reset, &QPushButton::clicked, this, [this] {
            m_core.FactoryReset();
            ShowRows();
        });
    }
    if (auto* user = FindControl<QPushButton>(Form(), kUserResetButton)) {
        connect(user, &QPushButton::clicked, this, [this] {
            m_core.LoadUserDefaults();
            ShowRows();
        });
    }
    if (auto* save = FindControl<QPushButton>(Form(), kSaveDefaultsButton))
        connect(save, &QPushButton::clicked, this, [this] { m_core.SaveUserDefaults(); });

    // Comes after the lists are filled, because setCurrentIndex cannot select an item that is not
    // there yet.
    m_core.Open();
    ShowRows();
    // Nothing to assign on this system (or for this bank): show the remote, change nothing.
    if (!m_core.CanAssign()) {
        for (QComboBox* dropDown : m_dropDowns) {
            if (dropDown)
                dropDown->setEnabled(false);
        }
        for (int id : {kFactoryResetButton, kUserResetButton, kSaveDefaultsButton}) {
            if (auto* button = FindOptionalControl<QPushButton>(Form(), id))
                button->setEnabled(false);
        }
    }
}

void CProgramRanoxRemote::ShowRows() {
    for (int row = 0; row < m_core.RowCount(); ++row) {
        QComboBox* dropDown = DropDown(row);
        if (dropDown == nullptr)
            continue;
        // Stops the drop-down from sending signals while the code, not the user, changes its
        // selection.
        const QSignalBlocker quiet(dropDown);
        dropDown->setCurrentIndex(m_core.Selection(row));
    }
}

void CProgramRanoxRemote::OnRowChosen(int row, int index) {
    m_core.ChooseFunction(row, index);
    // All rows are read back from the core, so the drop-downs show what it holds now and not
    // merely what was clicked.
    ShowRows();
}

// The core has the last word on closing: when its Done() gives false, the base class is not called
// and the dialog stays open.
void CProgramRanoxRemote::done(int result) {
    if (!m_core.Done())
        return;
    CFormDialog::done(result);
}

// --- Dealer remote -------------------------------------------------------------------------

CProgramPaceraDealerRemote::CProgramPaceraDealerRemote(const ScreenContext& context,
                                                       QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_context(context) {
    // The dealer remote borrows the Pacera remote's pictures, placed in controls 1160 and up in
    // row order.
    const RemoteKindTable* pacera = FindKindTable(RemoteDialog::Pacera);
    for (size_t row = 0; row < pacera->pictures.size(); ++row) {
        ShowPicture(Form(), CProgramRanoxRemote::kRowPictureFirst + static_cast<int>(row),
                    pacera->pictures[row]);
    }
}

int CProgramPaceraDealerRemote::exec() {
    // Offline the right side is not evaluated, so nothing is written and the flag counts as
    // written. After a failed write the message comes first and the dialog is shown all the same.
    m_bFlagWritten = IsOffline(m_context) || WriteDealerRemoteFlag(UnitMemory(m_context), true);
    if (!m_bFlagWritten)
        m_context.Boxes().Show(CRemoteLearning::kNotProgrammed, MbIcon::Exclamation);
    return CFormDialog::exec();
}

// --- Remote learning -----------------------------------------------------------------------

CRemoteProgramming::CRemoteProgramming(const ScreenContext& context, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_context(context) {
    // The core gets a link in either case; the offline one stands in when there is no link
    // document or the context is offline. It must exist before the setup below takes its address.
    // m_pLink is declared ahead of m_pCore, so the core is destroyed first and its link outlives
    // it.
    if (context.linkDoc != nullptr && !IsOffline(context))
        m_pLink = std::make_unique<SerialDataDocLink>(*context.linkDoc);
    else
        m_pLink = std::make_unique<OfflineUnitLink>();
    RemoteLearningSetup setup;
    setup.eeprom = UnitMemory(context);
    setup.link = m_pLink.get();
    setup.clock = context.linkDoc ? &context.linkDoc->GetClock() : nullptr;
    setup.messages = &context.Boxes();
    setup.systemType = SystemType(context);
    setup.alphaCode = context.app ? context.app->m_strAlphaCode : std::string();
    setup.offline = IsOffline(context);
    // RemoteLearningHost is a private base, so the conversion is allowed only inside this class.
    // It is done here because make_unique could not do it.
    RemoteLearningHost& host = *this;
    m_pCore = std::make_unique<CRemoteLearning>(setup, host);

    m_timer.setInterval(static_cast<int>(CRemoteLearning::kPollPeriodMs));
    connect(&m_timer, &QTimer::timeout, this, [this] { m_pCore->OnTimer(); });

    m_pCount = FindControl<QLineEdit>(Form(), kCountBox);
    m_pInstruction = FindControl<QLabel>(Form(), kInstruction);
    // The id arrays hold three entries each, so kSlotCount must not exceed 3.
    for (int slot = 0; slot < CRemoteLearning::kSlotCount; ++slot) {
        if (auto* button = FindControl<QPushButton>(Form(), kNewButtons[slot]))
            connect(button, &QPushButton::clicked, this, [this, slot] { m_pCore->OnNew(slot); });
        if (auto* button = FindControl<QPushButton>(Form(), kDemoButtons[slot])) {
            connect(button, &QPushButton::clicked, this,
                    [this, slot] { m_pCore->OnDemoButton(slot); });
        }
    }
    if (auto* erase = FindControl<QPushButton>(Form(), kEraseButton))
        connect(erase, &QPushButton::clicked, this, [this] { m_pCore->OnEraseAll(); });
}

CRemoteProgramming::~CRemoteProgramming() {
    m_timer.stop();
    // The override cursor belongs to the whole application and would remain after the dialog is
    // gone. The call does nothing when no wait cursor is set.
    SetWaitCursor(false);
}

int CRemoteProgramming::exec() {
    OnInitDialog();
    return CFormDialog::exec();
}

void CRemoteProgramming::OnInitDialog() {
    if (m_bInitialized || Form() == nullptr)
        return;
    m_bInitialized = true;
    // Opened here and not in the constructor: ShowFields, which the core may call back, needs
    // m_pCore to be set.
    m_pCore->Open();
}

void CRemoteProgramming::done(int result) {
    // Leaving sends nothing to the unit; the poll ends with the dialog.
    m_timer.stop();
    CFormDialog::done(result);
}

void CRemoteProgramming::StartTimer() {
    m_timer.start();
}

void CRemoteProgramming::StopTimer() {
    m_timer.stop();
}

void CRemoteProgramming::ShowFields() {
    if (m_pInstruction != nullptr) {
        m_pInstruction->setText(QString::fromStdString(m_pCore->Instruction()));
        m_pInstruction->repaint();  // shown before a long step (the upload) begins
    }
    if (m_pCount != nullptr)
        m_pCount->setText(QString::number(m_pCore->Count()));
    for (int slot = 0; slot < CRemoteLearning::kSlotCount; ++slot) {
        const CRemoteLearning::Slot& state = m_pCore->SlotAt(slot);
        if (auto* picture = FindOptionalControl<QLabel>(Form(), kSlotPictures[slot])) {
            picture->setVisible(state.visible);
            // Picture 0 means no new picture; the label keeps the one it had.
            if (state.picture != 0)
                picture->setPixmap(RemotePicture(state.picture, kSlotPictureWidth));
        }
        if (auto* button = FindOptionalControl<QPushButton>(Form(), kNewButtons[slot]))
            button->setVisible(state.visible);
        if (auto* button = FindOptionalControl<QPushButton>(Form(), kDemoButtons[slot])) {
            button->setVisible(state.visible && m_pCore->DemoButtonsShown());
            button->setEnabled(state.demoButtonEnabled);
        }
    }
}

void CRemoteProgramming::SetWaitCursor(bool on) {
    // Qt stacks override cursors, and each one set needs one restore. With this check on, on, off
    // makes one set and one restore.
    if (on == m_bWaitCursor)
        return;
    m_bWaitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CRemoteProgramming::RunAssignmentDialog(RemoteDialog dialog, int bank,
                                             bool openedAfterLearning) {
    std::unique_ptr<CFormDialog> window = CreateAssignmentDialog(dialog, m_context);
    if (!window)
        return;
    // The dealer dialog fails this cast and is shown without a bank. For the others both values
    // must be set before exec(), which opens their core.
    if (auto* assignment = qobject_cast<CProgramRanoxRemote*>(window.get())) {
        assignment->SetBank(bank);
        assignment->SetOpenedAfterLearning(openedAfterLearning);
    }
    window->exec();
}

}  // namespace orvel
