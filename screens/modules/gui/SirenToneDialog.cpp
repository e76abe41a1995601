/*
 * Lets the user hear siren tones, assign them to slots, and save or cancel the result.
 * CToneListBox turns mouse actions into signals; the dialog passes these and its button clicks to
 * CSirenToneLogic, then calls Show to copy the logic's state to the widgets. The logic plays tones
 * through CTonePlayback, which uses a SoundOutput given by the caller, created here when offline,
 * or silent. exec opens the logic before the first Show, and the destructor ends logic and
 * playback before the sound goes. The free functions at the end gather the setup and run the
 * dialog.
 */
#include "SirenToneDialog.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "OrvelUserView.h"
#include "SerialDataDoc.h"
#include "UnitLink.h"
#include "WaitCursor.h"

namespace orvel {

// ---------------------------------------------------------------------------------------------
// CToneListBox

CToneListBox::CToneListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void CToneListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The base class never sees a right press, so the row is selected here and the menu shown
        // on release applies to it. A press on empty space keeps the current row.
        if (QListWidgetItem* under = itemAt(event->position().toPoint()))
            setCurrentItem(under);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void CToneListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    QMenu menu(this);
    menu.setObjectName("toneMenu");
    for (int slot = 1; slot <= kSirenSlots; ++slot) {
        QAction* action = menu.addAction(QString("Tone %1").arg(slot));
        action->setData(slot);
    }
    // 0 stands for a menu closed without a choice, which works because slots are numbered from 1.
    int chosen = 0;
    // Capturing chosen by reference is sound because the menu is local and exec does not return
    // until it closes.
    connect(&menu, &QMenu::triggered, this, [&chosen](QAction* action) {
        chosen = action->data().toInt();
    });
    menu.exec(event->globalPosition().toPoint());
    if (chosen != 0)
        emit setSlotRequested(chosen);
}

void CToneListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A left double click stops here and asks for a test instead of getting the list's usual
        // handling.
        event->accept();
        emit testRequested();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------------------------
// QtSoundOutput

QtSoundOutput::QtSoundOutput(QObject* parent) : QObject(parent) {
    m_bDevice = !QMediaDevices::audioOutputs().isEmpty();
}

void QtSoundOutput::Start(const std::string& path) {
    // The device check is made once in the constructor; without an audio output, requests are
    // dropped.
    if (!m_bDevice)
        return;
    // The number is taken now and compared when the queued call runs. A request made at 4 is
    // dropped if Silence has raised the counter to 5 in between.
    const quint64 generation = m_generation.load();
    const QString file = QString::fromStdString(path);
    // A sound asked for before the last Silence is dropped when its turn comes.
    QMetaObject::invokeMethod(
        this,
        [this, file, generation] {
            if (generation == m_generation.load())
                Play(file);
        },
        Qt::QueuedConnection);
}

void QtSoundOutput::Silence() {
    // Raising the counter cancels requests still waiting in the event queue; stop then ends the
    // sound already playing.
    ++m_generation;
    if (m_pEffect != nullptr)
        m_pEffect->stop();
}

void QtSoundOutput::Play(const QString& path) {
    // The effect is created at the first play, which runs through the event queue in this object's
    // thread. This object is its parent and deletes it.
    if (m_pEffect == nullptr)
        m_pEffect = new QSoundEffect(this);
    m_pEffect->stop();
    m_pEffect->setSource(QUrl::fromLocalFile(path));
    m_pEffect->play();
}

// ---------------------------------------------------------------------------------------------
// CSirenToneDialog

namespace {

// The loader creates the tone list by its class name; registered before the template loads.
int RegisterToneList() {
    // A static local runs the registration once however many dialogs are built. The constructor
    // calls this function for the base class argument, so it runs before the base constructor.
    static const bool registered = [] {
        FormLoader::RegisterCustomWidget("CToneListBox",
                                         [](QWidget* parent) { return new CToneListBox(parent); });
        return true;
    }();
    (void)registered;
    return CSirenToneDialog::kTemplateId;
}

}  // namespace

// Looks a control up by object name and tells the user which one is missing. Without a form it
// returns null silently, as one message per control would say nothing more.
template <class T>
T* CSirenToneDialog::Named(const QString& name) {
    T* widget = Form() ? Form()->findChild<T*>(name) : nullptr;
    if (widget == nullptr && Form() != nullptr) {
        m_boxes.Show("Control " + name.toStdString() + " is missing from Dialog377",
                     MbIcon::Exclamation);
    }
    return widget;
}

// Builds sound, playback and logic in that order, since each one is handed to the next, and only
// then looks up the controls. The logic therefore exists even when the form is missing or
// incomplete, and exec relies on that.
CSirenToneDialog::CSirenToneDialog(const SirenToneSetup& setup, QWidget* parent)
    : CFormDialog(RegisterToneList(), parent),
      m_boxes(setup.messages ? *setup.messages : Messages()),
      m_pMemory(setup.eeprom) {
    // Only offline tests use the computer's sound; online the siren plays them.
    SoundOutput* sound = setup.sound;
    // A sound supplied by the caller takes precedence over both fallbacks.
    if (sound == nullptr && setup.offline) {
        m_pOwnSound = std::make_unique<QtSoundOutput>();
        sound = m_pOwnSound.get();
    } else if (sound == nullptr) {
        sound = &m_silent;
    }
    m_pPlayback = std::make_unique<CTonePlayback>(
        *sound, setup.clock ? *setup.clock : SystemClockInstance(), setup.soundFolder);
    m_pLogic = std::make_unique<CSirenToneLogic>(setup.eeprom, setup.link, setup.offline,
                                                 setup.systemType, m_pPlayback.get());
    if (Form() == nullptr)
        return;

    m_pList = Named<CToneListBox>("toneList");
    m_pTestAll = Named<QPushButton>("testAllButton");
    m_pStop = Named<QPushButton>("stopButton");
    m_pOk = Control<QPushButton>(kIdOk);
    m_pCancel = Control<QPushButton>(kIdCancel);
    bool complete = m_pList && m_pTestAll && m_pStop && m_pOk && m_pCancel;
    for (int slot = 1; slot <= kSirenSlots; ++slot) {
        // Control names and logic calls count slots from 1, the arrays from 0: slot 1 has
        // slotText1 and index 0.
        const int k = slot - 1;
        m_apSlotText[k] = Named<QLabel>(QString("slotText%1").arg(slot));
        m_apEnable[k] = Named<QCheckBox>(QString("enableBox%1").arg(slot));
        auto* set = Named<QPushButton>(QString("setButton%1").arg(slot));
        auto* test = Named<QPushButton>(QString("testButton%1").arg(slot));
        // The loop goes on after a miss so that every missing control is reported.
        if (!m_apSlotText[k] || !m_apEnable[k] || !set || !test) {
            complete = false;
            continue;
        }
        connect(set, &QPushButton::clicked, this, [this, slot] {
            // This connection is made before the completeness test, so the list may still be null
            // when the button is clicked; -1 then stands for no row.
            m_pLogic->Set(slot, m_pList ? m_pList->currentRow() : -1);
            Show();
        });
        connect(test, &QPushButton::clicked, this, [this, slot] {
            m_pLogic->TestSlot(slot);
            Show();
        });
        // clicked is used because setChecked does not raise it, so Show can update the boxes
        // without sending the enables again.
        connect(m_apEnable[k], &QCheckBox::clicked, this, &CSirenToneDialog::OnEnableClicked);
    }
    // From here on a null m_pList marks an incomplete form; Show, accept and reject test for it.
    if (!complete) {
        m_pList = nullptr;
        return;
    }
    // Rows are added in table order, and the row number is what Set and TestTone receive. Sorting
    // the list would break that match.
    for (const SirenToneRow& row : kSirenToneTable)
        m_pList->addItem(QString::fromLatin1(row.listText));

    connect(m_pList, &CToneListBox::setSlotRequested, this, [this](int slot) {
        m_pLogic->Set(slot, m_pList->currentRow());
        Show();
    });
    connect(m_pList, &CToneListBox::testRequested, this, &CSirenToneDialog::OnDoubleClick);
    // Moving to another row stops a running test, so the sound heard does not outlast the
    // selection it belongs to.
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] {
        m_pLogic->Stop();
        Show();
    });
    connect(m_pTestAll, &QPushButton::clicked, this, [this] {
        m_pLogic->TestAll();
        Show();
    });
    connect(m_pStop, &QPushButton::clicked, this, [this] {
        m_pLogic->Stop();
        Show();
    });
    // OK and Cancel run the dialog's own handling instead of ending it at once.
    disconnect(m_pOk, nullptr, this, nullptr);
    disconnect(m_pCancel, nullptr, this, nullptr);
    connect(m_pOk, &QPushButton::clicked, this, &CSirenToneDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CSirenToneDialog::reject);
}

CSirenToneDialog::~CSirenToneDialog() {
    // The playback thread ends before the sound it uses goes.
    m_pLogic.reset();
    m_pPlayback.reset();
}

int CSirenToneDialog::exec() {
    m_pLogic->Open();
    // Cleared on each run, because reject leaves it set.
    m_bClosing = false;
    Show();
    return CFormDialog::exec();
}

void CSirenToneDialog::accept() {
    // With an incomplete form nothing can be edited, so OK ends like Cancel and saves nothing.
    if (m_pList == nullptr) {
        done(kIdCancel);
        return;
    }
    // The question appears only when the logic asks for it, and any answer but OK returns to the
    // open dialog.
    if (m_pLogic->NeedsConfirmation() &&
        m_boxes.Show(CSirenToneLogic::kSaveQuestion, std::string(), MbButtons::OkCancel,
                     MbIcon::Question) != MbAnswer::Ok)
        return;
    bool accepted = false;
    {
        // The inner block ends the wait cursor before a message box can appear.
        WaitCursor wait;
        accepted = m_pLogic->Accept();
    }
    // After a failed save the dialog stays open, so the user can try again or cancel.
    if (!accepted) {
        ShowNotProgrammed();
        Show();
        return;
    }
    done(kIdOk);
}

void CSirenToneDialog::reject() {
    // Ignores further requests to close while the first is still restoring or showing its message.
    if (m_bClosing)
        return;
    m_bClosing = true;
    bool restored = true;
    if (m_pList != nullptr) {
        WaitCursor wait;
        // The result only decides whether the message appears; the dialog closes in either case.
        restored = m_pLogic->Cancel();
    }
    if (!restored)
        ShowNotProgrammed();
    done(kIdCancel);
}

void CSirenToneDialog::ShowNotProgrammed() {
    COrvelUserView::ShowNotProgrammed(m_boxes, m_pMemory);
}

void CSirenToneDialog::OnEnableClicked() {
    // All boxes are passed on together, not just the clicked one. Show then sets them from the
    // logic, so the display follows what it holds even after a failure.
    std::array<bool, kSirenSlots> checked{};
    for (int k = 0; k < kSirenSlots; ++k)
        checked[static_cast<size_t>(k)] = m_apEnable[k]->isChecked();
    if (!m_pLogic->SetEnables(checked))
        ShowNotProgrammed();
    Show();
}

void CSirenToneDialog::OnDoubleClick() {
    // The current row can exist without being selected, so the selection is checked before the row
    // is used.
    const int selected = m_pList->selectedItems().isEmpty() ? -1 : m_pList->currentRow();
    if (selected < 0) {
        m_boxes.Show(CSirenToneLogic::kSelectSound);
        return;
    }
    {
        WaitCursor wait;
        m_pLogic->TestTone(selected);
    }
    Show();
}

void CSirenToneDialog::Show() {
    if (m_pList == nullptr)
        return;
    const CSirenToneLogic& logic = *m_pLogic;
    // Caption and tick come from the same value, so they cannot disagree.
    for (int k = 0; k < kSirenSlots; ++k) {
        m_apSlotText[k]->setText(QString::fromStdString(logic.m_texts[static_cast<size_t>(k)]));
        const bool checked = logic.m_checked[static_cast<size_t>(k)];
        m_apEnable[k]->setChecked(checked);
        m_apEnable[k]->setText(CSirenToneLogic::EnableCaption(checked));
        m_apEnable[k]->setHidden(logic.m_bEnableBoxesHidden);
    }
    m_pTestAll->setEnabled(logic.m_bTestAllEnabled);
    m_pStop->setEnabled(logic.m_bStopEnabled);
    // OK and Cancel share one flag and are locked or released together.
    m_pOk->setEnabled(logic.m_bOkCancelEnabled);
    m_pCancel->setEnabled(logic.m_bOkCancelEnabled);
}

// ---------------------------------------------------------------------------------------------

void FillSirenToneEnvironment(const ScreenContext& context, SirenToneSetup& setup) {
    // Without an application the sounds are looked for below the current directory, and
    // setup.clock keeps its value; the dialog uses the system clock if that is null.
    std::string dataFolder = ".";
    if (context.app != nullptr) {
        const COrvelApp::Environment& environment = context.app->GetEnvironment();
        dataFolder = environment.dataFolder;
        setup.clock = environment.clock;
    }
    setup.soundFolder = dataFolder + "/" + kSoundFolder;
}

int RunSirenToneDialog(const SirenToneSetup& setup) {
    CSirenToneDialog dialog(setup);
    return dialog.exec();
}

int RunSirenToneDialog(const ScreenContext& context) {
    // The setup holds just a plain pointer to the link. This variable owns it and lives until the
    // modal dialog has returned.
    std::unique_ptr<UnitLink> link;
    if (context.linkDoc != nullptr)
        link = std::make_unique<SerialDataDocLink>(*context.linkDoc);
    else
        link = std::make_unique<OfflineUnitLink>();
    SirenToneSetup setup;
    setup.link = link.get();
    setup.messages = &context.Boxes();
    // Without a memory document the setup keeps its default memory pointer and system type.
    if (context.eepromDoc != nullptr) {
        setup.eeprom = context.eepromDoc->m_pEEPROM.get();
        setup.systemType = context.eepromDoc->GetEcuType();
    }
    setup.offline = context.app != nullptr && context.app->m_bOffline;
    FillSirenToneEnvironment(context, setup);
    return RunSirenToneDialog(setup);
}

}  // namespace orvel
