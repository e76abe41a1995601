#pragma once
// A modal dialog whose controls come from one of the program's own dialog templates
// (":/dialogs/<id>.ui"). Button 1 ends it with kIdOk, button 2 and Escape with kIdCancel,
// unless a subclass connects them otherwise.

#include <QDialog>

#include "FormLoader.h"

namespace orvel {

class CFormDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    CFormDialog(int templateId, QWidget* parent = nullptr);

    QWidget* Form() const { return m_pForm; }
    int TemplateId() const { return m_nTemplate; }
    template <class T>
    T* Control(int id) const {
        return FindControl<T>(m_pForm, id);
    }

    void reject() override { done(kIdCancel); }

private:
    int m_nTemplate;
    QWidget* m_pForm = nullptr;
};

}  // namespace orvel
