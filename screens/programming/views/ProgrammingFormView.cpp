/*
 * Connects the widgets of a form with a programming core in both directions. A user change is
 * written to the core's model, the core is told of it, and its answer goes through Apply, which
 * redraws the form and then carries out any request. Refresh is the way back: it copies the model
 * to the widgets and must not be mistaken for user input, which m_bRefreshing guards against. The
 * core has to be entered before the widgets are bound and shown. The valet code is held both here
 * and in user cores, so it is copied across around each operation that may change it.
 */
#include "ProgrammingFormView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <map>

#include "Controls.h"
#include "EEPROMClass.h"
#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "SerialDataDoc.h"
#include "UserScreens.h"

namespace orvel {

namespace {

constexpr int kWindowModuleCommand = 32801;

// Number of a control named "c<id>"; 0 for any other name.
int ControlId(const QObject* object) {
    // "c1001" gives 1001, while "c1001_up" fails the number parse and gives 0. That keeps the two
    // inner buttons of a spin from being bound as controls of their own.
    const QString name = object->objectName();
    if (!name.startsWith('c'))
        return 0;
    bool ok = false;
    const int id = name.mid(1).toInt(&ok);
    return ok ? id : 0;
}

// A missing property reads as 0, the same as a stored 0. Where the difference matters, as with
// radioGroup, callers test isValid() themselves.
int IntProperty(const QObject* object, const char* name) {
    const QVariant value = object->property(name);
    return value.isValid() ? value.toInt() : 0;
}

// One table serves all views. As a local static it is built on the first call, so a dialog can be
// installed even during static initialization.
std::map<ScreenRequest, CProgrammingFormView::OwnerDialog>& OwnerDialogs() {
    static std::map<ScreenRequest, CProgrammingFormView::OwnerDialog> dialogs;
    return dialogs;
}

// Buttons of the owner dialogs and what they ask for.
const std::pair<int, ScreenRequest> kOwnerDialogButtons[] = {
    {1001, ScreenRequest::SirenTones},
    {1129, ScreenRequest::Remotes},
    {1006, ScreenRequest::LightSensor},
    {1028, ScreenRequest::Proximity},
};

}  // namespace

void CProgrammingFormView::InstallOwnerDialog(ScreenRequest request, OwnerDialog dialog) {
    // Installing a second dialog for the same request replaces the first.
    OwnerDialogs()[request] = std::move(dialog);
}

bool CProgrammingFormView::HasOwnerDialog(ScreenRequest request) {
    return OwnerDialogs().count(request) != 0;
}

CProgrammingFormView::CProgrammingFormView(const ScreenContext& context, int formId,
                                           const CoreFactory& makeCore)
    : COrvelUserView(context, formId) {
    // MakeProgrammingContext also fills m_pLink, and the context carries only a raw pointer to it.
    // m_pLink is declared before m_pCore, so the core is destroyed first and the link outlives it.
    m_pCore = makeCore(MakeProgrammingContext());
}

// m_pLink stays empty here. The memory object and link in `programming` still belong to the caller
// and must outlive the view.
CProgrammingFormView::CProgrammingFormView(const ScreenContext& context, int formId,
                                           const CoreFactory& makeCore,
                                           const ProgrammingContext& programming)
    : COrvelUserView(context, formId), m_pCore(makeCore(programming)) {}

CProgrammingFormView::~CProgrammingFormView() = default;

ProgrammingContext CProgrammingFormView::MakeProgrammingContext() {
    ProgrammingContext programming;
    // There is a link object in either case, so the context's link is not null even without a
    // serial document.
    if (LinkDoc() != nullptr)
        m_pLink = std::make_unique<SerialDataDocLink>(*LinkDoc());
    else
        m_pLink = std::make_unique<OfflineUnitLink>();
    programming.link = m_pLink.get();
    // Without a memory document, the memory pointer and the ECU type keep the defaults of
    // ProgrammingContext.
    if (EEPROMDoc() != nullptr) {
        programming.eeprom = EEPROMDoc()->m_pEEPROM.get();
        programming.ecuType = EEPROMDoc()->GetEcuType();
    }
    if (App() != nullptr) {
        programming.offline = App()->m_bOffline;
        programming.starterModule = App()->m_bStarterModule;
        programming.alphaCode = App()->m_strAlphaCode;
        // The application packs both numbers in one word, the version in the low byte and the
        // revision above it: 0x0312 is version 0x12, revision 3.
        programming.unitVersion = App()->m_nUnitVersion & 0xFF;
        programming.unitRevision = App()->m_nUnitVersion >> 8;
    }
    return programming;
}

void CProgrammingFormView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    // Entering comes first because it can change the context's version and the model, which the
    // steps below read.
    m_pCore->Enter();
    // The unit's version bytes, when the screen asked the unit for them.
    const ProgrammingContext& programming = m_pCore->Context();
    if (App() != nullptr && programming.unitVersion != (App()->m_nUnitVersion & 0xFF)) {
        // Packs the word the way MakeProgrammingContext splits it: version 0x12 and revision 3
        // give 0x0312.
        App()->m_nUnitVersion =
            static_cast<uint16_t>(programming.unitVersion | (programming.unitRevision << 8));
    }
    // Binding precedes Refresh because it also disables buttons in the model, and Refresh is what
    // carries that to the widgets.
    Bind();
    ExplainSharedBits();
    ShowValetCodeFromCore();
    Refresh();
    // Filling the form is not a user change, so the screen starts out as saved.
    m_bSaved = true;
}

QLabel* CProgrammingFormView::CaptionOf(int valueId) const {
    const QString name = ControlName(valueId);
    // The first label that matches by buddy or by labelFor wins. Callers must expect null for a
    // control without a caption.
    for (QLabel* label : Form()->findChildren<QLabel*>()) {
        if ((label->buddy() != nullptr && label->buddy()->objectName() == name) ||
            IntProperty(label, "labelFor") == valueId) {
            return label;
        }
    }
    return nullptr;
}

void CProgrammingFormView::ExplainSharedBits() {
    // Two controls of the same bit flip each other; both say so, naming the other.
    auto tip = [this](int valueId, int otherId, bool inverted) {
        QLabel* other = CaptionOf(otherId);
        if (other == nullptr)
            return;
        // The '&' that marks a keyboard shortcut in a caption is removed, so that "&Horn" is named
        // as "Horn" in the tip.
        const QString text = QString::fromStdString(CProgrammingScreenCore::SharedBitsTip(
            QString(other->text()).remove('&').toStdString(), inverted));
        if (QLabel* caption = CaptionOf(valueId))
            caption->setToolTip(text);
        for (QWidget* widget : Form()->findChildren<QWidget*>()) {
            // A radio group has no single widget with its id, so the tip goes on each of its
            // buttons. Other controls are found by name.
            if (IntProperty(widget, "radioGroup") == valueId || widget->objectName() == ControlName(valueId))
                widget->setToolTip(text);
        }
    };
    // Each pair is handled in both directions, so either control names the other.
    for (const CProgrammingScreenCore::SharedBits& pair : m_pCore->SharedBitPairs()) {
        tip(pair.first, pair.second, pair.inverted);
        tip(pair.second, pair.first, pair.inverted);
    }
}

void CProgrammingFormView::LoadFromImage() {
    m_pCore->LoadFromImage();
    ShowValetCodeFromCore();
    Refresh();
}

bool CProgrammingFormView::ProgramUnit() {
    // The core must have the view's current valet text before it programs. Afterwards the text is
    // read back, since the core may hold a different one by then.
    SyncValetCodeToCore();
    const bool programmed = m_pCore->ProgramUnit();
    ShowValetCodeFromCore();
    Refresh();
    return programmed;
}

void CProgrammingFormView::Bind() {
    QWidget* form = Form();
    if (form == nullptr)
        return;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        // Radio buttons are taken out first because their value belongs to the group id, not to
        // the id in their own name.
        if (widget->property("radioGroup").isValid()) {
            BindRadio(widget);
            continue;
        }
        const int id = ControlId(widget);
        if (id == 0)
            continue;
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            // clicked is sent for user actions and not for setChecked, so Refresh can set the box
            // without coming back here.
            connect(check, &QCheckBox::clicked, this, [this, id](bool checked) {
                m_pCore->Model().SetValue(id, checked ? 1 : 0);
                Apply(m_pCore->Choice(id, id));
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            BindEntry(id, edit);
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            connect(slider, &QSlider::valueChanged, this, [this, id](int position) {
                // Unlike clicked, valueChanged is also sent when Refresh moves the slider or
                // changes its range. Without this test a redraw would be taken for a user edit and
                // call Apply again.
                if (m_bRefreshing)
                    return;
                m_pCore->Model().SetValue(id, position);
                Apply(m_pCore->OnSlider(id, position));
            });
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // These three get no connection to OnButton here.
            if (id == kProgramButton || id == kProgramAndCloseButton || id == kCloseButton)
                continue;
            // The model is not written first, as a push button has no value of its own. The core
            // decides what the press means.
            connect(button, &QPushButton::clicked, this,
                    [this, id] { Apply(m_pCore->OnButton(id)); });
        } else if (widget->findChild<QToolButton*>(QString("c%1_up").arg(id))) {
            auto* up = widget->findChild<QToolButton*>(QString("c%1_up").arg(id));
            auto* down = widget->findChild<QToolButton*>(QString("c%1_down").arg(id));
            // A spin passes only a step of 1 or -1. The core works out the new value, and Apply
            // shows it.
            connect(up, &QToolButton::clicked, this, [this, id] { Apply(m_pCore->OnSpin(id, 1)); });
            if (down) {
                connect(down, &QToolButton::clicked, this,
                        [this, id] { Apply(m_pCore->OnSpin(id, -1)); });
            }
        }
    }
    // Owner dialogs that the program does not offer yet stay disabled.
    for (const auto& [id, request] : kOwnerDialogButtons) {
        // Installed dialogs are looked up once, while binding. The button is disabled in the model
        // rather than on the widget, because Refresh would overwrite the widget's own state.
        if (!HasOwnerDialog(request) && FindOptionalControl<QWidget>(form, id))
            m_pCore->Model().Enable(id, false);
    }
}

void CProgrammingFormView::BindRadio(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr)
        return;
    const int group = IntProperty(button, "radioGroup");
    const int index = IntProperty(button, "radioIndex");
    const int id = ControlId(button);
    // The value is stored under the group, while Choice also gets the id of the pressed button. A
    // check box passes its own id for both.
    connect(button, &QAbstractButton::clicked, this, [this, group, index, id] {
        m_pCore->Model().SetValue(group, index);
        Apply(m_pCore->Choice(group, id));
    });
}

void CProgrammingFormView::BindEntry(int id, QWidget* widget) {
    auto* edit = qobject_cast<QLineEdit*>(widget);
    // These limits hold when no Integer row names the control. If several do, the last one counts.
    int low = 0;
    int high = 255;
    for (const BindingRow& row : m_pCore->Rows()) {
        if (row.control == id && row.kind == Kind::Integer) {
            low = row.low;
            // An entryHigh of 0 means no separate limit for typing. With high 60, an entryHigh of
            // 0 allows up to 60, and an entryHigh of 90 allows up to 90.
            high = row.entryHigh != 0 ? row.entryHigh : row.high;
        }
    }
    edit->setValidator(new QIntValidator(low, high, edit));
    connect(edit, &QLineEdit::editingFinished, this, [this, id, edit, low, high] {
        bool ok = false;
        const int value = edit->text().toInt(&ok);
        // editingFinished also arrives when the field is left unchanged, and the last test keeps
        // that from counting as an edit. Refresh then puts back the model's number, so "007" typed
        // over 7 becomes "7" again.
        if (ok && value >= low && value <= high && value != m_pCore->Model().Value(id)) {
            m_pCore->Model().SetValue(id, value);
            Apply(m_pCore->OnEdited(id));
        } else {
            Refresh();
        }
    });
}

void CProgrammingFormView::Apply(const EventResult& result) {
    // The flag is only ever cleared here, so a later event that changes nothing cannot hide an
    // earlier unsaved change.
    if (result.modified)
        m_bSaved = false;
    // Redrawing comes before the request, so the form already shows the new state while a dialog
    // is open over it.
    Refresh();
    if (result.request != ScreenRequest::None)
        Handle(result.request);
}

void CProgrammingFormView::Handle(ScreenRequest request) {
    switch (request) {
        case ScreenRequest::EnterValetCode:
            EnterValetCode();
            // EnterValetCode works on the view's text, so the result has to be handed to the core
            // as well.
            SyncValetCodeToCore();
            break;
        case ScreenRequest::OpenWindowModule:
            if (auto* main = qobject_cast<QMainWindow*>(window())) {
                // The other screen is opened through the main window's own action, found by its
                // command number. If no action carries it, nothing happens.
                for (QAction* action : main->findChildren<QAction*>()) {
                    if (action->data().toInt() == kWindowModuleCommand)
                        action->trigger();
                }
            }
            break;
        default: {
            auto it = OwnerDialogs().find(request);
            // A request without an installed dialog is dropped silently. The dialog gets the view
            // itself and can reach the core through it.
            if (it != OwnerDialogs().end())
                it->second(*this);
            break;
        }
    }
}

void CProgrammingFormView::SyncValetCodeToCore() {
    // Only cores derived from CUserScreenCore hold a valet text. For others the cast gives null
    // and the copy is skipped, here and in the opposite direction.
    if (auto* user = dynamic_cast<CUserScreenCore*>(m_pCore.get()))
        user->SetValetText(m_sValetCode.toStdString());
}

void CProgrammingFormView::ShowValetCodeFromCore() {
    if (auto* user = dynamic_cast<CUserScreenCore*>(m_pCore.get()))
        m_sValetCode = QString::fromStdString(user->ValetText());
}

bool CProgrammingFormView::IsControlHidden(int id) const {
    QWidget* control = FindOptionalControl<QWidget>(Form(), id);
    // isHidden reads the control's own state, so the answer does not depend on whether the form is
    // on the screen yet.
    if (control != nullptr)
        return control->isHidden();
    // A radio group: hidden when every button is.
    bool any = false;
    for (QWidget* widget : Form()->findChildren<QWidget*>()) {
        if (IntProperty(widget, "radioGroup") != id)
            continue;
        any = true;
        if (!widget->isHidden())
            return false;
    }
    // False when the id has neither a widget nor radio buttons, so a label that follows such an id
    // stays shown.
    return any;
}

void CProgrammingFormView::Refresh() {
    QWidget* form = Form();
    if (form == nullptr)
        return;
    // Held until the end of the redraw, so that the slider handler ignores the signals caused
    // below.
    m_bRefreshing = true;
    const CFormModel& model = m_pCore->Model();
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (widget->property("radioGroup").isValid()) {
            const int group = IntProperty(widget, "radioGroup");
            auto* button = qobject_cast<QAbstractButton*>(widget);
            // Values the model does not have leave the widget as it is, here and for the other
            // kinds of control.
            if (button == nullptr || !model.HasValue(group))
                continue;
            const bool on = model.Value(group) == IntProperty(widget, "radioIndex");
            if (button->isChecked() != on) {
                QButtonGroup* buttons = button->group();
                const bool exclusive = buttons && buttons->exclusive();
                // Qt refuses to uncheck the checked button of an exclusive group. Lifting the rule
                // for a moment lets a group end with no button checked when the model's value
                // matches none, and the old setting is put back at once.
                if (buttons)
                    buttons->setExclusive(false);
                button->setChecked(on);
                if (buttons)
                    buttons->setExclusive(exclusive);
            }
            continue;
        }
        const int id = ControlId(widget);
        if (id == 0)
            continue;
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            if (model.HasValue(id))
                check->setChecked(model.Value(id) != 0);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (model.HasValue(id))
                edit->setText(QString::number(model.Value(id)));
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            // The range must be set before the value. With an old range of 0..99, a value of 120
            // would be cut to 99 before the wider range arrived.
            if (auto range = model.Range(id))
                slider->setRange(range->first, range->second);
            if (model.HasValue(id))
                slider->setValue(model.Value(id));
        }
    }
    for (const auto& [id, text] : model.Texts()) {
        if (auto* label = FindOptionalControl<QLabel>(form, id))
            label->setText(QString::fromStdString(text));
    }
    for (const auto& [id, look] : model.Looks()) {
        QWidget* widget = FindOptionalControl<QWidget>(form, id);
        if (widget == nullptr)
            continue;
        // Looks are applied after the texts, so a caption set here replaces a text just given to
        // the same label.
        widget->setHidden(look.hidden);
        widget->setEnabled(look.enabled);
        if (look.caption) {
            const QString caption = QString::fromStdString(*look.caption);
            if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(caption);
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                button->setText(caption);
        }
    }
    // Labels of unnamed rows follow their control; a group left without a shown control goes
    // (a lamp counts as a control).
    for (QLabel* label : form->findChildren<QLabel*>()) {
        // This has to follow the looks above, as it reads the hidden state they have just set.
        const int follows = IntProperty(label, "labelFor");
        if (follows != 0)
            label->setHidden(IsControlHidden(follows));
    }
    for (QGroupBox* box : form->findChildren<QGroupBox*>()) {
        bool anyShown = false;
        for (QWidget* child : box->findChildren<QWidget*>()) {
            const bool control = !qobject_cast<QLabel*>(child) || qobject_cast<CLampLabel*>(child);
            // isVisibleTo asks whether the child would show if the box did. A box hidden by an
            // earlier redraw can therefore come back once one of its controls is shown again;
            // isVisible would keep it hidden for good.
            if (control && child->isVisibleTo(box))
                anyShown = true;
        }
        box->setHidden(!anyShown);
    }
    m_bRefreshing = false;
}

}  // namespace orvel
