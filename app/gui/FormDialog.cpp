#include "FormDialog.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace orvel {

CFormDialog::CFormDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_nTemplate(templateId) {
    setObjectName(QString("Dialog%1").arg(templateId));
    auto* layout = new QVBoxLayout(this);
    m_pForm = FormLoader::LoadDialog(templateId, this);
    if (m_pForm == nullptr)
        return;
    layout->addWidget(m_pForm);
    setWindowTitle(m_pForm->windowTitle());
    // A form with fixed positions brings its own margins; one laid out by a layout gets the
    // usual dialog margins around it (the loader gives its top layout none).
    if (m_pForm->layout() == nullptr) {
        layout->setContentsMargins(0, 0, 0, 0);
        setFixedSize(m_pForm->size());
    }
    if (auto* ok = FindOptionalControl<QAbstractButton>(m_pForm, kIdOk)) {
        connect(ok, &QAbstractButton::clicked, this, [this] { done(kIdOk); });
    }
    if (auto* cancel = FindOptionalControl<QAbstractButton>(m_pForm, kIdCancel)) {
        connect(cancel, &QAbstractButton::clicked, this, [this] { done(kIdCancel); });
    }
}

}  // namespace orvel
