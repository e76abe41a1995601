#include "OrvelUserView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QVBoxLayout>
#include <optional>

#include "EEPROMDoc.h"
#include "FormDialog.h"
#include "IdCodeDialog.h"
#include "OrvelApp.h"
#include "Progress.h"

namespace orvel {

COrvelUserView::COrvelUserView(const ScreenContext& context, int formId, QWidget* parent)
    : QWidget(parent), m_context(context), m_nFormId(formId) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pForm = FormLoader::LoadForm(formId, this);
    if (m_pForm == nullptr)
        return;
    layout->addWidget(m_pForm);
    if (auto* b = FindOptionalControl<QAbstractButton>(m_pForm, kProgramButton)) {
        connect(b, &QAbstractButton::clicked, this, [this] { OnProgramButton(); });
    }
    if (auto* b = FindOptionalControl<QAbstractButton>(m_pForm, kProgramAndCloseButton)) {
        connect(b, &QAbstractButton::clicked, this, [this] { OnProgramAndCloseButton(); });
    }
    if (auto* b = FindOptionalControl<QAbstractButton>(m_pForm, kCloseButton)) {
        connect(b, &QAbstractButton::clicked, this, [this] { OnCloseButton(); });
    }
}

void COrvelUserView::OnInitialUpdate() {
    m_bmOn = LoadBitmap(kOnBitmap);
    if (m_bmOn.isNull())
        Boxes().Show("Error loading on bitmap", MbIcon::Exclamation);
    m_bmOff = LoadBitmap(kOffBitmap);
    if (m_bmOff.isNull())
        Boxes().Show("Error loading off bitmap", MbIcon::Exclamation);
    QFont base = QApplication::font();
    m_groupFont = base;
    m_groupFont.setWeight(static_cast<QFont::Weight>(base.weight() * 151 / 100));
    m_bFontReady = true;
    ApplyGroupBoxFont();
}

void COrvelUserView::ApplyGroupBoxFont() {
    if (!m_bFontReady)
        return;
    // A widget's font is inherited by its children; only the group boxes' titles are meant to
    // be heavier, so controls inside without a font of their own get the ordinary one.
    // The weight must be set explicitly: an unset attribute would be inherited again.
    QFont ordinary;
    ordinary.setWeight(QApplication::font().weight());
    for (QGroupBox* box : findChildren<QGroupBox*>()) {
        if (box->font() != m_groupFont)
            box->setFont(m_groupFont);
        // Controls that carry a font of their own (WA_SetFont) are left as they are.
        for (QWidget* child : box->findChildren<QWidget*>()) {
            if (qobject_cast<QGroupBox*>(child) == nullptr &&
                !child->testAttribute(Qt::WA_SetFont)) {
                QFont font = child->font();
                font.setWeight(ordinary.weight());
                child->setFont(font);
            }
        }
    }
}

void COrvelUserView::paintEvent(QPaintEvent* event) {
    // Group boxes added after the initial update get the font here too.
    ApplyGroupBoxFont();
    QWidget::paintEvent(event);
}

namespace {

void ShowWithWords(MessageBoxSeam& messages, const std::string& words) {
    messages.Show(words.empty() ? std::string(COrvelUserView::kNotProgrammed)
                                : std::string(COrvelUserView::kNotProgrammed) + "\n\n" +
                                      COrvelUserView::kReadBack + "\n" + words,
                  MbIcon::Exclamation);
}

}  // namespace

void COrvelUserView::ShowNotProgrammed(MessageBoxSeam& messages, CEEPROMDoc* doc) {
    ShowWithWords(messages, doc != nullptr ? doc->TakeWriteFailure() : std::string());
}

void COrvelUserView::ShowNotProgrammed(MessageBoxSeam& messages, CBaseEEPROMClass* memory) {
    ShowWithWords(messages, memory != nullptr
                                ? CEEPROMDoc::WriteFailureText(CEEPROMDoc::DescribeWriteCheck(
                                      memory->TakeWriteCheck(), std::string()))
                                : std::string());
}

bool COrvelUserView::ProgramAndMarkSaved() {
    bool programmed;
    {
        // Every screen programs as a busy exchange: the wait cursor at once, a dialog when
        // the unit is slow to answer (a pulled cable), and the windows keep painting.
        ProgressSeam& progress = App() ? App()->GetProgress() : Progress();
        BusyScope busy(progress, kProgramming);
        std::optional<CEEPROMDoc::ProgrammingAction> action;
        if (EEPROMDoc() != nullptr)
            action.emplace(*EEPROMDoc());
        programmed = ProgramUnit();
        if (action)
            programmed = action->Finish() && programmed;
    }
    if (programmed) {
        m_bSaved = true;
    } else {
        ShowNotProgrammed(Boxes(), EEPROMDoc());
    }
    return programmed;
}

void COrvelUserView::OnProgramButton() {
    ProgramAndMarkSaved();
}

void COrvelUserView::OnProgramAndCloseButton() {
    // A screen whose values did not reach the unit stays open so nothing typed is lost.
    if (ProgramAndMarkSaved())
        emit closeRequested();
}

void COrvelUserView::OnCloseButton() {
    m_bSaved = true;  // the changes are dropped without a question
    emit closeRequested();
}

void COrvelUserView::EnterValetCode() {
    CIdCodeDlg dialog("Enter Valet Code", this);
    QString current = m_sValetCode;
    while (current.startsWith(' '))
        current.remove(0, 1);
    dialog.m_strCurrent = current;
    if (dialog.exec() == CFormDialog::kIdOk && dialog.CheckEntry(Boxes())) {
        m_bSaved = false;
        m_sValetCode = dialog.m_strConfirm.rightJustified(4, ' ');
    }
}

void COrvelUserView::OnCommunicationLost() {
    if (m_bPromptOpen)
        return;
    m_bPromptOpen = true;
    CFormDialog prompt(364, this);
    const int result = prompt.exec();
    if (result == CFormDialog::kIdCancel && m_context.frame) {
        m_context.frame->StopLinkTimerAndClose();
    }
    m_bPromptOpen = false;
}

}  // namespace orvel
