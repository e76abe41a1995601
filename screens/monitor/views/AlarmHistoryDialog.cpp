/*
 * Fills eight text boxes with the alarm history when the dialog is first shown. The show event
 * leads to a one-time initialisation that gathers the unit type, two stored memory words and the
 * offline state. These go to an AlarmHistoryReader, together with a sender that matches whether
 * there is a link, and the texts it returns are kept and copied into the form.
 */
#include "AlarmHistoryDialog.h"

#include <QLineEdit>

#include "AlarmHistory.h"
#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "SerialDataDoc.h"

namespace orvel {

CAlarmHistoryDlg::CAlarmHistoryDlg(const ScreenContext& context, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_context(context) {}

void CAlarmHistoryDlg::showEvent(QShowEvent* event) {
    CFormDialog::showEvent(event);
    OnInitDialog();
}

void CAlarmHistoryDlg::OnInitDialog() {
    // A dialog gets a show event each time it becomes visible again. The flag is set before any
    // work, so a later show does not query the unit a second time.
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    const ScreenContext& context = m_context;
    int ecuType = 0;
    if (context.app) {
        context.app->GetSystemType(ecuType);
    } else if (context.eepromDoc) {
        ecuType = context.eepromDoc->GetEcuType();
    }

    // The stored history: the word at the history index and the word before it.
    uint16_t historyWord = 0;
    uint16_t wordBefore = 0;
    if (context.eepromDoc && context.eepromDoc->m_pEEPROM) {
        const CBaseEEPROMClass& memory = *context.eepromDoc->m_pEEPROM;
        const WordIndex& index = memory.Layout().AlarmHistoryWord;
        // Index 0 is refused because the word before it is read as well. With index 12, words 12
        // and 11 are read; without a usable index both values stay 0.
        if (index.defined && index.word > 0) {
            historyWord = memory.Word(index.word);
            wordBefore = memory.Word(index.word - 1);
        }
    }

    const bool offline = context.linkDoc ? context.linkDoc->IsOffline()
                                         : (context.app ? context.app->m_bOffline : true);
    AlarmHistoryReader::Result result;
    if (context.linkDoc) {
        LinkDocSender sender(*context.linkDoc);
        result = AlarmHistoryReader(sender).Read(ecuType, offline, historyWord, wordBefore);
    } else {
        // Without a link only the stored or the demonstration history can be shown.
        NoLinkSender sender;
        result = AlarmHistoryReader(sender).Read(ecuType, offline, historyWord, wordBefore);
    }
    m_texts = result.texts;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        if (auto* box = Control<QLineEdit>(kEventBoxes[i])) {
            box->setText(QString::fromStdString(m_texts[i]));
        }
    }
    // Comes last, so the boxes already hold whatever texts the reader returned when the message
    // appears.
    if (!result.read)
        context.Boxes().Show(AlarmHistoryReader::kQueryFailed, MbIcon::Exclamation);
}

}  // namespace orvel
